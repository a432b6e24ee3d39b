// Transform chains, time, curves and the scene conversions, against hand values.
#include "tests/platform/fbx_test_support.h"
#include "tests/support/fbx_scenes.h"

#include <gtest/gtest.h>

#include <functional>

namespace {
using namespace fbxtest;

// Compares x, y and z but leaves w out, so a wanted value written with three numbers matches
// whatever w the result carries.
void ExpectNear(const FbxVector4& got, const FbxVector4& want, const std::string& label) {
    for (int i = 0; i < 3; ++i) EXPECT_NEAR(got[i], want[i], 1e-9) << label << " component " << i;
}

// Subtracts the image of the origin from the image of v, which cancels the translation and leaves
// rotation and scale. A direction can then be checked wherever the node stands.
FbxVector4 MapDirection(const FbxAMatrix& m, const FbxVector4& v) {
    FbxVector4 a = m.MultT(v), o = m.MultT(FbxVector4(0, 0, 0));
    return FbxVector4(a[0] - o[0], a[1] - o[1], a[2] - o[2]);
}

// Builds a parent and a child per case, lets setUp add properties to their records, and checks the
// child's global transform after a full write and import.
TEST(FbxEvaluate, TransformChainsGiveTheirHandValues) {
    struct Case {
        const char* label;
        std::function<void(Record& parent, Record& child)> setUp;
        bool direction;  // map v as a direction (the axis tests)
        FbxVector4 v, want;
    };
    // Scaling about (1,0,0) takes (2,0,0) to (3,0,0), the quarter turn about the same pivot takes
    // that to (1,2,0), and the translation gives (11,2,0). The origin goes to (-1,0,0), then
    // (1,-2,0), then (11,-2,0). Without the two pivots it would land on (10,0,0).
    auto pivots = [](Record&, Record& c) {
        Scene::P3(c, "Lcl Translation", 10, 0, 0);
        Scene::P3(c, "Lcl Rotation", 0, 0, 90);
        Scene::P3(c, "RotationPivot", 1, 0, 0);
        Scene::P3(c, "Lcl Scaling", 2, 2, 2);
        Scene::P3(c, "ScalingPivot", 1, 0, 0);
    };
    // Order 0 turns about X first: (0,1,0) goes to (0,0,1), and the Y turn takes that to (1,0,0).
    // Order 5 does Y before X: Y leaves (0,1,0) alone and X gives (0,0,1). With RotationActive
    // off, order 5 must give the XYZ result.
    auto euler = [](int order, bool active) {
        return [order, active](Record&, Record& c) {
            Scene::P3(c, "Lcl Rotation", 90, 90, 0);
            Scene::P(c, "RotationOrder", "enum", "", {Value::I(order)});
            Scene::P(c, "RotationActive", "bool", "", {Value::I(active ? 1 : 0)});
        };
    };
    // The parent stretches x by 2 and the child is turned 90 about Z. In type 0 the parent's scale
    // acts before the child's rotation, so the child's x axis becomes (0,2,0). In type 1 the
    // rotation comes first and turns the axis to y, which the stretch doesn't touch; type 2 leaves
    // the parent's scale out. Both give (0,1,0).
    auto inherit = [](int type) {
        return [type](Record& p, Record& c) {
            Scene::P3(p, "Lcl Scaling", 2, 1, 1);
            Scene::P3(c, "Lcl Rotation", 0, 0, 90);
            Scene::P(c, "InheritType", "enum", "", {Value::I(type)});
        };
    };
    const Case cases[] = {
        {"pivots send (2,0,0)", pivots, false, {2, 0, 0}, {11, 2, 0}},
        {"pivots send the origin", pivots, false, {0, 0, 0}, {11, -2, 0}},
        {"EulerXYZ", euler(0, true), true, {0, 1, 0}, {1, 0, 0}},
        {"EulerZYX", euler(5, true), true, {0, 1, 0}, {0, 0, 1}},
        {"order ignored when rotation is not active", euler(5, false), true, {0, 1, 0}, {1, 0, 0}},
        {"RrSs child x axis", inherit(0), true, {1, 0, 0}, {0, 2, 0}},
        {"RSrs child x axis", inherit(1), true, {1, 0, 0}, {0, 1, 0}},
        {"Rrs child x axis", inherit(2), true, {1, 0, 0}, {0, 1, 0}},
        {"pre-rotation before, post-rotation undone after",
         [](Record&, Record& c) {
             // The post-rotation is applied inverted and first: (1,0,0) goes to (0,-1,0). The X
             // turn takes that to (0,0,-1), and the pre-rotation about Z leaves it there.
             Scene::P3(c, "PreRotation", 0, 0, 90);
             Scene::P3(c, "PostRotation", 0, 0, 90);
             Scene::P3(c, "Lcl Rotation", 90, 0, 0);
             Scene::P(c, "RotationActive", "bool", "", {Value::I(1)});
         },
         true, {1, 0, 0}, {0, 0, -1}},
        {"offsets and a parent translation",
         [](Record& p, Record& c) {
             // With no pivots, rotation or scaling, the two offsets and the parent's translation
             // simply add up: (1,0,0) + (0,0,3) + (0,5,0).
             Scene::P3(p, "Lcl Translation", 0, 5, 0);
             Scene::P3(c, "RotationOffset", 1, 0, 0);
             Scene::P3(c, "ScalingOffset", 0, 0, 3);
         },
         false, {0, 0, 0}, {1, 5, 3}},
    };
    for (const Case& c : cases) {
        Scene s;
        s.Object("Model", 1, "Parent", "Null");
        s.Object("Model", 2, "Child", "Null");
        // Both records are looked up by position once both exist, so no reference from the first
        // Object call is held across the second. Index 0 is the parent and 1 the child.
        c.setUp(s.Objects().children[0], s.Objects().children[1]);
        // The child's id comes first and its parent's second; id 0 stands for the scene root.
        s.OO(1, 0);
        s.OO(2, 1);
        ImportResult r = Import(s.Binary(7400, false));
        ASSERT_TRUE(r.imported) << c.label << ": " << r.error;
        FbxAMatrix& m = FindNode(*r.scene, "Child")->EvaluateGlobalTransform();
        FbxVector4 got = c.direction ? MapDirection(m, c.v) : m.MultT(c.v);
        ExpectNear(got, c.want, c.label);
    }
}

TEST(FbxEvaluate, GeometricTransformIsSeparateFromTheGlobal) {
    Scene s;
    Record& node = s.Object("Model", 1, "Mesh", "Mesh");
    Scene::P3(node, "GeometricTranslation", 1, 2, 3);
    Scene::P3(node, "GeometricScaling", 2, 2, 2);
    s.OO(1, 0);
    ImportResult r = Import(s.Ascii());
    ASSERT_TRUE(r.imported) << r.error;
    FbxNode* n = FindNode(*r.scene, "Mesh");
    // The geometric offset belongs to the node's attribute. If it leaked into the global
    // transform, children would inherit it, so the global must stay the identity here.
    EXPECT_TRUE(n->EvaluateGlobalTransform() == FbxAMatrix());
    ExpectNear(n->GetGeometricTranslation(FbxNode::eSourcePivot), {1, 2, 3}, "translation");
    ExpectNear(n->GetGeometricScaling(FbxNode::eSourcePivot), {2, 2, 2}, "scaling");
    ExpectNear(n->GetGeometricRotation(FbxNode::eSourcePivot), {0, 0, 0}, "rotation");
}

TEST(FbxEvaluate, TimeCountsTicksByMode) {
    FbxTime t;
    // 15 frames at 30 per second are half a second, which is 46186158000 / 2 ticks. The same
    // moment is frame 30 at 60 per second and frame 12 at 24.
    t.SetFrame(15, FbxTime::eFrames30);
    EXPECT_EQ(t.Get(), 23093079000LL);
    EXPECT_EQ(t.GetFrameCount(FbxTime::eFrames30), 15);
    EXPECT_EQ(t.GetFrameCount(FbxTime::eFrames60), 30);
    EXPECT_EQ(t.GetFrameCount(FbxTime::eFrames24), 12);
    EXPECT_DOUBLE_EQ(t.GetSecondDouble(), 0.5);
    // One tick before zero already belongs to frame -1: the count rounds down, where plain integer
    // division would round towards zero and give 0.
    EXPECT_EQ(FbxTime(-1).GetFrameCount(FbxTime::eFrames30), -1);
    struct Rate {
        FbxTime::EMode mode;
        double fps;
    };
    for (Rate r : {Rate{FbxTime::eFrames120, 120}, Rate{FbxTime::eFrames100, 100}, Rate{FbxTime::ePAL, 25}, Rate{FbxTime::eFrames1000, 1000},
                   Rate{FbxTime::eNTSCFullFrame, 29.97002617}, Rate{FbxTime::eFrames96, 96}, Rate{FbxTime::eFrames72, 72}})
        EXPECT_DOUBLE_EQ(FbxTime::GetFrameRate(r.mode), r.fps) << int(r.mode);
}

// Each case writes one curve on a node's x translation, then evaluates it directly and through the
// node, so a wrong interpolation can be told from a wrong connection.
TEST(FbxEvaluate, CurvesGiveTheirHandValues) {
    const int64_t second = kTicksPerSecond;
    const double third = PackWeights(1.0 / 3, 1.0 / 3);
    struct Case {
        const char* label;
        std::vector<int64_t> times;
        std::vector<double> values;
        // One flags entry and one group of four data values serve all keys of a curve, even in the
        // case with three keys.
        std::vector<int64_t> flags;
        std::vector<double> data;
        int64_t at;
        double want;
    };
    // The Hermite midpoint is the mean of the keys plus an eighth of the slope difference: 5 + (30
    // - 0) / 8 = 8.75. In the auto case, 5 means equal slopes at both ends. Zero weights are
    // sampled at a quarter because flat tangents with normal weights would give 1.5625 there
    // instead of 2.5, while both give 5 at the middle. Bit 0x100 depends on the interpolation:
    // next-key with constant, auto tangents with cubic.
    const Case cases[] = {
        {"linear midpoint", {0, second}, {0, 90}, {0x4}, {0, 0, third, 0}, second / 2, 45},
        {"constant holds the key", {0, second}, {1, 5}, {0x2}, {0, 0, third, 0}, second / 2, 1},
        {"constant next takes the next key", {0, second}, {1, 5}, {0x2 | 0x100}, {0, 0, third, 0}, second / 2, 5},
        {"before the first key", {second, 2 * second}, {3, 4}, {0x4}, {0, 0, third, 0}, 0, 3},
        {"after the last key", {0, second}, {3, 4}, {0x4}, {0, 0, third, 0}, 5 * second, 4},
        {"cubic user slopes (Hermite)", {0, second}, {0, 10}, {0x8 | 0x400}, {30, 0, third, 0}, second / 2, 8.75},
        {"cubic auto tangents", {0, second, 2 * second}, {0, 10, 0}, {0x8 | 0x100}, {0, 0, third, 0}, second / 2, 5},
        {"cubic zero weights run straight", {0, second}, {0, 10}, {0x8 | 0x400 | 0x1000000 | 0x2000000}, {0, 0, PackWeights(0, 0), 0},
         second / 4, 2.5},
    };
    for (const Case& c : cases) {
        Scene s;
        Record& node = s.Object("Model", 1, "Node", "Null");
        Scene::P3(node, "Lcl Translation", 0, 0, 0);
        Record& stack = s.Object("AnimationStack", 2, "Take", "");
        Scene::P(stack, "LocalStop", "KTime", "", {Value::L(2 * second)});
        s.Object("AnimationLayer", 3, "Layer", "");
        Record& curveNode = s.Object("AnimationCurveNode", 4, "T", "");
        // The curve node's own value, 7, matches neither the static translation nor a wanted
        // result, so reading it by mistake fails the test.
        Scene::P(curveNode, "d|X", "Number", "A", {Value::D(7)});
        s.Curve(5, c.times, c.values, c.flags, c.data);
        s.OO(1, 0);
        // Layer into stack, curve node into layer, curve node onto the translation property, curve
        // onto the x channel. The evaluated transform depends on this whole path.
        s.OO(3, 2);
        s.OO(4, 3);
        s.OP(4, 1, "Lcl Translation");
        s.OP(5, 4, "d|X");
        for (bool binary : {true, false}) {
            ImportResult r = binary ? Import(s.Binary(7500, true)) : Import(s.Ascii());
            ASSERT_TRUE(r.imported) << c.label << ": " << r.error;
            FbxAnimCurve* curve = r.scene->GetSrcObject<FbxAnimCurve>(0);
            ASSERT_TRUE(curve);
            EXPECT_NEAR(curve->Evaluate(FbxTime(c.at)), c.want, 1e-4) << c.label;
            FbxNode* n = FindNode(*r.scene, "Node");
            EXPECT_NEAR(n->EvaluateGlobalTransform(FbxTime(c.at)).GetT()[0], c.want, 1e-4) << c.label;
            // Infinite time gives the static value, not the curve.
            EXPECT_EQ(n->EvaluateGlobalTransform(FBXSDK_TIME_INFINITE).GetT()[0], 0.0) << c.label;
        }
    }
}

TEST(FbxEvaluate, UserPropertiesKeepFlagsAndLimitsAndEvaluateTheirCurves) {
    Scene sample = MakeSampleScene();
    ImportResult r = Import(sample.Binary(7400, false));
    ASSERT_TRUE(r.imported) << r.error;
    FbxNode* tip = FindNode(*r.scene, "Rig:Tip");
    // Passing false makes the lookup ignore case. The default lookup below must miss, which shows
    // that the stored name is spelled in another case.
    FbxProperty slider = tip->FindProperty("KSTFLEXSLIDER", false);
    ASSERT_TRUE(slider.IsValid());
    EXPECT_FALSE(tip->FindProperty("KSTFLEXSLIDER").IsValid());
    EXPECT_TRUE(slider.GetFlag(FbxPropertyFlags::eUserDefined));
    EXPECT_EQ(slider.GetPropertyDataType().GetType(), eFbxDouble);
    EXPECT_TRUE(slider.HasMinLimit() && slider.HasMaxLimit());
    EXPECT_EQ(slider.GetMinLimit(), -1.0);
    EXPECT_EQ(slider.GetMaxLimit(), 1.0);
    EXPECT_EQ(slider.EvaluateValue<float>(FbxTime(0)), 0.25f);
    EXPECT_FALSE(tip->FindProperty("Lcl Translation").GetFlag(FbxPropertyFlags::eUserDefined));

    FbxMesh* mesh = FindNode(*r.scene, "Body")->GetMesh();
    FbxAnimStack* stack = r.scene->GetSrcObject<FbxAnimStack>(0);
    FbxAnimLayer* layer = stack->GetSrcObject<FbxAnimLayer>(0);
    // The last argument forbids creating a curve, so a missing one comes back null and stops the
    // test instead of being replaced by an empty curve.
    FbxAnimCurve* percent = mesh->GetShapeChannel(0, 0, layer, false);
    ASSERT_TRUE(percent);
    EXPECT_NEAR(percent->Evaluate(FbxTime(kTicksPerSecond / 2)), 100.0, 1e-6);
    FbxProperty deform = static_cast<FbxBlendShape*>(mesh->GetDeformer(0, FbxDeformer::eBlendShape))->GetBlendShapeChannel(0)->DeformPercent();
    // The evaluated percentage follows the curve, 100 at half a second and 50 at one second, while
    // Get still returns the static 0.
    EXPECT_NEAR(deform.EvaluateValue<double>(FbxTime(kTicksPerSecond)), 50.0, 1e-6);
    EXPECT_EQ(deform.Get<double>(), 0.0);
}

TEST(FbxEvaluate, AxisConversionTurnsRootChildrenOnly) {
    Scene s;
    s.Global("UpAxis", "int", Value::I(2));
    s.Global("UpAxisSign", "int", Value::I(1));
    s.Global("FrontAxis", "int", Value::I(1));
    s.Global("FrontAxisSign", "int", Value::I(-1));
    s.Global("CoordAxis", "int", Value::I(0));
    s.Global("CoordAxisSign", "int", Value::I(1));
    Record& node = s.Object("Model", 1, "Up", "Mesh");
    Scene::P3(node, "Lcl Translation", 0, 0, 1);
    Record& child = s.Object("Model", 2, "Child", "Null");
    Scene::P3(child, "Lcl Translation", 0, 0, 2);
    Record& mesh = s.Object("Geometry", 3, "Up", "Mesh");
    mesh.Add("Vertices", {Value::Doubles({0, 0, 1, 1, 0, 1, 0, 1, 1})});
    // A negative index closes a polygon and stores the corner as its complement, so ~2 is corner
    // 2.
    mesh.Add("PolygonVertexIndex", {Value::Ints({0, 1, ~2})});
    s.OO(1, 0);
    s.OO(2, 1);
    s.OO(3, 1);
    ImportResult r = Import(s.Binary(7400, false));
    ASSERT_TRUE(r.imported) << r.error;
    int sign = 0;
    EXPECT_EQ(r.scene->GetGlobalSettings().GetAxisSystem().GetUpVector(sign), FbxAxisSystem::eZAxis);
    FbxAxisSystem yUp(FbxAxisSystem::eYAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded);
    yUp.ConvertScene(r.scene.get());
    EXPECT_TRUE(r.scene->GetGlobalSettings().GetAxisSystem() == yUp);
    FbxNode* up = FindNode(*r.scene, "Up");
    // The conversion takes z to y. The child's offset of 2 follows through its parent, giving y =
    // 1 + 2 = 3. If the child were turned as well, it would end at (0,1,-2).
    ExpectNear(up->EvaluateGlobalTransform().GetT(), {0, 1, 0}, "root child");
    ExpectNear(FindNode(*r.scene, "Child")->EvaluateGlobalTransform().GetT(), {0, 3, 0}, "grandchild");
    // Control points stay in the mesh's own space; the node's transform carries the turn. Changing
    // them too would turn the mesh twice.
    ExpectNear(up->GetMesh()->GetControlPoints()[1], {1, 0, 1}, "control point");
    // A second conversion to the same system changes nothing.
    yUp.ConvertScene(r.scene.get());
    // A second turn would have moved (0,1,0) on to (0,0,-1).
    ExpectNear(up->EvaluateGlobalTransform().GetT(), {0, 1, 0}, "converted twice");
}

TEST(FbxEvaluate, UnitConversionScalesLengthsByTheUnitRatio) {
    Scene s;
    s.Global("UnitScaleFactor", "double", Value::D(2.54));
    Record& node = s.Object("Model", 1, "N", "Mesh");
    Scene::P3(node, "Lcl Translation", 1, 0, 0);
    Scene::P3(node, "RotationPivot", 0, 1, 0);
    Scene::P3(node, "Lcl Scaling", 3, 3, 3);
    Record& mesh = s.Object("Geometry", 2, "N", "Mesh");
    mesh.Add("Vertices", {Value::Doubles({1, 1, 1, 2, 0, 0, 0, 2, 0})});
    mesh.Add("PolygonVertexIndex", {Value::Ints({0, 1, ~2})});
    s.OO(1, 0);
    s.OO(2, 1);
    ImportResult r = Import(s.Ascii());
    ASSERT_TRUE(r.imported) << r.error;
    // The importer asks for FbxSystemUnit(1 / scale): scale 10 means 0.1 cm per unit.
    FbxSystemUnit(1.0 / 10.0, 1.0).ConvertScene(r.scene.get());
    FbxNode* n = FindNode(*r.scene, "N");
    // The file's unit is 2.54 cm and the target's is 0.1 cm, so lengths grow by 2.54 / 0.1 = 25.4.
    // Translation, pivot and control points are lengths.
    double factor = 2.54 * 10.0;
    EXPECT_NEAR(n->FindProperty("Lcl Translation").Get<FbxDouble3>()[0], factor, 1e-9);
    EXPECT_NEAR(n->FindProperty("RotationPivot").Get<FbxDouble3>()[1], factor, 1e-9);
    // Scaling is a ratio without a unit. Multiplying it as well would enlarge the mesh a second
    // time, on top of its converted points.
    EXPECT_NEAR(n->FindProperty("Lcl Scaling").Get<FbxDouble3>()[0], 3.0, 1e-12);
    EXPECT_NEAR(n->GetMesh()->GetControlPoints()[1][0], 2 * factor, 1e-9);
    EXPECT_NEAR(r.scene->GetGlobalSettings().GetSystemUnit().GetScaleFactor(), 0.1, 1e-12);
}

TEST(FbxEvaluate, MatricesComposeAndDecompose) {
    FbxAMatrix a(FbxVector4(1, 2, 3), FbxVector4(0, 0, 90), FbxVector4(1, 1, 1));
    FbxAMatrix b(FbxVector4(0, 0, 0), FbxVector4(0, 0, 0), FbxVector4(2, 2, 2));
    // Translation in row 3; A*B maps v to A(B v).
    EXPECT_EQ(a[3][0], 1.0);
    EXPECT_EQ(a[3][2], 3.0);
    // b doubles (1,0,0) to (2,0,0), then a turns and moves it to (1,4,3). The opposite order would
    // give (2,6,6).
    ExpectNear((a * b).MultT(FbxVector4(1, 0, 0)), a.MultT(b.MultT(FbxVector4(1, 0, 0))), "composition");
    ExpectNear((a * b).GetS(), {2, 2, 2}, "scale");
    ExpectNear((a * b).GetR(), {0, 0, 90}, "euler");
    FbxQuaternion q = a.GetQ();
    // A 90 degree turn about Z has the quaternion (0, 0, sin 45, cos 45); the scalar part sits at
    // index 3.
    EXPECT_NEAR(q[2], std::sqrt(0.5), 1e-12);
    EXPECT_NEAR(q[3], std::sqrt(0.5), 1e-12);
    ExpectNear((a * a.Inverse()).GetT(), {0, 0, 0}, "inverse");

    FbxMatrix mirror(FbxAMatrix(FbxVector4(0, 0, 0), FbxVector4(0, 0, 0), FbxVector4(-1, 1, 1)));
    FbxVector4 t, shear, scale;
    double sign = 0;
    mirror.GetElements(t, q, shear, scale, sign);
    // A mirrored axis makes the determinant negative, which a rotation can't express, so
    // GetElements reports it through sign.
    EXPECT_EQ(sign, -1.0);
    FbxMatrix(a).GetElements(t, q, shear, scale, sign);
    EXPECT_EQ(sign, 1.0);
    // a takes (1,0,0) to (0,1,0) + (1,2,3) = (1,3,3), so its inverse must bring that point back.
    ExpectNear(FbxMatrix(a).Inverse().MultNormalize(FbxVector4(1, 3, 3)), {1, 0, 0}, "MultNormalize of the inverse");
}

}  // namespace
