// Rig constraints through the element framework: the weighted kinds, aim,
// the two-bone IK on a file, offsets, channel redirection, ownership on
// destruction, and files that hold a bare base or a "children" loop.
#include "elements/scene/dmerigconstraints.h"

#include <cmath>
#include <fstream>
#include <functional>
#include <sstream>

#include "datamodel/framework.h"
#include "elements/scene/dmegamemodel.h"
#include "elements/scene/transformcontrol.h"
#include "scenemath.h"
#include "scenetestutil.h"

namespace {
// Opened in binary mode so the bytes reach the reader unchanged. A file that cannot be opened
// gives an empty string here, and the tests notice through their null check on what Read returns.
std::string Fixture(const char* name) {
    std::ifstream in(std::string(TQ_TEST_DATA_DIR) + "/elements/" + name, std::ios::binary);
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}
}  // namespace

// Builds dags, constraints and targets, and evaluates an operator through the global framework.
// The helpers are public because the lambdas in the case table reach them through a
// RigConstraintTest reference, which protected access from the derived test class would not allow.
class RigConstraintTest : public SceneElementTest {
protected:
    void TearDown() override {
        // The framework is global and outlives the test, so it is reset first, before the base
        // teardown runs with the last Run's operator still registered.
        g_pDmElementFramework->Reset();
        SceneElementTest::TearDown();
    }

public:
    // Position and orientation go into the dag's own transform, so with a parent given they are
    // relative to that parent, not to the world.
    CDmeDag* MakeDag(const char* name, const Vector& position = Vector(), const Quaternion& q = Quaternion(),
                     CDmeDag* parent = nullptr) {
        CDmeDag* dag = CreateTypedElement<CDmeDag>(name);
        dag->GetTransform()->SetPosition(position);
        dag->GetTransform()->SetOrientation(q);
        if (parent) parent->AddChild(dag);
        return dag;
    }
    // A constraint of the type driving `slaveDag`, its base the dag's
    // current transform.
    template <class T>
    T* MakeConstraint(const char* type, CDmeDag* slaveDag) {
        // A failure is reported with EXPECT because ASSERT needs a function returning void. The
        // null check below then keeps a failed creation from being dereferenced.
        T* op = CreateElementByTypeName<T>(type, type);
        EXPECT_NE(op, nullptr);
        if (op && slaveDag) {
            op->GetSlave()->SetDag(slaveDag);
            // The base is copied once, at this moment. A test that moves the dag afterwards leaves
            // the base as it was, and the orient case below relies on that.
            op->GetSlave()->SetPosition(slaveDag->GetTransform()->GetPosition());
            op->GetSlave()->SetOrientation(slaveDag->GetTransform()->GetOrientation());
        }
        return op;
    }
    // A null dag is allowed and gives a target that points at nothing. Targets are appended, so
    // the order of the calls sets the index later used in Targets()[0] or ResetTargetOffsets(0).
    CDmeConstraintTarget* AddTarget(CDmeRigBaseConstraintOperator* op, CDmeDag* dag, float weight,
                                    const Vector& offset = Vector()) {
        CDmeConstraintTarget* target = CreateTypedElement<CDmeConstraintTarget>("target");
        target->SetDag(dag);
        target->SetWeight(weight);
        target->SetPositionOffset(offset);
        op->Targets().AddToTail(target);
        return target;
    }
    // Gives the framework a list with just this operator and evaluates it at once, so the
    // transforms can be checked as soon as Run returns.
    static void Run(CDmeOperator* op) {
        CUtlVector<IDmeOperator*> ops;
        ops.AddToTail(op);
        g_pDmElementFramework->SetOperators(ops);
        g_pDmElementFramework->Operate(true);
    }
};

TEST_F(RigConstraintTest, WeightedKindsThroughTheFramework) {
    struct Case {
        const char* what;
        // Builds the scene and also runs the constraint, so the dag it returns already holds the
        // result to compare with the two fields below.
        std::function<CDmeDag*(RigConstraintTest&)> build;  // gives the slave dag
        Vector position;
        Quaternion orientation;
    };
    // Sine and cosine of 45 degrees. A quaternion stores the half angle, so a 90 degree turn about
    // z is (0, 0, h, h) and a turn of -90 is (0, 0, -h, h).
    const float h = 0.7071068f;
    const Case cases[] = {
        {"point, half weight, blends with the base",
         [](RigConstraintTest& t) {
             CDmeDag* slave = t.MakeDag("slave");
             auto* op = t.MakeConstraint<CDmeRigPointConstraintOperator>("DmeRigPointConstraintOperator", slave);
             // Weight 0.5 leaves the other half to the base at the origin: 0.5 * 10 + 0.5 * 0 = 5.
             t.AddTarget(op, t.MakeDag("a", Vector(10, 0, 0)), 0.5f);
             Run(op);
             return slave;
         },
         Vector(5, 0, 0), Quaternion(0, 0, 0, 1)},
        {"point, weights 2 and 1 average and clamp",
         [](RigConstraintTest& t) {
             // The base is off the x axis on purpose: the weights sum to 3, more than 1, so the
             // base gets no share and its 7 must not show in the result.
             CDmeDag* slave = t.MakeDag("slave", Vector(0, 7, 0));
             auto* op = t.MakeConstraint<CDmeRigPointConstraintOperator>("DmeRigPointConstraintOperator", slave);
             t.AddTarget(op, t.MakeDag("a", Vector(0, 0, 0)), 2.0f);
             // The targets are averaged by weight: (2 * 0 + 1 * 3) / 3 = 1 along x.
             t.AddTarget(op, t.MakeDag("b", Vector(3, 0, 0)), 1.0f);
             Run(op);
             return slave;
         },
         Vector(1, 0, 0), Quaternion(0, 0, 0, 1)},
        {"point, offset in world axes under a turned target",
         [](RigConstraintTest& t) {
             CDmeDag* slave = t.MakeDag("slave");
             auto* op = t.MakeConstraint<CDmeRigPointConstraintOperator>("DmeRigPointConstraintOperator", slave);
             // Turning the offset by 90 degrees about x would carry (0, 0, 1) to (0, -1, 0). The
             // expected (0, 0, 1) shows that a point constraint adds the offset without the
             // target's rotation.
             t.AddTarget(op, t.MakeDag("a", Vector(), AxisAngle(Vector(1, 0, 0), 90)), 1.0f, Vector(0, 0, 1));
             Run(op);
             return slave;
         },
         Vector(0, 0, 1), Quaternion(0, 0, 0, 1)},
        {"rotation, 90 about z",
         [](RigConstraintTest& t) {
             CDmeDag* slave = t.MakeDag("slave");
             auto* op =
                 t.MakeConstraint<CDmeRigRotationConstraintOperator>("DmeRigRotationConstraintOperator", slave);
             // Angles are in degrees and sit in a separate array from the axes. Item i of one
             // belongs to item i of the other.
             op->Rotations().Edit().AddToTail(90.0f);
             op->Axes().Edit().AddToTail(Vector(0, 0, 1));
             Run(op);
             return slave;
         },
         Vector(0, 0, 0), Quaternion(0, 0, h, h)},
        {"rotation, three angles and two axes use two pairs",
         [](RigConstraintTest& t) {
             CDmeDag* slave = t.MakeDag("slave");
             auto* op =
                 t.MakeConstraint<CDmeRigRotationConstraintOperator>("DmeRigRotationConstraintOperator", slave);
             // The third angle has no axis and is left out, so the turn is 90 + 90 = 180 degrees
             // about z, or (0, 0, 1, 0). Using all three would give 270.
             for (float angle : {90.0f, 90.0f, 90.0f}) op->Rotations().Edit().AddToTail(angle);
             op->Axes().Edit().AddToTail(Vector(0, 0, 1));
             op->Axes().Edit().AddToTail(Vector(0, 0, 1));
             Run(op);
             return slave;
         },
         Vector(0, 0, 0), Quaternion(0, 0, 1, 0)},
        {"aim along +x, up type 1",
         [](RigConstraintTest& t) {
             CDmeDag* slave = t.MakeDag("slave");
             auto* op = t.MakeConstraint<CDmeRigAimConstraintOperator>("DmeRigAimConstraintOperator", slave);
             op->SetValueInt("upType", 1);
             // The expected turn is -90 degrees about z, which carries +y onto +x. It is therefore
             // the slave's own y axis that ends up pointing at the target.
             t.AddTarget(op, t.MakeDag("a", Vector(5, 0, 0)), 1.0f);
             Run(op);
             return slave;
         },
         Vector(0, 0, 0), Quaternion(0, 0, -h, h)},
        {"aim, up type 2 without an up target acts as type 1",
         [](RigConstraintTest& t) {
             CDmeDag* slave = t.MakeDag("slave");
             auto* op = t.MakeConstraint<CDmeRigAimConstraintOperator>("DmeRigAimConstraintOperator", slave);
             op->SetValueInt("upType", 2);
             t.AddTarget(op, t.MakeDag("a", Vector(5, 0, 0)), 1.0f);
             Run(op);
             return slave;
         },
         Vector(0, 0, 0), Quaternion(0, 0, -h, h)},
        {"parent, offset turns with the target",
         [](RigConstraintTest& t) {
             CDmeDag* slave = t.MakeDag("slave");
             auto* op = t.MakeConstraint<CDmeRigParentConstraintOperator>("DmeRigParentConstraintOperator", slave);
             // Here the offset is in the target's space: (1, 0, 0) turned 90 degrees about z
             // becomes (0, 1, 0). The slave also takes over the target's orientation, unlike under
             // the point constraint above.
             t.AddTarget(op, t.MakeDag("a", Vector(), Rz(90)), 1.0f, Vector(1, 0, 0));
             Run(op);
             return slave;
         },
         Vector(0, 1, 0), Quaternion(0, 0, h, h)},
        {"orient, a single target without a dag keeps the base",
         [](RigConstraintTest& t) {
             CDmeDag* slave = t.MakeDag("slave", Vector(), Rz(30));
             auto* op = t.MakeConstraint<CDmeRigOrientConstraintOperator>("DmeRigOrientConstraintOperator", slave);
             t.AddTarget(op, nullptr, 1.0f);
             // The base was captured as Rz(30) when the constraint was made. Setting the dag to
             // identity now means that a final Rz(30) must have been written from the base, not
             // simply left in place.
             slave->GetTransform()->SetOrientation(Quaternion(0, 0, 0, 1));
             Run(op);
             return slave;
         },
         Vector(0, 0, 0), Rz(30)},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        CDmeDag* slave = c.build(*this);
        ASSERT_NE(slave, nullptr);
        ExpectVectorNear(slave->GetTransform()->GetPosition(), c.position);
        ExpectRotationNear(slave->GetTransform()->GetOrientation(), c.orientation);
        // Drops this case's operator from the framework before the next case builds its own scene.
        // The elements themselves stay in the data model.
        g_pDmElementFramework->Reset();
    }
}

TEST_F(RigConstraintTest, ParentOffsetsKeepTheSlaveAtItsBase) {
    CDmeDag* slave = MakeDag("slave", Vector(0, 1, 0));
    auto* op = MakeConstraint<CDmeRigParentConstraintOperator>("DmeRigParentConstraintOperator", slave);
    // The target is at the origin, turned 90 degrees about z, while the slave sits at (0, 1, 0)
    // unturned. An offset is needed for the constraint to leave the slave where it is.
    CDmeConstraintTarget* target = AddTarget(op, MakeDag("a", Vector(), Rz(90)), 1.0f);

    Vector p;
    Quaternion q;
    // With false the result is the neutral offset, zero and identity, whatever the slave's base
    // is.
    op->ComputeTargetOffset(p, q, target, false);
    ExpectVectorNear(p, Vector(0, 0, 0));
    ExpectRotationNear(q, Quaternion(0, 0, 0, 1));
    // With true the offset is the slave's base seen from the target. Undoing the target's 90
    // degrees takes (0, 1, 0) to (1, 0, 0), and the unturned slave becomes a turn of -90 degrees
    // about z.
    op->ComputeTargetOffset(p, q, target, true);
    ExpectVectorNear(p, Vector(1, 0, 0));
    ExpectRotationNear(q, Quaternion(0, 0, -0.7071068f, 0.7071068f));

    target->SetPositionOffset(p);
    target->SetOrientationOffset(q);
    // At weight 1 the base has no share, so the slave stays put because the offset cancels the
    // target's turn: (1, 0, 0) turned by 90 degrees is (0, 1, 0) again, and 90 - 90 leaves no
    // rotation.
    Run(op);
    ExpectVectorNear(slave->GetTransform()->GetPosition(), Vector(0, 1, 0));
    ExpectRotationNear(slave->GetTransform()->GetOrientation(), Quaternion(0, 0, 0, 1));
}

TEST_F(RigConstraintTest, TwoBoneIkOnALegFile) {
    CDmElement* scene = Read(Fixture("rig_ik_leg.dmx"), "keyvalues2", "/tmp/rigtest/leg.dmx");
    ASSERT_NE(scene, nullptr);
    auto* ik = scene->GetValueElement<CDmeRigIKConstraintOperator>("constraint");
    CDmeDag* goal = scene->GetValueElement<CDmeDag>("goal");
    CDmeDag* hip = scene->GetValueElement<CDmeDag>("skeleton");
    ASSERT_TRUE(ik && goal && hip);
    // The chain is taken from the hierarchy, the knee as the hip's first child and the ankle as
    // the knee's. Each is asserted before the next is looked up through it.
    CDmeDag* knee = hip->GetChild(0);
    ASSERT_NE(knee, nullptr);
    CDmeDag* ankle = knee->GetChild(0);
    ASSERT_NE(ankle, nullptr);
    EXPECT_EQ(ik->GetSlaveDag(), hip);

    Run(ik);
    // The hip turns -60 degrees about y and the knee +120. For two bones of length 1 along x, that
    // puts the knee at (0.5, 0, 0.866) and brings the ankle back down to (1, 0, 0), an equilateral
    // triangle.
    ExpectRotationNear(hip->GetTransform()->GetOrientation(), Quaternion(0, -0.5f, 0, 0.8660254f));
    ExpectRotationNear(knee->GetTransform()->GetOrientation(), Quaternion(0, 0.8660254f, 0, 0.5f));
    matrix3x4_t world;
    // Checks the end of the chain in world space. The two joint rotations must combine to put the
    // ankle on the goal.
    ankle->ComputeWorldMatrix(world);
    ExpectVectorNear(Mat34_GetOrigin(world), Vector(1, 0, 0));

    // At and beyond reach the chain lies straight.
    for (float x : {2.0f, 3.0f}) {
        // A goal at 2 is exactly the chain's length and one at 3 is out of reach. Both must give
        // the same straight pose, with no joint rotation.
        SCOPED_TRACE(x);
        goal->GetTransform()->SetPosition(Vector(x, 0, 0));
        Run(ik);
        ExpectRotationNear(hip->GetTransform()->GetOrientation(), Quaternion(0, 0, 0, 1));
        ExpectRotationNear(knee->GetTransform()->GetOrientation(), Quaternion(0, 0, 0, 1));
    }

    // Weight 0: the joints' base orientations.
    ik->GetStartJoint()->SetOrientation(Rz(20));
    ik->GetMidJoint()->SetOrientation(Rz(-40));
    // The goal goes back to a reachable place, where full weight would bend the leg by -60 and 120
    // degrees. So it is the zero weight that brings out the base orientations.
    goal->GetTransform()->SetPosition(Vector(1, 0, 0));
    ik->Targets()[0]->SetWeight(0.0f);
    Run(ik);
    ExpectRotationNear(hip->GetTransform()->GetOrientation(), Rz(20));
    ExpectRotationNear(knee->GetTransform()->GetOrientation(), Rz(-40));

    // The target on the start joint: no direction, nothing written.
    ik->Targets()[0]->SetWeight(1.0f);
    // The 5 and 6 degrees differ from the bases of 20 and -40 set above. If they survive, the IK
    // wrote neither a solved pose nor the bases.
    hip->GetTransform()->SetOrientation(Rz(5));
    knee->GetTransform()->SetOrientation(Rz(6));
    goal->GetTransform()->SetPosition(Vector(0, 0, 0));
    Run(ik);
    const Quaternion hq = hip->GetTransform()->GetOrientation();
    const Quaternion kq = knee->GetTransform()->GetOrientation();
    // The goal coincides with the hip, and normalising that zero-length direction would give NaN.
    // Each component is tested on its own so that such a result is reported plainly.
    for (float v : {hq.x, hq.y, hq.z, hq.w, kq.x, kq.y, kq.z, kq.w}) EXPECT_TRUE(std::isfinite(v));
    ExpectRotationNear(hq, Rz(5));
    ExpectRotationNear(kq, Rz(6));
}

// Saving a constraint and reading it back over the elements it was saved
// from keeps every joint, target and value.
TEST_F(RigConstraintTest, ALegSurvivesSavingAndReadingOverItself) {
    CDmElement* first = Read(Fixture("rig_ik_leg.dmx"), "keyvalues2", "/tmp/rigtest/a.dmx");
    ASSERT_NE(first, nullptr);
    for (const char* encoding : {"binary", "keyvalues2"}) {
        SCOPED_TRACE(encoding);
        // The text is taken before reading back, because the read may change the very elements it
        // was written from.
        const std::string saved = Write(encoding, first);
        CDmElement* again = Read(saved, encoding, "/tmp/rigtest/b.dmx");
        ASSERT_NE(again, nullptr);
        // Compared inside EXPECT_TRUE rather than with EXPECT_EQ, so a mismatch prints the short
        // message and not two whole files, one of them binary.
        EXPECT_TRUE(Write(encoding, again) == saved) << "the second read lost or changed elements";
        // The next encoding starts from what was just read, so keyvalues2 is tested on elements
        // that have already been through binary.
        first = again;
    }
}

TEST_F(RigConstraintTest, ABareBaseAndAChildrenLoopInAFileWarnAndEnd) {
    CDmElement* scene = Read(Fixture("rig_bare_operator_cycle.dmx"), "keyvalues2", "/tmp/rigtest/loop.dmx");
    ASSERT_NE(scene, nullptr);
    CDmAttribute* operators = scene->FindAttribute("operators");
    ASSERT_NE(operators, nullptr);
    // The operators are held as handles in file order. Index 0 must be the bare base operator and
    // index 1 the constraint that meets the loop, as the code below picks them by position.
    const CUtlVector<DmElementHandle_t>& handles = operators->GetValue<CUtlVector<DmElementHandle_t>>();
    ASSERT_EQ(handles.Count(), 2);
    CUtlVector<IDmeOperator*> ops;
    for (int i = 0; i < handles.Count(); ++i) {
        CDmeOperator* op = GetElement<CDmeOperator>(handles[i]);
        ASSERT_NE(op, nullptr);
        ops.AddToTail(op);
    }
    auto* bare = GetElement<CDmeRigBaseConstraintOperator>(handles[0]);
    ASSERT_NE(bare, nullptr);

    // Drops messages logged while loading, so the warning searched for below must come from
    // Operate.
    log.text.clear();
    g_pDmElementFramework->SetOperators(ops);
    g_pDmElementFramework->Operate(true);
    // A bare base operator in a file must not stop the run: it logs this warning, and the second
    // operator is still evaluated, as the slave's position shows.
    EXPECT_NE(log.text.find("Derived must implement Operate"), std::string::npos);
    EXPECT_EQ(bare->GetConstraintType(), 0);
    // The loop counts as absent above b's parent a: b sits at a + (0, 1, 0).
    CDmeDag* slave = scene->GetValueElement<CDmeDag>("slaveDag");
    ASSERT_NE(slave, nullptr);
    ExpectVectorNear(slave->GetTransform()->GetPosition(), Vector(1, 1, 0));

    CUtlVector<CDmAttribute*> inputs;
    // The static_cast is unchecked, so the file's second operator has to be a rig constraint.
    // Collecting the inputs also has to come to an end in spite of the loop in the hierarchy.
    static_cast<CDmeRigBaseConstraintOperator*>(GetElement<CDmeOperator>(handles[1]))->GetInputAttributes(inputs);
    EXPECT_GT(inputs.Count(), 0);
    CUtlVector<CDmeOperator*> feeders;
    // The contents of feeders are not examined. What counts is that the call returns for an
    // operator of the bare base type.
    bare->GatherInputOperators(feeders);
}

TEST_F(RigConstraintTest, SlaveChannelsMoveToTheSlaveAndBack) {
    CDmeDag* slaveDag = MakeDag("slave", Vector(1, 2, 3));
    auto* op = MakeConstraint<CDmeRigPointConstraintOperator>("DmeRigPointConstraintOperator", slaveDag);
    CDmeTransform* transform = slaveDag->GetTransform();
    CDmeTransformControl* control = CreateTypedElement<CDmeTransformControl>("control");
    CDmeChannel* channel = CreateTypedElement<CDmeChannel>("positionChannel");
    ASSERT_NE(channel, nullptr);
    channel->SetValueElement("fromElement", control);
    channel->SetValueString("fromAttribute", "valuePosition");
    channel->SetValueElement("toElement", transform);
    channel->SetValueString("toAttribute", "position");
    channel->SetValueInt("toIndex", 0);
    channel->SetValueInt("mode", 1);
    // The attribute name is matched without regard to case, and the channel is found from the
    // element it writes to. Orientation has no channel yet, so that lookup gives null.
    EXPECT_EQ(FindChannelWritingAttribute(transform, "POSITION"), channel);
    EXPECT_EQ(FindChannelWritingAttribute(transform, "orientation"), nullptr);

    // Clears the base that MakeConstraint captured. The (1, 2, 3) read back below must then have
    // been copied from the dag when the channels were connected.
    op->GetSlave()->SetPosition(Vector());
    op->ConnectSlaveChannels();
    // The slave element has a position attribute of the same name, so moving the channel changes
    // its target element and leaves the attribute name alone. From then on the channel feeds the
    // constraint's base instead of the dag.
    EXPECT_EQ(channel->GetValueElementHandle("toElement"), op->GetSlave()->GetHandle());
    EXPECT_STREQ(channel->GetValueString("toAttribute"), "position");
    ExpectVectorNear(op->GetSlave()->GetPosition(), Vector(1, 2, 3));

    // Moves the dag while its channel is redirected. Disconnecting must push this pose back
    // through the channel into the control, or the control would still hold an older value than
    // the dag.
    transform->SetPosition(Vector(4, 5, 6));
    op->DisconnectSlaveChannels();
    EXPECT_EQ(channel->GetValueElementHandle("toElement"), transform->GetHandle());
    EXPECT_STREQ(channel->GetValueString("toAttribute"), "position");
    ExpectVectorNear(control->GetValuePosition(), Vector(4, 5, 6));

    // The IK moves the orientation channels of its start and mid joints.
    CDmeDag* hip = MakeDag("hip", Vector(), Rz(10));
    CDmeDag* knee = MakeDag("knee", Vector(1, 0, 0), Rz(20), hip);
    // Made without MakeConstraint, so no base orientation has been captured for the joints. The
    // Rz(20) found on the mid joint below was copied from the knee by ConnectSlaveChannels.
    auto* ik = CreateTypedElement<CDmeRigIKConstraintOperator>("ik");
    ik->GetStartJoint()->SetDag(hip);
    ik->GetMidJoint()->SetDag(knee);
    CDmeChannel* hipChannel = CreateTypedElement<CDmeChannel>("hipChannel");
    CDmeChannel* kneeChannel = CreateTypedElement<CDmeChannel>("kneeChannel");
    hipChannel->SetOutput(hip->GetTransform(), "orientation");
    kneeChannel->SetOutput(knee->GetTransform(), "orientation");
    ik->ConnectSlaveChannels();
    EXPECT_EQ(hipChannel->GetToElement(), ik->GetStartJoint());
    EXPECT_EQ(kneeChannel->GetToElement(), ik->GetMidJoint());
    ExpectRotationNear(ik->GetMidJoint()->GetOrientation(), Rz(20));
    ik->DisconnectSlaveChannels();
    EXPECT_EQ(hipChannel->GetToElement(), hip->GetTransform());
    EXPECT_EQ(kneeChannel->GetToElement(), knee->GetTransform());
}

TEST_F(RigConstraintTest, AConstraintOwnsItsSlaveAndTargetsButNotSharedOnes) {
    CDmeDag* slaveDag = MakeDag("slave");
    auto* op = MakeConstraint<CDmeRigPointConstraintOperator>("DmeRigPointConstraintOperator", slaveDag);
    CDmeConstraintTarget* a = AddTarget(op, MakeDag("a"), 1.0f);
    CDmeConstraintTarget* b = AddTarget(op, MakeDag("b"), 1.0f);
    // Handles are kept because the pointers must not be used once the elements are destroyed,
    // while a handle can still be looked up and then gives null.
    const DmElementHandle_t slave = op->GetSlave()->GetHandle(), ha = a->GetHandle(), hb = b->GetHandle();

    auto* copy = CreateTypedElement<CDmeRigPointConstraintOperator>("copy");
    // A shallow copy refers to the same targets but keeps a slave element of its own. That sets up
    // the sharing that the two destructions below depend on.
    op->CopyAttributesTo(copy, TD_SHALLOW);
    ASSERT_EQ(copy->Targets().GetHandle(0), ha);
    ASSERT_NE(copy->GetSlave(), nullptr);
    EXPECT_NE(copy->GetSlave()->GetHandle(), slave);
    // The targets are still listed by op, so destroying the copy must leave them alone. The copy's
    // slave was separate, so op's slave survives too.
    g_pDataModel->DestroyElement(copy->GetHandle());
    EXPECT_NE(g_pDataModel->GetElement(ha), nullptr);
    EXPECT_NE(g_pDataModel->GetElement(hb), nullptr);
    EXPECT_NE(g_pDataModel->GetElement(slave), nullptr);

    // With the copy gone, op is the last constraint listing these targets, so they go with it and
    // so does its slave. The dag is driven but not owned, and it stays.
    g_pDataModel->DestroyElement(op->GetHandle());
    EXPECT_EQ(g_pDataModel->GetElement(slave), nullptr);
    EXPECT_EQ(g_pDataModel->GetElement(ha), nullptr);
    EXPECT_EQ(g_pDataModel->GetElement(hb), nullptr);
    EXPECT_NE(g_pDataModel->GetElement(slaveDag->GetHandle()), nullptr);
}

TEST_F(RigConstraintTest, LookupsNamesAndTheConstraintsOfADag) {
    CDmeDag* slaveDag = MakeDag("Elbow");
    auto* aim = MakeConstraint<CDmeRigAimConstraintOperator>("DmeRigAimConstraintOperator", slaveDag);
    CDmeConstraintTarget* target = AddTarget(aim, MakeDag("a"), 1.0f, Vector(1, 2, 3));
    target->SetOrientationOffset(Rz(10));
    EXPECT_TRUE(aim->IsSlaveNamed("elbow"));
    EXPECT_FALSE(aim->IsSlaveNamed("knee"));
    EXPECT_TRUE(aim->IsConstraintActive());
    // The argument is the index in the target list. Both parts go back to neutral: (1, 2, 3) to
    // zero and the 10 degree turn to identity.
    aim->ResetTargetOffsets(0);
    ExpectVectorNear(target->GetPositionOffset(), Vector(0, 0, 0));
    ExpectRotationNear(target->GetOrientationOffset(), Quaternion(0, 0, 0, 1));

    // This lookup starts from the slave element that the constraint holds. The driven dag gives
    // null, since the constraint reaches it just through that slave.
    EXPECT_EQ(FindReferencingConstraintOperator(aim->GetSlave()), aim);
    EXPECT_EQ(FindReferencingConstraintOperator(slaveDag), nullptr);
    CUtlVector<CDmeOperator*> driving;
    // The opposite direction: starts at the dag and finds the constraints that drive it.
    AppendSlaveConstraintOperators(slaveDag, driving);
    ASSERT_EQ(driving.Count(), 1);
    EXPECT_EQ(driving[0], aim);

    // Two constraints driving each other's targets: gathered once each.
    CDmeDag* other = MakeDag("other");
    auto* point = MakeConstraint<CDmeRigPointConstraintOperator>("DmeRigPointConstraintOperator", other);
    AddTarget(point, slaveDag, 1.0f);
    // Closes the loop: aim drives slaveDag and now reads other, while point drives other and reads
    // slaveDag. Walking back from aim meets point and then aim again, which is not listed as its
    // own feeder, so the count is 1.
    AddTarget(aim, other, 1.0f);
    CUtlVector<CDmeOperator*> feeders;
    aim->GatherInputOperators(feeders);
    ASSERT_EQ(feeders.Count(), 1);
    EXPECT_EQ(feeders[0], point);
}

TEST_F(RigConstraintTest, RelevantOperatorsComeAncestorsFirstAndOnce) {
    CDmeDag* grand = MakeDag("grand");
    CDmeDag* parent = MakeDag("parent", Vector(), Quaternion(), grand);
    CDmeDag* dag = MakeDag("dag", Vector(), Quaternion(), parent);
    CDmeDag* aimedAt = MakeDag("aimedAt");
    // The override parent is also an ancestor: its operators come once.
    dag->SetValueElement("overrideParent", grand);
    dag->SetValueBool("overridePos", true);
    // Makes a channel with a source element of its own. As that source can be the output of
    // another channel, calls can be chained, which is how feeder is placed in front of onDag.
    auto channel = [&](const char* name, CDmElement* to, const char* attribute) {
        CDmElement* source = Create("DmElement", name);
        source->SetValueVector("value", Vector());
        CDmeChannel* made = CreateTypedElement<CDmeChannel>(name);
        made->SetValueElement("fromElement", source);
        made->SetValueString("fromAttribute", "value");
        made->SetOutput(to, attribute);
        return made;
    };
    CDmeChannel* onGrand = channel("onGrand", grand->GetTransform(), "position");
    CDmeChannel* onDag = channel("onDag", dag->GetTransform(), "position");
    // Feeds onDag's source.
    CDmeChannel* feeder = channel("feeder", onDag->GetFromElement(), "value");
    CDmeChannel* onTarget = channel("onTarget", aimedAt->GetTransform(), "position");
    auto* aim = MakeConstraint<CDmeRigAimConstraintOperator>("DmeRigAimConstraintOperator", dag);
    AddTarget(aim, aimedAt, 1.0f);

    // The aim reads the slave's parent side too, so onGrand feeds it.
    CUtlVector<CDmeOperator*> driving;
    // Each operator comes after those whose output it reads: feeder writes onDag's source, and
    // onTarget and onGrand move dags that the aim depends on, so aim is last.
    dag->FindDrivingOperators(driving);
    EXPECT_EQ(std::vector<CDmeOperator*>(driving.begin(), driving.end()),
              (std::vector<CDmeOperator*>{feeder, onDag, onTarget, onGrand, aim}));

    CUtlVector<CDmeOperator*> relevant;
    // This walk starts at the top ancestor, so onGrand now leads. The parent has no operators, and
    // the dag then adds its own list without repeating onGrand.
    dag->FindRelevantOperators(relevant);
    EXPECT_EQ(std::vector<CDmeOperator*>(relevant.begin(), relevant.end()),
              (std::vector<CDmeOperator*>{onGrand, feeder, onDag, onTarget, aim}));

    // "disableOverride" drops the override link, not the real ancestors;
    // a "children" loop ends the walk.
    dag->SetDisableOverride(true);
    // Makes grand a child of dag, closing the loop grand, parent, dag, grand.
    dag->AddChild(grand);
    relevant.RemoveAll();
    // Going up from parent now passes grand and then dag, where the loop ends. That makes dag the
    // topmost ancestor, so its list comes first and already contains onGrand when grand's turn
    // comes.
    parent->FindRelevantOperators(relevant);
    EXPECT_EQ(std::vector<CDmeOperator*>(relevant.begin(), relevant.end()),
              (std::vector<CDmeOperator*>{feeder, onDag, onTarget, onGrand, aim}));
}

TEST_F(RigConstraintTest, TwistHoldsItsJointsAndChangesNothing) {
    auto* twist = CreateTypedElement<CDmeRigTwistConstraintOperator>("twist");
    // With no joints in the list there is no slave dag to report, and the result is null.
    EXPECT_EQ(twist->GetSlaveDag(), nullptr);
    CDmeDag* jointDag = MakeDag("forearm", Vector(1, 0, 0), Rz(15));
    auto* joint = CreateTypedElement<CDmeRigTwistSlave>("ForearmTwist");
    joint->SetDag(jointDag);
    twist->TwistJoints().AddToTail(joint);
    EXPECT_EQ(twist->GetSlaveDag(), jointDag);
    // The name compared is that of the twist joint element, ignoring case. The dag it drives is
    // called forearm, and that name does not match.
    EXPECT_TRUE(twist->IsSlaveNamed("forearmtwist"));
    EXPECT_FALSE(twist->IsSlaveNamed("forearm"));
    CUtlVector<CDmAttribute*> outputs;
    // Orientation is reported as an output although evaluating the operator leaves it alone, as
    // the 15 degrees after Run show.
    twist->GetOutputAttributes(outputs);
    ASSERT_EQ(outputs.Count(), 1);
    EXPECT_EQ(outputs[0], jointDag->GetTransform()->FindAttribute("orientation"));
    Run(twist);
    ExpectRotationNear(jointDag->GetTransform()->GetOrientation(), Rz(15));
    ExpectVectorNear(jointDag->GetTransform()->GetPosition(), Vector(1, 0, 0));

    // Taken before the destruction, as joint cannot be used afterwards. The twist owns its listed
    // joints, so the joint goes with it.
    const DmElementHandle_t jointHandle = joint->GetHandle();
    g_pDataModel->DestroyElement(twist->GetHandle());
    EXPECT_EQ(g_pDataModel->GetElement(jointHandle), nullptr);
}

TEST_F(RigConstraintTest, GlobalFlexOperatorWritesItsOwnWeight) {
    CDmeGameModel* model = CreateTypedElement<CDmeGameModel>("model");
    // One weight more than there are controllers, so a write past the second slot would show up in
    // the third.
    for (int i = 0; i < 3; ++i) model->FlexWeights().Edit().AddToTail(0.0f);
    auto* first = CreateTypedElement<CDmeGlobalFlexControllerOperator>("first");
    auto* second = CreateTypedElement<CDmeGlobalFlexControllerOperator>("second");
    model->GlobalFlexControllers().AddToTail(first);
    model->GlobalFlexControllers().AddToTail(second);
    second->SetGameModel(model);
    second->SetFlexWeight(0.7f);
    // The index is the operator's position in the model's controller list. First is 0 and second
    // is 1, and the same number selects the weight that Run writes.
    EXPECT_EQ(second->GetFlexIndex(), 1);
    Run(second);
    ASSERT_EQ(model->FlexWeights().Count(), 3);
    EXPECT_EQ(model->FlexWeights()[0], 0.0f);
    EXPECT_EQ(model->FlexWeights()[1], 0.7f);
    EXPECT_EQ(model->FlexWeights()[2], 0.0f);

    // Not listed, or listed past the weights: nothing written.
    auto* stray = CreateTypedElement<CDmeGlobalFlexControllerOperator>("stray");
    // Stray knows the model but was not added to its controller list, so it has no index and
    // running it must leave the weights alone.
    stray->SetGameModel(model);
    stray->SetFlexWeight(0.3f);
    EXPECT_EQ(stray->GetFlexIndex(), -1);
    Run(stray);
    // Leaves a single weight while second is still at index 1. Run must neither write there nor
    // lengthen the array, so the lone 0.25 stays.
    model->FlexWeights().Edit().RemoveAll();
    model->FlexWeights().Edit().AddToTail(0.25f);
    Run(second);
    ASSERT_EQ(model->FlexWeights().Count(), 1);
    EXPECT_EQ(model->FlexWeights()[0], 0.25f);
    // A game model only.
    EXPECT_FALSE(second->FindAttribute("gameModel")->SetValueElement(CreateTypedElement<CDmeDag>("dag")));
}

TEST_F(RigConstraintTest, AttributeListsNameWhatIsReadAndWritten) {
    // Target and slave share this parent, so its transform is an input by two routes.
    CDmeDag* top = MakeDag("top");
    CDmeDag* targetDag = MakeDag("target", Vector(1, 0, 0), Quaternion(), top);
    CDmeDag* slaveDag = MakeDag("slave", Vector(), Quaternion(), top);
    auto* point = MakeConstraint<CDmeRigPointConstraintOperator>("DmeRigPointConstraintOperator", slaveDag);
    CDmeConstraintTarget* target = AddTarget(point, targetDag, 1.0f);
    AddTarget(point, nullptr, 1.0f);  // no dag: listed as nothing

    auto attr = [](CDmElement* e, const char* name) { return e->FindAttribute(name); };
    CDmeTransform* tt = targetDag->GetTransform();
    CDmeTransform* topTransform = top->GetTransform();
    // The order is the target's transform, its parent's, the target's weight, the slave's parent
    // and last the slave's base. The top transform appears twice because the list keeps repeats.
    // The target without a dag adds nothing, not even its weight.
    const std::vector<CDmAttribute*> expectedInputs = {
        attr(tt, "position"),      attr(tt, "orientation"),    attr(topTransform, "position"),
        attr(topTransform, "orientation"), attr(target, "targetWeight"), attr(topTransform, "position"),
        attr(topTransform, "orientation"), attr(point->GetSlave(), "position"), attr(point->GetSlave(), "orientation"),
    };
    CUtlVector<CDmAttribute*> inputs, outputs;
    point->GetInputAttributes(inputs);
    ASSERT_EQ(size_t(inputs.Count()), expectedInputs.size());
    for (size_t i = 0; i < expectedInputs.size(); ++i) EXPECT_EQ(inputs[int(i)], expectedInputs[i]) << i;
    point->GetOutputAttributes(outputs);
    ASSERT_EQ(outputs.Count(), 1);
    // A point constraint moves the slave without turning it, so orientation is not reported as an
    // output.
    EXPECT_EQ(outputs[0], attr(slaveDag->GetTransform(), "position"));

    auto* rotation = MakeConstraint<CDmeRigRotationConstraintOperator>("DmeRigRotationConstraintOperator", slaveDag);
    inputs.RemoveAll();
    rotation->GetInputAttributes(inputs);
    // A rotation constraint reads just its two arrays. Neither the slave's base nor the parent's
    // transform is listed, in contrast to the point constraint.
    ASSERT_EQ(inputs.Count(), 2);
    EXPECT_EQ(inputs[0], attr(rotation, "axies"));
    EXPECT_EQ(inputs[1], attr(rotation, "rotations"));
}
