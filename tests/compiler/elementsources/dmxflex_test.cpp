// Facial data of DMX models: delta states into vertex animations, the
// combination operator's controls into flex controllers, keys and rules,
// and the model's eyeballs, eyelids and mouths.
#include "dmxfixture.h"

#include "datamodel/dmarray.h"
#include "elements/model/eyes.h"

#include <cmath>
#include <map>
#include <string>
#include <strings.h>

namespace {

// Adds a current model named "face" and a head joint to the base fixture, so that flexes, eyeballs
// and mouths have something to attach to. Tests build a Triangle(), give it delta states with
// Delta(), load, and then look up the results with Animation() and FlexDesc().
class DmxFlexTest : public DmxModelTest {
protected:
    void SetUp() override {
        DmxModelTest::SetUp();
        g_compileState.models.Append();
        std::snprintf(g_compileState.models[0].name, sizeof(g_compileState.models[0].name), "face");
        g_compileState.currentModel = &g_compileState.models[0];
        // As the first joint, head becomes node 0. Its height of 60 lets the eyeball test tell
        // model space from the head's own frame.
        head = Joint("head", skeleton, Vector(0, 0, 60));
    }

    // A delta state moving the given position values.
    CDmeVertexDeltaData* Delta(CDmeMesh* mesh, const char* name, const std::vector<int>& indices,
                               const std::vector<Vector>& offsets) {
        CDmeVertexDeltaData* delta = mesh->FindOrCreateDeltaState(name);
        const int field = delta->CreateStandardField(FIELD_POSITION);
        // Values and indices run in parallel: offsets[k] moves position value indices[k]. Two
        // empty lists give a delta state that moves nothing.
        delta->AddFieldValues(field, (int)offsets.size());
        delta->SetFieldValues(field, 0, (int)offsets.size(), AT_VECTOR3, offsets.data());
        delta->SetFieldIndices(field, 0, (int)indices.size(), indices.data());
        return delta;
    }

    // A triangle of three position values on the head.
    CDmeVertexData* Triangle(const char* material = "skin") {
        // The three positions differ, so a finished vertex can be recognised by where it lies,
        // whatever order the loader puts the vertices in.
        return Mesh({Vector(0, 0, 0), Vector(1, 0, 0), Vector(0, 1, 0)}, {0, 1, 2, -1}, material);
    }

    // Ignores case and gives null for an unknown name. The pointer goes into source.animations, so
    // it must not outlive a change to that list.
    const s_sourceanim_t* Animation(const char* name) const {
        for (const s_sourceanim_t& anim : source.animations)
            if (strcasecmp(anim.name, name) == 0) return &anim;
        return nullptr;
    }

    CDmeDag* head = nullptr;
};

// Matches case exactly, unlike Animation(), and gives -1 for a name that was never added.
int FlexDesc(const char* name) {
    for (int i = 0; i < g_flexdesc.Count(); ++i)
        if (std::strcmp(g_flexdesc[i].name, name) == 0) return i;
    return -1;
}

// Runs a flex rule the way a game would, on the given controller values.
float RunRule(const s_flexrule_t& rule, const std::vector<float>& controllers) {
    // The ops are in postfix order: constants and fetched controllers are pushed, and an operator
    // replaces the top two values by one. With controller 0 at 0.25, the ops CONST 1, FETCH1 0,
    // SUB leave 0.75.
    std::vector<float> stack;
    for (const s_flexop_t& op : rule.ops) {
        switch (op.op) {
            case FLEXOP_CONST: stack.push_back(op.value); break;
            case FLEXOP_FETCH1: stack.push_back(controllers.at((size_t)op.index)); break;
            default: {
                // The top of the stack is the right operand. The left one lies below it and is
                // overwritten in place with the result, which matters for SUB and DIV.
                const float b = stack.back();
                stack.pop_back();
                float& a = stack.back();
                if (op.op == FLEXOP_ADD) a += b;
                if (op.op == FLEXOP_SUB) a -= b;
                if (op.op == FLEXOP_MUL) a *= b;
                // A zero divisor gives 0, so a rule that divides by a sum of weights stays finite
                // when they are all zero.
                if (op.op == FLEXOP_DIV) a = b != 0 ? a / b : 0;
            }
        }
    }
    // A well-formed rule leaves exactly one value. NAN for the rest makes a near comparison fail,
    // because it compares false with everything.
    return stack.size() == 1 ? stack[0] : NAN;
}

}  // namespace

TEST_F(DmxFlexTest, DeltaStatesBecomeOneFrameVertexAnimations) {
    // The scale applies to positions and offsets alike: the smile offset of 1 becomes 2, and the
    // one of 0.5 on the second mesh becomes 1.
    g_compileState.currentScale = 2.0f;
    Triangle();
    CDmeMesh* first = lastMesh;
    Delta(first, "smile", {1}, {Vector(0, 0, 1)});
    Delta(first, "still", {}, {});
    Triangle("skin2");
    // The same name on a second mesh: one animation moving both meshes.
    Delta(lastMesh, "smile", {2}, {Vector(0, 0.5f, 0)});
    ASSERT_TRUE(Load());

    const s_sourceanim_t* smile = Animation("smile");
    ASSERT_NE(smile, nullptr);
    EXPECT_TRUE(smile->isVertexAnimation);
    EXPECT_EQ(smile->frameCount, 1);
    ASSERT_EQ(smile->vertexAnimations.size(), 1u);
    const std::vector<s_vertanim_t>& deltas = smile->vertexAnimations[0];
    // One entry from each mesh; vertices that do not move have none.
    ASSERT_EQ(deltas.size(), 2u);
    std::map<float, Vector> byDelta;  // the source vertex's position, by which mesh moved
    for (const s_vertanim_t& d : deltas) {
        // d.vertex counts in the finished vertex list, not in the mesh's position values, so the
        // vertex is identified by its position. Value 1 of the first mesh lies at (1, 0, 0) and is
        // found at (2, 0, 0) after scaling.
        const s_vertexinfo_t& v = source.vertices[(size_t)d.vertex];
        EXPECT_FLOAT_EQ(d.side, 1.0f);  // no balance field
        if (d.pos.z != 0) {
            EXPECT_FLOAT_EQ(d.pos.z, 2.0f);  // scaled
            EXPECT_EQ(v.position, Vector(2, 0, 0));
        } else {
            EXPECT_FLOAT_EQ(d.pos.y, 1.0f);
            EXPECT_EQ(v.position, Vector(0, 2, 0));
        }
    }
    // Searching again from one past the first hit shows that the warning came exactly once.
    const size_t warning = log.warnings.find("duplicate delta state named \"smile\"");
    EXPECT_NE(warning, std::string::npos) << log.warnings;
    EXPECT_EQ(log.warnings.find("duplicate delta state", warning + 1), std::string::npos);
    const s_sourceanim_t* still = Animation("still");
    ASSERT_NE(still, nullptr);
    // A delta state without movement still gets its animation and its one frame, so that keys can
    // refer to it by name.
    EXPECT_TRUE(still->vertexAnimations[0].empty());
}

TEST_F(DmxFlexTest, HostileDeltaIndicesAreFatal) {
    Triangle();
    // The triangle has position values 0 to 2, so 7 lies past the end.
    Delta(lastMesh, "smile", {7}, {Vector(0, 0, 1)});
    EXPECT_EQ(Status(), 255);
    EXPECT_NE(log.text.find("DmeMesh[mesh] delta state \"smile\" field \"positions\": index 7"), std::string::npos)
        << log.text;

    // A fresh state and element tree keep the first fault out of the second load.
    TearDown();
    SetUp();
    Triangle();
    // Index 0 is valid here, which leaves the differing counts as the only fault.
    CDmeVertexDeltaData* delta = Delta(lastMesh, "smile", {0}, {Vector(0, 0, 1)});
    // Two values, one index.
    CDmArrayRef<Vector>(delta->GetFieldValueAttribute(delta->FindFieldIndex(FIELD_POSITION))).AddToTail(Vector());
    EXPECT_EQ(Status(), 255);
    EXPECT_NE(log.text.find("DeltaState smile contains a different number of positions + position indices!"),
              std::string::npos)
        << log.text;
}

// Compares two calculations of the same thing: the compiled flex rules, run by RunRule(), and the
// weights the combination operator itself gives the delta states.
TEST_F(DmxFlexTest, RulesGiveTheCombinationOperatorsWeights) {
    Triangle();
    CDmeMesh* mesh = lastMesh;
    // The creation order matters below, where g_flexkey[1] is taken as blink and g_flexkey[2] as
    // smile_blink.
    for (const char* name : {"smile", "blink", "smile_blink", "jaw"}) Delta(mesh, name, {0}, {Vector(0, 0, 1)});
    combination = CreateTypedElement<CDmeCombinationOperator>("combination");
    const int smile = combination->FindOrCreateControl("smile");
    combination->AddRawControl(smile, "smile");
    // A stereo control becomes two controllers, left_smile and right_smile, while the mono blink
    // stays one.
    combination->GetControl(smile)->SetStereo(true);
    const int blink = combination->FindOrCreateControl("blink");
    combination->AddRawControl(blink, "blink");
    // "jaw" has no raw control: a controller of its own name drives it.
    CDmeCombinationDominationRule* rule = CreateTypedElement<CDmeCombinationDominationRule>("rule");
    // With this rule blink holds smile back, so the rule for smile has to read the blink
    // controller as well.
    rule->AddDominator("blink");
    rule->AddSuppressed("smile");
    combination->AddDominationRule(rule);
    combination->AddTarget(mesh);
    combination->ResolveElement();  // as after a file load: the rule binds
    ASSERT_TRUE(Load());

    std::vector<std::string> names;
    for (const s_flexcontroller_t& c : g_flexcontroller) names.push_back(c.name);
    // The order is checked too, because the rules fetch controllers by index and the loop below
    // fills slots 0 to 3 in this order.
    EXPECT_EQ(names, (std::vector<std::string>{"left_smile", "right_smile", "blink", "jaw"}));
    EXPECT_EQ(source.flexControllers.size(), 4u);
    // FlexDesc() gives -1 for a missing name, which is also the flexpair of a mono key. The names
    // must be known to exist before the index comparisons below mean anything.
    EXPECT_GE(FlexDesc("left_smile_blink"), 0);
    EXPECT_GE(FlexDesc("right_smile_blink"), 0);
    ASSERT_EQ(g_flexkey.Count(), 4);
    const s_flexkey_t& key = g_flexkey[2];
    EXPECT_STREQ(key.animationName, "smile_blink");
    EXPECT_EQ(key.flexdesc, FlexDesc("left_smile_blink"));
    EXPECT_EQ(key.flexpair, FlexDesc("right_smile_blink"));
    EXPECT_EQ(key.imodel, 0);
    EXPECT_EQ(std::vector<float>(key.target, key.target + 4), (std::vector<float>{0, 1, 10, 11}));
    EXPECT_EQ(g_flexkey[1].flexpair, -1);  // mono

    // The first two settings have blink at work against smile, the second one strongly at 0.9. The
    // third has blink at 0, where nothing is held back.
    const struct {
        Vector smile, blink;
    } settings[] = {{Vector(0.3f, 0.8f, 0.5f), Vector(0.25f, 0.25f, 0.5f)},
                    {Vector(1, 0, 0.5f), Vector(0.9f, 0.9f, 0.5f)},
                    {Vector(0.6f, 0.4f, 0.5f), Vector(0, 0, 0.5f)}};
    for (const auto& setting : settings) {
        combination->SetControlValue(smile, setting.smile);
        combination->SetControlValue(blink, setting.blink);
        // Turns the control values just set into delta state weights, so it has to run before
        // GetDeltaStateWeight() is read.
        combination->Operate();
        std::vector<float> controllers(g_flexcontroller.Count(), 0.0f);
        float left = 0, right = 0;
        // The controllers get the operator's own raw weights, so both calculations start from the
        // same numbers.
        combination->ComputeRawControlWeight(combination->FindRawControl("smile"), CDmeCombinationOperator::VALUES_CURRENT, left, right);
        controllers[0] = left;
        controllers[1] = right;
        combination->ComputeRawControlWeight(combination->FindRawControl("blink"), CDmeCombinationOperator::VALUES_CURRENT, left, right);
        // A mono control has one controller, filled from the left result; the right one is not
        // used.
        controllers[2] = left;
        // The rules compared in this loop have to give the operator's weights whatever jaw is set
        // to.
        controllers[3] = 0.7f;
        for (int d = 0; d < mesh->GetDeltaStateCount(); ++d) {
            const std::string name = mesh->GetDeltaState(d)->GetName();
            if (name == "jaw") continue;  // bound to no raw control: no weight of the operator
            const Vector2D weight = mesh->GetDeltaStateWeight(d);
            // smile_blink counts as stereo because one of its two parts is.
            const bool stereo = name != "blink";
            const int leftDesc = FlexDesc((stereo ? "left_" + name : name).c_str());
            // For a mono state both sides name the same flex, so its rule is checked against
            // weight.x and weight.y in turn.
            const int rightDesc = stereo ? FlexDesc(("right_" + name).c_str()) : leftDesc;
            for (const s_flexrule_t& r : g_compileState.flexRules) {
                if (r.flex == leftDesc) {
                    EXPECT_NEAR(RunRule(r, controllers), weight.x, 1e-6) << name;
                }
                if (r.flex == rightDesc) {
                    EXPECT_NEAR(RunRule(r, controllers), weight.y, 1e-6) << name;
                }
            }
        }
    }
    for (const s_flexrule_t& r : g_compileState.flexRules)
        if (r.flex == FlexDesc("jaw")) {
            // The rule for jaw must hand controller 3 through unchanged.
            EXPECT_FLOAT_EQ(RunRule(r, {0, 0, 0, 0.7f}), 0.7f);
        }
}

TEST_F(DmxFlexTest, EyeballsEyelidsAndMouths) {
    // An eyeball finds its texture by material name, so each eye gets a mesh with its own
    // material. The lid deltas below go on the second mesh, the last one made.
    Triangle("eye_r");
    Triangle("eye_l");
    Delta(lastMesh, "lid_low", {0}, {Vector(0, 0, -1)});
    Delta(lastMesh, "lid_mid", {0}, {Vector(0, 0, 0.1f)});
    Delta(lastMesh, "lid_high", {0}, {Vector(0, 0, 1)});
    CDmArrayRef<DmElementHandle_t> elements(model->CreateAttribute("qcModelElements", AT_ELEMENT_ARRAY));
    auto eye = [&](const char* name, const char* material, float angle, float iris) {
        CDmeEyeball* eyeball = CreateTypedElement<CDmeEyeball>(name);
        // The joint is called "head"; the different case shows that the bone lookup ignores it.
        eyeball->m_sParentBoneName.Set(g_pDataModel->GetSymbol("HEAD"));
        eyeball->m_sMaterialName.Set(g_pDataModel->GetSymbol(material));
        eyeball->m_vPosition.Set(Vector(1, 2, 63));
        eyeball->m_flYawAngle.Set(angle);
        eyeball->m_flIrisScale.Set(iris);
        elements.AddToTail(eyeball->GetHandle());
    };
    // The scale is stored as its reciprocal: 0.5 here is expected as 2 below.
    eye("right", "eye_r", 2.0f, 0.5f);
    eye("left", "eye_l", 2.0f, 0.0f);
    // No mesh uses the material glass, so this eyeball is left out with a warning and the count
    // stays at 2.
    eye("nomaterial", "glass", 2.0f, 1.0f);
    CDmeEyelid* lid = CreateTypedElement<CDmeEyelid>("upper");
    lid->m_bUpper.Set(true);
    const char* flexes[3] = {"lid_low", "lid_mid", "lid_high"};
    lid->m_sLowererFlex.Set(g_pDataModel->GetSymbol(flexes[0]));
    lid->m_sNeutralFlex.Set(g_pDataModel->GetSymbol(flexes[1]));
    lid->m_sRaiserFlex.Set(g_pDataModel->GetSymbol(flexes[2]));
    lid->m_flLowererHeight.Set(-0.25f);
    lid->m_flNeutralHeight.Set(0.0f);
    lid->m_flRaiserHeight.Set(0.25f);
    lid->m_sRightEyeballName.Set(g_pDataModel->GetSymbol("right"));
    lid->m_sLeftEyeballName.Set(g_pDataModel->GetSymbol("left"));
    elements.AddToTail(lid->GetHandle());
    for (int number : {0, 2, 1, 2, 9}) {
        CDmeMouth* mouth = CreateTypedElement<CDmeMouth>("mouth");
        mouth->m_nMouthNumber.Set(number);
        // The number goes into the name so that the last loop can tell which mouth ended up in
        // which slot.
        mouth->m_sFlexControllerName.Set(g_pDataModel->GetSymbol(("mouth" + std::to_string(number)).c_str()));
        mouth->m_sBoneName.Set(g_pDataModel->GetSymbol("head"));
        elements.AddToTail(mouth->GetHandle());
    }
    ASSERT_TRUE(Load());
    // Has to follow Load(): eyeballs refer to nodes and materials, and eyelids to the vertex
    // animations, that the load makes.
    LoadDmxQcModelElements(&source, model);

    const s_model_t& face = g_compileState.models[0];
    ASSERT_EQ(face.numeyeballs, 2);
    const s_eyeball_t& right = face.eyeball[0];
    EXPECT_EQ(right.bone, 0);
    // The yaw angle is kept as its tangent: tan(2 degrees) is about 0.0349208.
    EXPECT_NEAR(right.zOffset, 0.0349208f, 1e-7f);
    EXPECT_FLOAT_EQ(right.irisScale, 2.0f);
    EXPECT_EQ(right.org, Vector(1, 2, 3));  // in the head's frame
    EXPECT_EQ(right.texture, g_materials[AddMaterialName("eye_r", false)].slot);
    EXPECT_EQ(face.eyeball[1].texture, g_materials[AddMaterialName("eye_l", false)].slot);
    EXPECT_FLOAT_EQ(face.eyeball[1].irisScale, 1.0f);  // a zero iris scale counts as 1
    EXPECT_NE(log.warnings.find("irisScale"), std::string::npos) << log.warnings;
    EXPECT_NE(log.warnings.find("1102: Couldn't find eyeball material glass"), std::string::npos);

    // One eyelid element serves both eyeballs, with a flex of its own for each side, named after
    // the lid and the side.
    EXPECT_EQ(right.upperlidflexdesc, FlexDesc("upper_right"));
    // The three slots run lowerer, neutral, raiser, for the flexes as well as for the target
    // heights.
    EXPECT_EQ(right.upperflexdesc[2], FlexDesc("upper_right_raiser"));
    EXPECT_FLOAT_EQ(right.uppertarget[0], -0.25f);
    EXPECT_EQ(face.eyeball[1].upperlidflexdesc, FlexDesc("upper_left"));
    ASSERT_EQ(g_flexkey.Count(), 3);
    EXPECT_STREQ(g_flexkey[2].animationName, "lid_high");
    // The raiser's key begins at the neutral height 0 and is full at the raiser height 0.25. The
    // last two targets, 10 and 11, lie far above any lid height, so the flex does not fade out
    // again.
    EXPECT_EQ(std::vector<float>(g_flexkey[2].target, g_flexkey[2].target + 4),
              (std::vector<float>{0.0f, 0.25f, 10.0f, 11.0f}));
    int eyeControllers = 0;
    // Adds 1 for each controller that meets all three conditions. Two are expected for the whole
    // model, not two for each eyeball.
    for (const s_flexcontroller_t& c : g_flexcontroller)
        eyeControllers += std::strcmp(c.type, "eyes") == 0 && c.min == -45.0f && c.max == 45.0f;
    EXPECT_EQ(eyeControllers, 2);

    // 0, 2, 1: the later 1 fills the hole; a repeated 2 and a 9 do not count.
    ASSERT_EQ(g_compileState.mouths.Count(), 3);
    for (int m = 0; m < 3; ++m)
        EXPECT_EQ(g_compileState.mouths[m].flexdesc, FlexDesc(("mouth" + std::to_string(m)).c_str())) << m;
    EXPECT_NE(log.warnings.find("mouthNumber 9"), std::string::npos) << log.warnings;
}

// Each case spoils one property of an otherwise good eyelid and expects its own exit status and
// message.
TEST_F(DmxFlexTest, EyelidFaults) {
    struct Case {
        float raiser;
        const char* raiserFlex;
        int status;
        const char* message;
    };
    // The message prints one decimal, so a raiser height of 0.75 appears as 0.8.
    const Case cases[] = {
        {0.75f, "lid", 255, "Eyelid \"lower\" raiser 0.8 out of range (+-0.5)"},
        {0.25f, "nosuch", -1, "no animation \"nosuch\""},
    };
    for (const Case& c : cases) {
        // The test framework has already run SetUp() once, so each round first tears that down.
        // The last round leaves a state for the framework's own TearDown().
        TearDown();
        SetUp();
        Triangle("eye");
        Delta(lastMesh, "lid", {0}, {Vector(0, 0, 1)});
        CDmArrayRef<DmElementHandle_t> elements(model->CreateAttribute("qcModelElements", AT_ELEMENT_ARRAY));
        for (const char* name : {"r", "l"}) {
            CDmeEyeball* eyeball = CreateTypedElement<CDmeEyeball>(name);
            eyeball->m_sParentBoneName.Set(g_pDataModel->GetSymbol("head"));
            eyeball->m_sMaterialName.Set(g_pDataModel->GetSymbol("eye"));
            elements.AddToTail(eyeball->GetHandle());
        }
        CDmeEyelid* lid = CreateTypedElement<CDmeEyelid>("lower");
        // The lowerer and neutral flexes name an animation that exists, so only the raiser can
        // fail.
        for (auto* flex : {&lid->m_sLowererFlex, &lid->m_sNeutralFlex}) flex->Set(g_pDataModel->GetSymbol("lid"));
        lid->m_sRaiserFlex.Set(g_pDataModel->GetSymbol(c.raiserFlex));
        lid->m_flRaiserHeight.Set(c.raiser);
        lid->m_sRightEyeballName.Set(g_pDataModel->GetSymbol("r"));
        lid->m_sLeftEyeballName.Set(g_pDataModel->GetSymbol("l"));
        elements.AddToTail(lid->GetHandle());
        // The load itself must succeed, as the fault lies in the elements handled by the next
        // call.
        ASSERT_TRUE(Load());
        EXPECT_EQ(ExitStatusOf([&] { LoadDmxQcModelElements(&source, model); }), c.status) << c.message;
        EXPECT_NE(log.text.find(c.message), std::string::npos) << log.text;
    }
    EXPECT_EQ(g_flexkey.Count(), 0);  // the eyelid without its animation ends before its keys
}
