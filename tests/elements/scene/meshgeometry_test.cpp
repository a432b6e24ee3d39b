// Triangulation, normal merging with delta states, wrinkle data and skin
// blending.
#include "elements/scene/meshgeometry.h"

#include <cmath>
#include <random>

#include "elements/scene/faceset.h"
#include "elements/scene/mesh.h"
#include "meshbuild.h"
#include "scenemath.h"
#include "scenetestutil.h"

namespace {

// The merge limit is given as a cosine, here that of two degrees. A larger cosine means a narrower
// angle, so 0.5 in the grid test allows 60 degrees and 0.99999 only about a quarter of a degree.
constexpr float kTwoDegrees = 0.9993908f;

// The vector turns in the xz plane, from (0, 0, 1) at 0 degrees towards (1, 0, 0) at 90. The angle
// between two results is therefore the difference of their arguments, which lets the merge tests
// place normals at exact distances from the limit.
Vector UnitAt(float degreesFromZ) {
    const float r = degreesFromZ * 3.14159265358979f / 180.0f;
    return Vector(std::sin(r), 0.0f, std::cos(r));
}

// Returns a copy, so the result stays as it was when the state is edited later. A state without
// the field gives an empty vector, which a caller cannot tell from a field without values.
std::vector<Vector> Values(const CDmeVertexDataBase* state, StandardFieldId_t id) {
    const CUtlVector<Vector>* values = FieldValuesOf<Vector>(state, state->FindFieldIndex(id));
    return values ? std::vector<Vector>(values->Base(), values->Base() + values->Count()) : std::vector<Vector>();
}
std::vector<int> Indices(const CDmeVertexDataBase* state, StandardFieldId_t id) {
    const CUtlVector<int>* indices = state->GetStandardFieldIndices(id);
    return indices ? std::vector<int>(indices->Base(), indices->Base() + indices->Count()) : std::vector<int>();
}

}  // namespace

class MeshGeometryTest : public SceneElementTest {
protected:
    // The list goes in raw: the caller places each -1, and a list without one is a single run up
    // to its end.
    CDmeFaceSet* Faces(const std::vector<int>& faces) {
        CDmeFaceSet* set = CreateTypedElement<CDmeFaceSet>("faces");
        set->EditFaces().CopyArray(faces.data(), int(faces.size()));
        return set;
    }
    // Both index lists count up from 0, so vertex i is corner i and the triangles that come back
    // can be read as corner numbers. The 0 passed on is the offset of the polygon's first corner
    // in the face array.
    std::vector<int> Triangulate(const std::vector<Vector>& corners) {
        CDmeVertexData* state = MakeBaseState("bind", corners, Iota(int(corners.size())));
        std::vector<int> out;
        TriangulateFacePolygon(state, Faces(Iota(int(corners.size()))), 0, out);
        return out;
    }
};

// The fan starts at the corner closest to the others, and the earliest one wins a tie. The kite's
// four edges are equal, but corners 1 and 3 are 2 apart while 0 and 2 are 4 apart, so 1 is taken
// ahead of 3. Triangles then follow the polygon's order round from that corner, {1, 2, 3} and {1,
// 3, 0}, which keeps the winding. A polygon of n corners gives n - 2 triangles.
TEST_F(MeshGeometryTest, PolygonsFanFromTheCornerNearestTheOthers) {
    struct Case {
        const char* what;
        std::vector<Vector> corners;
        std::vector<int> triangles;
    };
    std::vector<Vector> pentagon;
    // Sine and cosine are rounded, so the distances between corners may differ in their last bits.
    // The fan is still expected at corner 0, so such small differences must not move it.
    for (int k = 0; k < 5; ++k) {
        const float a = float(k) * 2.0f * 3.14159265358979f / 5.0f;
        pentagon.emplace_back(std::cos(a), std::sin(a), 0.0f);
    }
    const Case cases[] = {
        {"square: equal diagonals keep corner 0", {{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 0, 2, 3}},
        {"kite: the 1-3 diagonal is shorter", {{0, 0, 0}, {2, 1, 0}, {4, 0, 0}, {2, -1, 0}}, {1, 2, 3, 1, 3, 0}},
        {"regular pentagon fans from 0", pentagon, {0, 1, 2, 0, 2, 3, 0, 3, 4}},
        {"triangle", {{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2}},
        {"two corners give nothing", {{0, 0, 0}, {1, 0, 0}}, {}},
    };
    for (const Case& c : cases) EXPECT_EQ(Triangulate(c.corners), c.triangles) << c.what;
}

TEST_F(MeshGeometryTest, RunsOfMinusOneAndUnresolvablePositions) {
    // "faces" values pass through; the vertex data has no position field, so
    // every corner is the origin and corner 0 is the fan.
    CDmeVertexData* empty = CreateTypedElement<CDmeVertexData>("bind");
    CDmeFaceSet* set = Faces({0, 1, 2, -1, -1, 3, 4, 5});
    std::vector<int> out;
    int polygons = 0, cursor = 0, first = 0, count = 0;
    while (set->NextPolygon(cursor, first, count)) {
        // The triangles are appended to out, which is why it ends up holding both polygons. The
        // offsets passed are 0 and 5, as the walk steps over the empty run between them.
        TriangulateFacePolygon(empty, set, first, out);
        ++polygons;
    }
    EXPECT_EQ(polygons, 2);
    EXPECT_EQ(out, (std::vector<int>{0, 1, 2, 3, 4, 5}));

    // Corner values past the vertices count as the origin, and are emitted as given.
    CDmeVertexData* state = MakeBaseState("bind", {{0, 0, 0}, {5, 0, 0}}, {0, 1});
    out.clear();
    // Only the number of indices is checked: four corners make two triangles and so six indices,
    // even though corners 7 and 9 name no vertex.
    TriangulateFacePolygon(state, Faces({7, 0, 9, 1}), 0, out);
    EXPECT_EQ(out.size(), 6u);
}

// Adds builders for a mesh whose bind state has positions and normals with separate indices.
// MeshOf replaces the bind pointer on each call, so a test that builds several meshes in a loop
// reads the state of the latest one and must check it before building the next.
class NormalMergeTest : public MeshGeometryTest {
protected:
    // One quad-like mesh: positions[p] used by the vertices listed, normals per vertex.
    CDmeMesh* MeshOf(const std::vector<Vector>& positions, const std::vector<int>& positionIndices,
                     const std::vector<Vector>& normals, const std::vector<int>& normalIndices) {
        CDmeMesh* mesh = CreateTypedElement<CDmeMesh>("mesh");
        bind = MakeBaseState("bind", positions, positionIndices);
        AddTestField(bind, FIELD_NORMAL, AT_VECTOR3, normals, normalIndices);
        mesh->AddBaseState(bind);
        mesh->SetBindState(bind);
        return mesh;
    }
    // Each entry of indices names a normal value of the bind state, not a vertex: offsets[i] moves
    // the bind normal indices[i]. The delta is looked up by a fixed name, so a second call on one
    // mesh would add to the same delta state.
    CDmeVertexDeltaData* AddNormalDelta(CDmeMesh* mesh, const std::vector<Vector>& offsets,
                                        const std::vector<int>& indices) {
        CDmeVertexDeltaData* delta = mesh->FindOrCreateDeltaState("smile");
        AddTestField(delta, FIELD_NORMAL, AT_VECTOR3, offsets, indices);
        return delta;
    }
    CDmeVertexData* bind = nullptr;
};

TEST_F(NormalMergeTest, NormalsOfOnePositionMergeWithinTheAngle) {
    // The two angles lie on either side of the limit. The cosine of 1 degree is about 0.99985,
    // above it, so the two normals become one; that of 3 degrees is about 0.99863, below it, so
    // both stay.
    for (float degrees : {1.0f, 3.0f}) {
        CDmeMesh* mesh = MeshOf({{0, 0, 0}}, {0, 0}, {UnitAt(0), UnitAt(degrees)}, {0, 1});
        AddNormalDelta(mesh, {{0, 0, 0}}, {0});  // the position merge road
        mesh->NormalizeAndMergeNormals(kTwoDegrees);
        EXPECT_EQ(Values(bind, FIELD_NORMAL).size(), degrees < 2 ? 1u : 2u) << degrees;
    }
}

// Without delta states only the normals themselves are compared, so both vertices end up on value
// 0. With a delta the merge stays within one position, since a value shared by two positions could
// carry only one offset. The offset here is zero: that the delta has normals is enough to change
// the result.
TEST_F(NormalMergeTest, EqualNormalsAtTwoPositionsMergeOnlyWithoutDeltas) {
    for (bool withDeltas : {false, true}) {
        CDmeMesh* mesh = MeshOf({{0, 0, 0}, {1, 0, 0}}, {0, 1}, {UnitAt(0), UnitAt(0)}, {0, 1});
        if (withDeltas) AddNormalDelta(mesh, {{0, 0, 0}}, {0});
        mesh->NormalizeAndMergeNormals(kTwoDegrees);
        EXPECT_EQ(Values(bind, FIELD_NORMAL).size(), withDeltas ? 2u : 1u) << withDeltas;
        if (!withDeltas) {
            EXPECT_EQ(Indices(bind, FIELD_NORMAL), (std::vector<int>{0, 0}));
        }
    }
}

TEST_F(NormalMergeTest, AnUnmergeableStateIsLeftExactlyAsItWas) {
    CDmeMesh* mesh = MeshOf({{0, 0, 0}, {1, 0, 0}}, {0, 1}, {UnitAt(0), UnitAt(90)}, {0, 1});
    CDmeVertexDeltaData* delta = AddNormalDelta(mesh, {{0.5f, 0, 0}, {0, 0.5f, 0}}, {1, 0});
    mesh->NormalizeAndMergeNormals(kTwoDegrees);  // normalising first: the values are unit already
    // Both states are compared as written bytes, so a changed value, index or order would show,
    // even one that leaves the drawn normals alike. The delta's indices {1, 0} are out of order on
    // purpose of the check: sorting them would count as a change.
    const std::string before = Write("binary", bind) + Write("binary", delta);
    mesh->NormalizeAndMergeNormals(kTwoDegrees);
    EXPECT_EQ(Write("binary", bind) + Write("binary", delta), before);
    EXPECT_EQ(Indices(delta, FIELD_NORMAL), (std::vector<int>{1, 0}));
}

TEST_F(NormalMergeTest, ASplitSharedNormalKeepsItsDeltaOnEveryCopy) {
    // Old normal 0 is shared by vertex 0 (position 0) and vertex 1
    // (position 1). Position 0's other vertex has a normal 1 degree away and
    // position 2's two normals are half a degree apart, so 4 values become
    // 3: position 0 keeps old 0, position 1 gets a copy of it.
    CDmeMesh* mesh = MeshOf({{0, 0, 0}, {1, 0, 0}, {2, 0, 0}}, {0, 1, 0, 2, 2},
                            {UnitAt(0), UnitAt(1), UnitAt(90), UnitAt(90.5f)}, {0, 0, 1, 2, 3});
    CDmeVertexDeltaData* delta = AddNormalDelta(mesh, {{0, 0.25f, 0}}, {0});
    mesh->NormalizeAndMergeNormals(kTwoDegrees);
    // New values: position 0 → 0 (old 0 and 1), position 1 → 1 (copy of old 0), position 2 → 2.
    EXPECT_EQ(Indices(bind, FIELD_NORMAL), (std::vector<int>{0, 1, 0, 2, 2}));
    // The delta had one entry, for old normal 0. That normal now lives on as new values 0 and 1,
    // so the entry must be doubled with the same offset; otherwise position 1 would stop moving
    // with the delta. Old normal 1 had no offset of its own and takes part in value 0, which keeps
    // the full 0.25.
    EXPECT_EQ(Indices(delta, FIELD_NORMAL), (std::vector<int>{0, 1}));
    const std::vector<Vector> offsets = Values(delta, FIELD_NORMAL);
    ASSERT_EQ(offsets.size(), 2u);
    ExpectVectorNear(offsets[0], Vector(0, 0.25f, 0));
    ExpectVectorNear(offsets[1], Vector(0, 0.25f, 0));
}

TEST_F(NormalMergeTest, TheGridGivesTheScanResult) {
    // The seed is fixed, so repeated runs of one build test the same normals and a failure can be
    // repeated.
    std::mt19937 random(12345);
    std::uniform_real_distribution<float> coordinate(-1.0f, 1.0f);
    std::vector<Vector> normals;
    while (normals.size() < 10000) {
        Vector n(coordinate(random), coordinate(random), coordinate(random));
        const float length = n.Length();
        // Points outside the unit ball are dropped so that the directions spread evenly instead of
        // crowding towards the cube's corners. Very short ones are dropped too, as dividing by a
        // tiny length magnifies rounding.
        if (length < 0.1f || length > 1.0f) continue;
        normals.push_back(n * (1.0f / (length + 1.1920929e-7f)));
    }
    // Short normals, exact repeats and a zero normal: the grid must not
    // assume unit length or distinct values.
    for (size_t i = 7; i < normals.size(); i += 7) normals[i] = normals[i] * 0.5f;
    // The copies are made in ascending order, so a source may itself be a copy: 11 takes normal 5,
    // and 22 then takes 11. Normal 5 is zeroed only afterwards, so those two keep its earlier
    // value.
    for (size_t i = 11; i < normals.size(); i += 11) normals[i] = normals[i / 2];
    normals[5] = Vector(0, 0, 0);
    for (float cosine : {0.5f, 0.9993908f, 0.99999f}) {
        // The vertices all use position 0 but each has its own normal index, so the merge has
        // 10000 candidates at a single position. The two states are built alike because each merge
        // changes the state it is given.
        CDmeVertexData* grid = MakeBaseState("bind", {{0, 0, 0}}, std::vector<int>(normals.size(), 0));
        AddTestField(grid, FIELD_NORMAL, AT_VECTOR3, normals, Iota(int(normals.size())));
        CDmeVertexData* scan = MakeBaseState("bind", {{0, 0, 0}}, std::vector<int>(normals.size(), 0));
        AddTestField(scan, FIELD_NORMAL, AT_VECTOR3, normals, Iota(int(normals.size())));
        // The plain scan sets the result that the grid must repeat in full: the same return value,
        // the same index for each vertex and the same values in the same order. Equal counts alone
        // would not show a normal merged into a different neighbour.
        EXPECT_EQ(MergeNormalValues(grid, cosine), MergeNormalValuesByScan(scan, cosine)) << cosine;
        EXPECT_EQ(Indices(grid, FIELD_NORMAL), Indices(scan, FIELD_NORMAL)) << cosine;
        const std::vector<Vector> a = Values(grid, FIELD_NORMAL), b = Values(scan, FIELD_NORMAL);
        ASSERT_EQ(a.size(), b.size()) << cosine;
        for (size_t i = 0; i < a.size(); ++i) EXPECT_TRUE(a[i] == b[i]) << cosine << " " << i;
    }
}

TEST_F(MeshGeometryTest, WrinkleGoesToEachTextureCoordinateOnce) {
    CDmeVertexData* bind = MakeBaseState("bind", {{0, 0, 0}, {1, 0, 0}}, {0, 1, 1});
    AddTestField(bind, FIELD_TEXCOORD, AT_VECTOR2, std::vector<Vector2D>{{0, 0}, {1, 0}, {1, 1}}, {0, 1, 2});
    CDmeVertexDeltaData* delta = CreateTypedElement<CDmeVertexDeltaData>("d");
    AddTestField(delta, FIELD_POSITION, AT_VECTOR3, std::vector<Vector>{{2, 0, 0}, {0, 1, 0}, {1, 0, 0}}, {1, 0, 1});
    // A wrinkle value is the offset's length divided by the longest length, 2, times the scale
    // 0.5. Offset 0 is 2 long and moves position 1, whose vertices use coordinates 1 and 2, so
    // each gets 0.5. Offset 1 is 1 long and moves position 0, so coordinate 0 gets 0.25. Offset 2
    // names position 1 again and adds nothing, as its coordinates are already done.
    delta->ComputeWrinkleData(0.5f, bind);
    const int wrinkle = delta->FindFieldIndex(FIELD_WRINKLE);
    ASSERT_GE(wrinkle, 0);
    const CUtlVector<float>* values = FieldValuesOf<float>(delta, wrinkle);
    ASSERT_NE(values, nullptr);
    EXPECT_EQ(std::vector<float>(values->Base(), values->Base() + values->Count()),
              (std::vector<float>{0.5f, 0.5f, 0.25f}));
    EXPECT_EQ(Indices(delta, FIELD_WRINKLE), (std::vector<int>{1, 2, 0}));

    // Scale 0 gives an empty field; an existing field is left alone.
    CDmeVertexDeltaData* unscaled = CreateTypedElement<CDmeVertexDeltaData>("u");
    AddTestField(unscaled, FIELD_POSITION, AT_VECTOR3, std::vector<Vector>{{2, 0, 0}}, {1});
    unscaled->ComputeWrinkleData(0.0f, bind);
    EXPECT_EQ(unscaled->GetFieldValueCount(unscaled->FindFieldIndex(FIELD_WRINKLE)), 0);
    delta->ComputeWrinkleData(2.0f, bind);
    EXPECT_EQ(delta->GetFieldValueCount(wrinkle), 3);
}

TEST_F(MeshGeometryTest, SkinBlendMatrixSumsWeightedJointsAndSkipsBadOnes) {
    matrix3x4_t matrices[6];
    // Joint i only shifts by i along x, so the blended x is the weighted sum of the joint numbers:
    // 0.5 * 1 + 0.5 * 3 = 2 in the first case.
    for (int i = 0; i < 6; ++i) {
        Mat34_SetIdentity(matrices[i]);
        Mat34_SetOrigin(matrices[i], Vector(float(i), 0, 0));
    }
    struct Case {
        int count;
        std::vector<float> weights;
        std::vector<int> joints;
        float x;
        float diagonal;
    };
    const Case cases[] = {
        {3, {0.5f, 0.5f, 0.0f}, {1, 3, 5}, 2.0f, 1.0f},           // the average of the first two
        {1, {0.25f}, {4}, 4.0f, 1.0f},                             // one influence ignores its weight
        {5, {0.2f, 0.2f, 0.2f, 0.2f, 0.2f}, {1, 2, 3, 4, 5}, 3.0f, 1.0f},  // five influences all count
        {2, {0.5f, 0.5f}, {2, 99}, 1.0f, 0.5f},                    // a joint outside the matrices adds nothing
        {1, {1.0f}, {-3}, 0.0f, 1.0f},                             // a single bad joint: identity
    };
    for (const Case& c : cases) {
        matrix3x4_t out;
        SkinBlendMatrix(c.count, c.weights.data(), c.joints.data(), matrices, 6, out);
        EXPECT_NEAR(out[0][3], c.x, 1e-6f) << c.count;
        // The diagonal shows the sum of the weights that were used. When joint 99 is skipped it
        // drops to 0.5, because the remaining weights are not scaled up to 1.
        EXPECT_NEAR(out[1][1], c.diagonal, 1e-6f) << c.count;
    }
}

TEST_F(MeshGeometryTest, AHugeJointCountReadsOnlyTheWeightsThereAre) {
    CDmeVertexData* state = MakeBaseState("bind", {{1, 0, 0}}, {0});
    int weights = -1, joints = -1;
    state->CreateJointFields(weights, joints);
    // The count is set through the attribute, past the code that creates the fields. Multiplied by
    // a vertex number it could leave the range of int, and as a loop bound it would run far beyond
    // the two weights stored.
    state->SetValueInt("jointCount", 2000000000);
    const float weightValues[2] = {0.5f, 0.5f};
    const int jointValues[2] = {0, 1};
    state->AddFieldValues(weights, 2);
    state->SetFieldValues(weights, 0, 2, AT_FLOAT, weightValues);
    state->AddFieldValues(joints, 2);
    state->SetFieldValues(joints, 0, 2, AT_INT, jointValues);
    matrix3x4_t matrices[2];
    Mat34_SetIdentity(matrices[0]);
    Mat34_SetIdentity(matrices[1]);
    Mat34_SetOrigin(matrices[1], Vector(0, 4, 0));
    const SkinnedVertexSource source(state);
    ASSERT_TRUE(source.IsSkinned());
    // Joint 0 leaves the point at (1, 0, 0) and joint 1 moves it to (1, 4, 0); half of each gives
    // (1, 2, 0).
    ExpectVectorNear(source.ComputePosition(0, matrices, 2, nullptr), Vector(1, 2, 0));
}
