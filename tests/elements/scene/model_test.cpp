// Models: joints, base states, capturing the bind pose, and conversion to
// another axis system.
#include "elements/scene/model.h"

#include "elements/logs/typedlog.h"
#include "elements/logs/typedloglayer.h"
#include "elements/scene/dmechannel.h"
#include "elements/scene/joint.h"
#include "scenemath.h"
#include "scenetestutil.h"

// Builds a model with a root joint and a child joint, then checks how joints, base states and
// animation logs change together. BuildTwoJoints sets the shared model, root and child pointers,
// which stay null in tests that make their own model. Capturing copies the joints' transforms into
// a named base state, in joint order. Conversion turns the tops of the hierarchy, their transforms
// in the base states and the keys of the channels that drive them, while children follow through
// their parents. Joints, poses and channels must therefore be in place before a test converts.
class ModelTest : public SceneElementTest {
protected:
    CDmeDag* MakeJoint(const char* name, const Vector& position, const Quaternion& q = Quaternion()) {
        CDmeDag* joint = CreateTypedElement<CDmeJoint>(name);
        joint->GetTransform()->SetPosition(position);
        joint->GetTransform()->SetOrientation(q);
        return joint;
    }
    // model -> root -> child, both joints listed, a bind pose captured.
    void BuildTwoJoints() {
        model = CreateTypedElement<CDmeModel>("model");
        root = MakeJoint("root", Vector(0, 0, 0));
        child = MakeJoint("child", Vector(0, 1, 0));
        model->AddChild(root);
        root->AddChild(child);
        // The order of this list ties a joint to its transform in a base state: root is 0 and
        // child is 1. Being a child in the hierarchy does not list a joint, so both steps are
        // needed.
        model->AddJoint(root);
        model->AddJoint(child);
        model->CaptureJointsToBaseState("bind");
    }
    // Goes through the parents, so it shows a turn of the root that the child's own transform does
    // not.
    static Vector WorldOrigin(const CDmeDag* dag) {
        matrix3x4_t m;
        dag->ComputeWorldMatrix(m);
        return Mat34_GetOrigin(m);
    }
    // A play channel into the transform's attribute whose log holds one key.
    template <class T>
    CDmeTypedLog<T>* AnimateWithKey(CDmeTransform* transform, const char* attribute, const T& key) {
        // The cast holds because the log is made from T's own attribute type. A new log already
        // has a layer, so a key can be inserted at once; a layer added by a test comes after it.
        auto* log = static_cast<CDmeTypedLog<T>*>(
            CreateLogForAttributeType(CDmAttributeInfo<T>::ATTRIBUTE_TYPE, transform->GetFileId()));
        log->GetTypedTopLayer()->InsertKey(DmeTime_t(0), key);
        CDmeChannel* channel = CreateTypedElement<CDmeChannel>("channel");
        channel->SetOutput(transform, attribute);
        channel->SetLog(log);
        channel->SetMode(CM_PLAY);
        return log;
    }
    CDmeModel* model = nullptr;
    CDmeDag* root = nullptr;
    CDmeDag* child = nullptr;
};

TEST_F(ModelTest, ANewModelAndOneReadFromAFile) {
    CDmeModel* made = CreateTypedElement<CDmeModel>("m");
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetUpAxis(), "Y");
    EXPECT_EQ(made->GetJointCount(), 0);
    EXPECT_EQ(made->GetBaseStateCount(), 0);
    ASSERT_NE(made->GetAxisSystem(), nullptr);
    EXPECT_TRUE(made->FindAttribute("axisSystem")->IsFlagSet(FATTRIB_MUSTCOPY));

    const std::string bytes = Write("binary", made);
    CDmeModel* read = CastElement<CDmeModel>(Read(bytes, "binary", "/tmp/modeltest/m.dmx"));
    ASSERT_NE(read, nullptr);
    // The model, its transform and its axis system: no extra axis system made.
    EXPECT_EQ(g_pDataModel->NumElementsInFile(read->GetFileId()), 3);
}

TEST_F(ModelTest, CaptureMakesFillsAndTrimsTheBindPose) {
    BuildTwoJoints();
    CDmeTransformList* bind = model->FindBindBaseState();
    ASSERT_NE(bind, nullptr);
    EXPECT_EQ(model->GetBaseStateCount(), 1);
    ASSERT_EQ(bind->GetTransformCount(), 2);
    EXPECT_STREQ(bind->TransformAt(1)->GetName(), "child");
    ExpectVectorNear(bind->TransformAt(1)->GetPosition(), Vector(0, 1, 0), 0.0f);
    // A joint's index is its place in the joint list. The model is a dag node too but is not
    // listed, so it gives -1, as null does.
    EXPECT_EQ(model->FindJointIndex(child), 1);
    EXPECT_EQ(model->FindJointIndex(model), -1);
    EXPECT_EQ(model->FindJointIndex(nullptr), -1);

    // Moving a joint and capturing again updates the same list.
    child->GetTransform()->SetPosition(Vector(0, 2, 0));
    model->CaptureJointsToBaseState("bind");
    EXPECT_EQ(model->FindBindBaseState(), bind);
    ExpectVectorNear(bind->TransformAt(1)->GetPosition(), Vector(0, 2, 0));

    // More transforms than joints: the surplus goes from the end.
    bind->AddTransform(CreateTypedElement<CDmeTransform>("extra"));
    bind->AddTransform(CreateTypedElement<CDmeTransform>("extra2"));
    model->CaptureJointsToBaseState("bind");
    EXPECT_EQ(bind->GetTransformCount(), 2);

    // A joint without a transform is warned about and skipped.
    root->SetTransform(nullptr);
    // The log is cleared first so that earlier output cannot satisfy the searches below. The
    // warning has to name the base state, the joint's slot in the list and the joint itself.
    log.text.clear();
    model->CaptureJointsToBaseState("bind");
    EXPECT_NE(log.text.find("DmeModel::CaptureJointsToBaseState( bind ) - DmeModel model["), std::string::npos)
        << log.text;
    EXPECT_NE(log.text.find("].jointList[ 0 ].transform ( root["), std::string::npos) << log.text;
}

TEST_F(ModelTest, FindBindBaseStateIgnoresCaseAndOtherTypes) {
    CDmeModel* m = CreateTypedElement<CDmeModel>("m");
    m->FindAttribute("baseStates")->SetElementTypeSymbol(CUtlSymbolLarge());  // as a loose file would hold
    CDmElement* plain = Create("DmElement", "bind");
    // The plain element comes first and has the exact name, so a search by name alone would stop
    // at it. The lookup must also check the type and go on to "BIND".
    CDmArrayAttributeOp<DmElementHandle_t>(m->FindAttribute("baseStates")).AddToTail(plain->GetHandle());
    CDmeTransformList* upper = CreateTypedElement<CDmeTransformList>("BIND");
    m->AddBaseState(upper);
    EXPECT_EQ(m->FindBindBaseState(), upper);
}

TEST_F(ModelTest, ConversionRotatesOnlyTheTops) {
    BuildTwoJoints();
    // Going from the default axes to these takes x to y, y to z and z to x, a third of a turn
    // about (1, 1, 1), which is the quaternion (0.5, 0.5, 0.5, 0.5). The child's local transform
    // stays the same, yet its world origin moves from (0, 1, 0) to (0, 0, 1) because the root
    // above it has turned. Turning the child as well would apply the rotation twice.
    ASSERT_TRUE(model->ConvertToAxisSystem(3, 1, 0));
    ExpectRotationNear(root->GetTransform()->GetOrientation(), Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    ExpectVectorNear(root->GetTransform()->GetPosition(), Vector(0, 0, 0));
    ExpectVectorNear(child->GetTransform()->GetPosition(), Vector(0, 1, 0), 0.0f);
    ExpectRotationNear(child->GetTransform()->GetOrientation(), Quaternion(0, 0, 0, 1));
    ExpectVectorNear(WorldOrigin(child), Vector(0, 0, 1));

    CDmeTransformList* bind = model->FindBindBaseState();
    ExpectRotationNear(bind->TransformAt(0)->GetOrientation(), Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    ExpectVectorNear(bind->TransformAt(1)->GetPosition(), Vector(0, 1, 0), 0.0f);
    // After a conversion this text no longer names an axis; it reads "axisSystem", and the axes
    // are to be read from that element.
    EXPECT_STREQ(model->GetUpAxis(), "axisSystem");
    EXPECT_EQ(model->GetAxisSystem()->GetUpAxis(), 3);
    EXPECT_EQ(model->GetAxisSystem()->GetForwardParity(), 1);
}

TEST_F(ModelTest, ConversionRotatesEveryBaseStateAndParentlessJoints) {
    BuildTwoJoints();
    CDmeTransformList* pose = CreateTypedElement<CDmeTransformList>("pose");
    // This pose holds one transform while the model ends up with three joints, so the conversion
    // must cope with a base state shorter than the joint list.
    CDmeTransform* rootPose = CreateTypedElement<CDmeTransform>("root");
    rootPose->SetPosition(Vector(0, 3, 0));
    pose->AddTransform(rootPose);
    model->AddBaseState(pose);
    // A joint listed but hung nowhere is a top of its own.
    CDmeDag* loose = MakeJoint("loose", Vector(0, 5, 0));
    model->AddJoint(loose);

    ASSERT_TRUE(model->ConvertToAxisSystem(3, 1, 0));
    ExpectVectorNear(rootPose->GetPosition(), Vector(0, 0, 3));
    ExpectVectorNear(loose->GetTransform()->GetPosition(), Vector(0, 0, 5));
}

TEST_F(ModelTest, ConversionTurnsTheKeysOfTheTopsChannels) {
    BuildTwoJoints();
    CDmeTypedLog<Vector>* rootPosition = AnimateWithKey(root->GetTransform(), "position", Vector(0, 1, 0));
    CDmeTypedLog<Quaternion>* rootOrientation =
        AnimateWithKey(root->GetTransform(), "orientation", Quaternion(0, 0, 0, 1));
    // A second channel on the same log: the log turns once.
    CDmeChannel* shared = CreateTypedElement<CDmeChannel>("shared");
    shared->SetOutput(root->GetTransform(), "position");
    shared->SetLog(rootPosition);
    CDmeTypedLog<Vector>* childPosition = AnimateWithKey(child->GetTransform(), "position", Vector(0, 1, 0));
    // A compressed layer is decoded, turned and kept in "values".
    CDmeTypedLogLayer<Vector>* packed = static_cast<CDmeTypedLogLayer<Vector>*>(rootPosition->AddNewLayer());
    for (int k = 0; k < 3; ++k) packed->InsertKey(DmeTime_t(k * 100), Vector(0, 2, 0));
    packed->Compress();
    ASSERT_TRUE(packed->IsCompressed());

    ASSERT_TRUE(model->ConvertToAxisSystem(3, 1, 0));
    // A log turned twice would show here: (0, 1, 0) goes to (0, 0, 1) on the first turn and would
    // go on to (1, 0, 0) on the second.
    ExpectVectorNear(rootPosition->GetTypedLayer(0)->GetKeyValue(0), Vector(0, 0, 1));
    EXPECT_FALSE(packed->IsCompressed());
    ASSERT_EQ(packed->Values().Count(), 3);
    // The wider tolerance leaves room for what the keys lose when they are compressed and decoded.
    for (int k = 0; k < 3; ++k) ExpectVectorNear(packed->GetKeyValue(k), Vector(0, 0, 2), 1e-3f);
    ExpectRotationNear(rootOrientation->GetTypedLayer(0)->GetKeyValue(0), Quaternion(0.5f, 0.5f, 0.5f, 0.5f));
    // The child's keys are relative to the root, so its channel must be left alone, exactly as its
    // transform is.
    ExpectVectorNear(childPosition->GetTypedLayer(0)->GetKeyValue(0), Vector(0, 1, 0), 0.0f);
}

TEST_F(ModelTest, SameOrInvalidAxesChangeNothing) {
    BuildTwoJoints();
    root->GetTransform()->SetPosition(Vector(0, 1, 0));
    // These are the axes the model already has, so the call succeeds without touching anything,
    // and the up axis still reads "Y" and not "axisSystem".
    ASSERT_TRUE(model->ConvertToAxisSystem(2, 2, 0));
    EXPECT_STREQ(model->GetUpAxis(), "Y");
    ExpectVectorNear(root->GetTransform()->GetPosition(), Vector(0, 1, 0), 0.0f);

    struct Bad {
        int up, parity, c;
    };
    // Each row spoils one argument: up axes 0 and 4 lie on either side of the range, parity 3 lies
    // above its range, and so does a last value of 2.
    for (const Bad& bad : {Bad{0, 1, 0}, Bad{4, 1, 0}, Bad{2, 3, 0}, Bad{2, 1, 2}}) {
        EXPECT_FALSE(model->ConvertToAxisSystem(bad.up, bad.parity, bad.c));
    }
    // Axes a file left out of range: no conversion from them.
    model->GetAxisSystem()->SetValueInt("upAxis", 7);
    EXPECT_FALSE(model->ConvertToAxisSystem(3, 1, 0));
    EXPECT_STREQ(model->GetUpAxis(), "Y");
    ExpectVectorNear(root->GetTransform()->GetPosition(), Vector(0, 1, 0), 0.0f);
    // The value out of range is reported by the failed call but not repaired. A model without an
    // axis system fails in the same way, and none is made for it.
    EXPECT_EQ(model->GetAxisSystem()->GetUpAxis(), 7);

    model->SetValueElement("axisSystem", nullptr);
    EXPECT_FALSE(model->ConvertToAxisSystem(3, 1, 0));
}

TEST_F(ModelTest, DestroyingAModelTakesItsOwnedElements) {
    CDmeModel* m = CreateTypedElement<CDmeModel>("m");
    // Both handles are read while the model still exists, since m cannot be used once it is
    // destroyed.
    const DmElementHandle_t axes = m->GetAxisSystem()->GetHandle();
    const DmElementHandle_t transform = m->GetTransform()->GetHandle();
    g_pDataModel->DestroyElement(m->GetHandle());
    EXPECT_EQ(g_pDataModel->GetElement(axes), nullptr);
    EXPECT_EQ(g_pDataModel->GetElement(transform), nullptr);
}
