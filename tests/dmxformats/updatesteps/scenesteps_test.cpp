// Update steps on scene elements, run by the walk on untyped trees.
#include "dmxformats/updatesteps/updatesteps.h"

#include <cmath>

#include "dmxformats/updatewalk.h"
#include "dmxformats/formattestutil.h"

namespace {

// Runs single update steps on small scene trees and checks the attributes, links and logged values
// that remain. Elements hang under "children", "channels" or a list that the step itself reads, so
// that the walk from the root reaches them. The light tests rely on the order in which
// ComposeTransforms applies its two transforms, and the last test pins that order down without
// running a step.
class SceneStepsTest : public FormatTest {
protected:
    // The marks belong to the file, not to the run, so they are cleared first and elements visited
    // by an earlier walk count as new again. The root must not be null, since its file id and its
    // handle are both read here.
    bool Run(DmUpdateStepFn step, CDmElement* root) {
        ClearUpdateVisitMarks(root->GetFileId());
        return RunUpdateStep(step, root->GetHandle(), true);
    }
    // Copies an array attribute into a vector so that it can be compared as a whole. T has to be
    // the element type the array holds, such as Vector for "values" or DmElementHandle_t for
    // "jointList".
    template <class T>
    static std::vector<T> Values(const CDmElement* e, const char* name) {
        const CDmArrayRef<T> ref(e->FindAttribute(name));
        std::vector<T> out;
        for (int i = 0; i < ref.Count(); ++i) out.push_back(ref[i]);
        return out;
    }
};

// Compares with a tolerance, since turning by a quaternion built from square roots leaves small
// rounding errors that an exact comparison would reject.
void ExpectVector(const Vector& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

TEST_F(SceneStepsTest, TimeAttributesBecomeTimes) {
    CDmElement* root = Create("DmElement", "root");
    CDmElement* frame = Create("DmeTimeFrame", "frame");
    frame->SetValueFloat("startTime", 1.5f);
    frame->SetValueFloat("durationTime", 2.0f);
    // Holds both the old and the new name, so renaming "startTime" would collide with "start".
    CDmElement* clash = Create("DmeTimeFrame", "clash");
    clash->SetValueFloat("startTime", 3.0f);
    clash->SetValueFloat("start", 0.5f);
    CDmElement* bookmark = Create("DmeBookmark", "mark");
    bookmark->SetValueFloat("time", 0.25f);
    CDmElement* derived = Create("DmeTimeFrameDerived", "other");
    derived->SetValueFloat("startTime", 1.0f);
    CDmElement* clip = Create("DmeFilmClip", "clip");
    clip->SetValueInt("lights", 3);
    clip->SetValueFloat("fadeIn", 0.1f);
    for (CDmElement* e : {frame, clash, bookmark, derived, clip}) Append(root, "children", e);

    ASSERT_TRUE(Run(ConvertTimeAttributes, root));
    // Seconds become tenths of a millisecond, so 1.5 is 15000 and 0.25 is 2500.
    EXPECT_EQ(frame->GetValueTime("start").GetTenthsOfMS(), 15000);
    EXPECT_EQ(frame->GetValueTime("duration").GetTenthsOfMS(), 20000);
    EXPECT_FALSE(frame->HasAttribute("startTime"));
    // The rename onto an existing name is refused: "startTime" stays.
    EXPECT_TRUE(clash->HasAttribute("startTime", AT_FLOAT));
    // Comes from the element's own "start" of 0.5 seconds, converted in place; the 3.0 in
    // "startTime" does not replace it.
    EXPECT_EQ(clash->GetValueTime("start").GetTenthsOfMS(), 5000);
    EXPECT_EQ(bookmark->GetValueTime("time").GetTenthsOfMS(), 2500);
    EXPECT_TRUE(derived->HasAttribute("startTime", AT_FLOAT));  // exact type names only
    EXPECT_FALSE(clip->HasAttribute("lights"));
    // An attribute that already has its final name changes only its type: 0.1 seconds is 1000.
    EXPECT_EQ(clip->GetValueTime("fadeIn").GetTenthsOfMS(), 1000);
}

TEST_F(SceneStepsTest, LightsMoveIntoTheirTransforms) {
    CDmElement* root = Create("DmElement", "root");
    CDmElement* light = Create("DmePointLight", "light");
    CDmElement* transform = Create("DmeTransform", "xf");
    transform->SetValueVector("position", Vector(10, 0, 0));
    // A quarter turn about z: the quaternion holds the sine and cosine of half the angle, 45
    // degrees, and both are the square root of 0.5.
    transform->SetValueQuaternion("orientation", Quaternion(0, 0, std::sqrt(0.5f), std::sqrt(0.5f)));
    light->SetValueElement("transform", transform);
    light->SetValueVector("position", Vector(1, 0, 0));
    // A zero vector points nowhere and cannot be normalised; the positions checked below must come
    // out right in spite of it.
    light->SetValueVector("direction", Vector(0, 0, 0));

    // A position channel whose log has one layer.
    CDmElement* channel = Create("DmeChannel", "positionChannel");
    channel->SetValueElement("toElement", light);
    channel->SetValueString("toAttribute", "position");
    CDmElement* log = Create("DmeVector3Log", "log");
    CDmElement* layer = Create("DmeVector3LogLayer", "layer");
    CDmArrayAttributeOp<Vector> values(layer->AddAttribute("values", AT_VECTOR3_ARRAY));
    values.AddToTail(Vector(1, 0, 0));
    values.AddToTail(Vector(0, 1, 0));
    Append(log, "layers", layer);
    channel->SetValueElement("log", log);
    Append(root, "children", light);
    Append(root, "channels", channel);

    ASSERT_TRUE(Run(MoveLightsIntoTransforms, root));
    // The light's offset (1, 0, 0) is turned to (0, 1, 0) and then added to the transform's (10,
    // 0, 0).
    ExpectVector(transform->GetValueVector("position"), 10, 1, 0);
    const std::vector<Vector> moved = Values<Vector>(layer, "values");
    ASSERT_EQ(moved.size(), 2u);
    ExpectVector(moved[0], 10, 1, 0);
    // (0, 1, 0) turns to (-1, 0, 0), and adding 10 gives 9. Logged values are composed with the
    // transform as it was before the light moved in; with the new position (10, 1, 0) the result
    // would be (9, 1, 0).
    ExpectVector(moved[1], 9, 0, 0);
    // The light no longer has a "position", so the channel has to drive the transform instead.
    EXPECT_EQ(channel->GetValueElementHandle("toElement"), transform->GetHandle());
    for (const char* gone : {"position", "direction", "orientation"}) EXPECT_FALSE(light->HasAttribute(gone));
}

TEST_F(SceneStepsTest, LightWithoutTransformGetsOneAndTwoLayerChannelsStay) {
    CDmElement* root = Create("DmElement", "root");
    CDmElement* light = Create("DmeSpotLight", "light");
    light->SetValueVector("position", Vector(1, 2, 3));
    light->SetValueVector("direction", Vector(1, 0, 0));  // straight ahead: identity
    CDmElement* channel = Create("DmeChannel", "c");
    channel->SetValueElement("toElement", light);
    channel->SetValueString("toAttribute", "position");
    CDmElement* log = Create("DmeVector3Log", "log");
    // Two layers in the log, against one in the test above; this alone decides that the channel is
    // left as it is.
    Append(log, "layers", Create("DmeVector3LogLayer", "l1"));
    Append(log, "layers", Create("DmeVector3LogLayer", "l2"));
    channel->SetValueElement("log", log);
    Append(root, "children", light);
    Append(root, "channels", channel);

    ASSERT_TRUE(Run(MoveLightsIntoTransforms, root));
    CDmElement* transform = light->GetValueElement("transform");
    ASSERT_NE(transform, nullptr);
    EXPECT_STREQ(transform->GetTypeString(), "DmeTransform");
    EXPECT_STREQ(transform->GetName(), "transform");
    // The new transform has to belong to the same file as the light that refers to it.
    EXPECT_EQ(transform->GetFileId(), light->GetFileId());
    ExpectVector(transform->GetValueVector("position"), 1, 2, 3);
    const Quaternion q = transform->GetValue<Quaternion>("orientation");
    // A quaternion and its negative are the same rotation, so only the size of w counts.
    EXPECT_NEAR(std::fabs(q.w), 1.0f, 1e-5f);
    EXPECT_EQ(channel->GetValueElementHandle("toElement"), light->GetHandle());
}

TEST_F(SceneStepsTest, JointTransformsBecomeTheJointList) {
    CDmElement* model = Create("DmeModel", "model");
    CDmElement* used = Create("DmeTransform", "used");
    CDmElement* unused = Create("DmeTransform", "unused");
    CDmElement* joint = Create("DmeJoint", "joint");
    // The joint is found through this reference. The transform "unused" has no joint behind it, so
    // it gives no entry.
    joint->SetValueElement("transform", used);
    Append(model, "children", joint);
    Append(model, "jointTransforms", used);
    Append(model, "jointTransforms", unused);
    // An entry from before the step must be gone afterwards: the list is built anew, not added to.
    Append(model, "jointList", Create("DmElement", "stale"));

    ASSERT_TRUE(Run(ConvertJointTransformsToJointList, model));
    EXPECT_FALSE(model->HasAttribute("jointTransforms"));
    const std::vector<DmElementHandle_t> joints = Values<DmElementHandle_t>(model, "jointList");
    EXPECT_EQ(joints, std::vector<DmElementHandle_t>{joint->GetHandle()});
}

TEST_F(SceneStepsTest, EmbeddedConstraintAttributesGo) {
    CDmElement* dag = Create("DmeDag", "dag");
    CDmElement* aim = Create("DmeRigAimConstraintOperator", "aim");
    CDmElement* other = Create("DmElement", "other");
    // All three get both attributes, so what is removed depends on the element's type alone: the
    // dag loses "parentConstraint", the aim operator loses "embeddedTarget" and the plain element
    // keeps both.
    for (CDmElement* e : {dag, aim, other}) {
        e->SetValueInt("parentConstraint", 1);
        e->SetValueInt("embeddedTarget", 1);
    }
    Append(dag, "children", aim);
    Append(dag, "children", other);
    ASSERT_TRUE(Run(RemoveEmbeddedConstraintAttributes, dag));
    EXPECT_FALSE(dag->HasAttribute("parentConstraint"));
    EXPECT_TRUE(dag->HasAttribute("embeddedTarget"));
    EXPECT_FALSE(aim->HasAttribute("embeddedTarget"));
    EXPECT_TRUE(other->HasAttribute("parentConstraint"));
    EXPECT_TRUE(other->HasAttribute("embeddedTarget"));
}

TEST_F(SceneStepsTest, ComposedTransformAppliesBThenA) {
    Vector p;
    Quaternion q;
    const Quaternion quarterTurnZ(0, 0, std::sqrt(0.5f), std::sqrt(0.5f));
    ComposeTransforms(Vector(10, 0, 0), Vector(1, 0, 0), quarterTurnZ, quarterTurnZ, p, q);
    // B's offset (1, 0, 0) is turned by A to (0, 1, 0) and then moved by (10, 0, 0). The other
    // order would give (1, 10, 0).
    ExpectVector(p, 10, 1, 0);
    // Two quarter turns about z: half a turn.
    EXPECT_NEAR(std::fabs(q.z), 1.0f, 1e-5f);
}

}  // namespace
