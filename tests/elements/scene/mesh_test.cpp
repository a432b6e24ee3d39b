// Face sets and meshes: polygon runs, base and delta states with their
// weights, canonical names, bounds, and what a mesh destroys.
#include "elements/scene/mesh.h"

#include <fstream>
#include <sstream>

#include "elements/scene/deltastatename.h"
#include "scenemath.h"
#include "scenetestutil.h"

// Builds small meshes, face sets and vertex states in memory and checks what the mesh code answers
// about them. The fixture's builders supply states with a position field and meshes with named
// delta states; the tests then edit these and query them through the mesh. A mesh keeps two arrays
// of weight pairs beside its delta states, so some tests change one side directly and look at the
// other. Two tests send elements through a binary write and read, to see missing pairs filled in
// and owned elements kept when their originals are replaced.
class MeshTest : public SceneElementTest {
protected:
    CDmeMesh* MakeMesh() { return CreateTypedElement<CDmeMesh>("mesh"); }
    // The order matters: the field is created, AddFieldValues makes room, and only then does
    // SetFieldValues write into that range. An empty list leaves a position field with no values,
    // which the bounds test uses as a state with nothing to measure. No indices are set here.
    CDmeVertexData* MakeState(const char* name, const std::vector<Vector>& positions) {
        CDmeVertexData* state = CreateTypedElement<CDmeVertexData>(name);
        const int field = state->CreateStandardField(FIELD_POSITION);
        if (!positions.empty()) {
            state->AddFieldValues(field, int(positions.size()));
            state->SetFieldValues(field, 0, int(positions.size()), AT_VECTOR3, positions.data());
        }
        return state;
    }
    // Deltas are added in the order of the list, so a name's place in the list is the delta index
    // the tests expect.
    CDmeMesh* MeshWithDeltas(std::initializer_list<const char*> names) {
        CDmeMesh* mesh = MakeMesh();
        for (const char* name : names) mesh->AddDeltaState(CreateTypedElement<CDmeVertexDeltaData>(name));
        return mesh;
    }
};

// A polygon is reported as the offset of its first corner in the face array and its number of
// corners, without the -1. In {0, 1, 2, -1, -1, 3, 4, 5} the first run is {0, 3}; the second -1
// closes an empty run, so the next polygon starts at offset 5. The last run needs no closing -1,
// and a closing one adds no polygon.
TEST_F(MeshTest, FaceSetPolygonsSkipEmptyRuns) {
    struct Case {
        std::vector<int> faces;
        std::vector<std::pair<int, int>> polygons;  // first, count
    };
    const Case cases[] = {
        {{0, 1, 2, -1, 2, 1, 3}, {{0, 3}, {4, 3}}},
        {{0, 1, 2, -1, -1, 3, 4, 5}, {{0, 3}, {5, 3}}},
        {{-1, -1}, {}},
        {{}, {}},
        {{4, 5, 6, 7, -1}, {{0, 4}}},
    };
    for (const Case& c : cases) {
        CDmeFaceSet* set = CreateTypedElement<CDmeFaceSet>("faces");
        set->EditFaces().CopyArray(c.faces.data(), int(c.faces.size()));
        std::vector<std::pair<int, int>> walked;
        // The cursor carries the position from one call to the next and must start at 0; first and
        // count are outputs of each successful call.
        int cursor = 0, first = 0, count = 0;
        while (set->NextPolygon(cursor, first, count)) walked.emplace_back(first, count);
        EXPECT_EQ(walked, c.polygons);
        EXPECT_EQ(set->GetPolygonCount(), int(c.polygons.size()));
    }
}

TEST_F(MeshTest, TheBindStateIsTheAttributeOrTheBaseStateNamedBind) {
    CDmeMesh* mesh = MakeMesh();
    CDmeVertexData* other = MakeState("default", {});
    CDmeVertexData* bind = MakeState("BIND", {});
    mesh->AddBaseState(other);
    mesh->AddBaseState(bind);
    // No bind state has been set yet, so the lookup falls back to the name, compared without case,
    // and finds "BIND" although it is second in the list. Once SetBindState has been called, that
    // choice wins over the name.
    EXPECT_EQ(mesh->GetBindBaseState(), bind);
    EXPECT_EQ(mesh->FindBaseState("Default"), other);
    EXPECT_EQ(mesh->FindBaseState("none"), nullptr);
    mesh->SetBindState(other);
    EXPECT_EQ(mesh->GetBindBaseState(), other);
    CDmeVertexData* made = CreateBindVertexData(DMFILEID_INVALID);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetName(), "bind");
}

// The name is split at underscores, empty parts are dropped, and the rest is sorted by bytes and
// joined again. "mouth_open_jaw" gives jaw, mouth, open. "Z_a" stays as it is because capitals
// sort before small letters, and "ab_a" turns round because a prefix sorts before the longer part.
TEST_F(MeshTest, CanonicalNames) {
    const std::pair<const char*, const char*> cases[] = {
        {"mouth_open_jaw", "jaw_mouth_open"}, {"B_A", "A_B"}, {"a__b", "a_b"}, {"Z_a", "Z_a"},
        {"name_", "name"},  {"plain", "plain"}, {"___", ""},  {"ab_a", "a_ab"},
    };
    for (const auto& [name, canonical] : cases) EXPECT_EQ(ComputeCanonicalDeltaStateName(name), canonical) << name;
    EXPECT_EQ(ComputeCanonicalDeltaStateName(nullptr), "");
}

TEST_F(MeshTest, DeltaLookupsByNameAndCanonicalName) {
    CDmeMesh* mesh = MeshWithDeltas({"A_B", "D", "a_B"});
    EXPECT_EQ(mesh->FindDeltaStateIndex("d"), 1);
    // Without the canonical flag the order of the parts counts, so "B_A" misses "A_B"; with it the
    // query becomes "A_B" and matches index 0.
    EXPECT_EQ(mesh->FindDeltaStateIndex("B_A", false), -1);
    EXPECT_EQ(mesh->FindDeltaStateIndex("B_A", true), 0);
    // Byte-wise, "B_a" is canonical and matches neither "A_B" nor "a_B"
    // exactly; the parts compared without case find the first.
    EXPECT_EQ(mesh->FindDeltaStateIndex("B_a", true), 0);
    EXPECT_EQ(mesh->FindDeltaStateIndex("C_A", true), -1);
    EXPECT_EQ(mesh->FindDeltaStateIndex(nullptr, true), -1);

    // No "A_B" stands ahead here, so the caseless comparison of parts is what reaches "a_B" at
    // index 1.
    CDmeMesh* only = MeshWithDeltas({"x", "a_B"});
    EXPECT_EQ(only->FindDeltaStateIndex("B_a", true), 1);
}

TEST_F(MeshTest, FindOrCreateDeltaState) {
    CDmeMesh* mesh = MeshWithDeltas({"A_E"});
    // "E_A" becomes "A_E", which exists, so that delta is returned and nothing is added. "G_F" has
    // no match and is created under its canonical name "F_G", while without the flag the name is
    // kept as given.
    EXPECT_EQ(mesh->FindOrCreateDeltaState("E_A", true), mesh->GetDeltaState(0));
    CDmeVertexDeltaData* made = mesh->FindOrCreateDeltaState("G_F", true);
    ASSERT_NE(made, nullptr);
    EXPECT_STREQ(made->GetName(), "F_G");
    CDmeVertexDeltaData* plain = mesh->FindOrCreateDeltaState("G_F2", false);
    EXPECT_STREQ(plain->GetName(), "G_F2");
    EXPECT_EQ(mesh->GetDeltaStateCount(), 3);
    // Creating a delta also has to extend both weight arrays, the plain and the lagged one, so
    // that an index is good in all three.
    EXPECT_EQ(mesh->DeltaStateWeights().Count(), 3);
    EXPECT_EQ(mesh->DeltaStateWeights(true).Count(), 3);
}

TEST_F(MeshTest, WeightPairsFollowTheDeltaStates) {
    CDmeMesh* mesh = MeshWithDeltas({"a", "b"});
    ASSERT_EQ(mesh->DeltaStateWeights().Count(), 2);
    ASSERT_EQ(mesh->DeltaStateWeights(true).Count(), 2);
    for (bool lagged : {false, true})
        for (int i = 0; i < 2; ++i) {
            EXPECT_EQ(mesh->DeltaStateWeights(lagged)[i].x, 0.0f);
            EXPECT_EQ(mesh->DeltaStateWeights(lagged)[i].y, 0.0f);
        }
    EXPECT_FALSE(mesh->HasActiveDeltaStates());
    // One nonzero component in the lagged array alone is enough for the mesh to count as active.
    mesh->DeltaStateWeights(true).Edit().Set(1, Vector2D(0, 0.5f));
    EXPECT_TRUE(mesh->HasActiveDeltaStates());
    // The delta is removed through the attribute, past the mesh's own methods, so two pairs remain
    // for one delta. An index beyond the pairs, such as 5, reads as zero.
    CDmArrayAttributeOp<DmElementHandle_t>(mesh->FindAttribute("deltaStates")).Remove(0);
    EXPECT_EQ(mesh->DeltaStateWeights().Count(), 2) << "weights never shrink";
    EXPECT_EQ(mesh->GetDeltaStateWeight(5).x, 0.0f);
}

TEST_F(MeshTest, AFileWithFewerPairsThanDeltasReadsThemAll) {
    CDmeMesh* mesh = MeshWithDeltas({"a", "b", "c"});
    mesh->DeltaStateWeights().Edit().Set(0, Vector2D(0.25f, 0.5f));
    // This leaves one plain pair and no lagged pair for three deltas. Reading must bring both
    // arrays up to three, keep the stored pair 0 and give the added ones zeros.
    mesh->DeltaStateWeights().Edit().RemoveMultiple(1, 2);
    mesh->DeltaStateWeights(true).Edit().RemoveMultiple(0, 3);
    ASSERT_EQ(mesh->DeltaStateWeights().Count(), 1);
    CDmeMesh* read = CastElement<CDmeMesh>(Read(Write("binary", mesh), "binary", "/tmp/meshtest/pairs.dmx"));
    ASSERT_NE(read, nullptr);
    EXPECT_EQ(read->DeltaStateWeights().Count(), 3);
    EXPECT_EQ(read->DeltaStateWeights(true).Count(), 3);
    EXPECT_EQ(read->GetDeltaStateWeight(0).y, 0.5f);
    EXPECT_EQ(read->GetDeltaStateWeight(2).x, 0.0f);
}

TEST_F(MeshTest, BoundsOfTheCurrentState) {
    CDmeMesh* mesh = MakeMesh();
    // The outputs start at 9 so that a call that returns without writing them fails the checks for
    // zero.
    Vector center(9, 9, 9), lo(9, 9, 9), hi(9, 9, 9);
    float radius = 9;
    mesh->GetBoundingSphere(center, radius);
    mesh->GetBoundingBox(lo, hi);
    EXPECT_EQ(radius, 0.0f);
    ExpectVectorNear(center, Vector(), 0.0f);
    ExpectVectorNear(hi, Vector(), 0.0f);

    mesh->SetCurrentState(MakeState("empty", {}));
    mesh->GetBoundingSphere(center, radius);
    EXPECT_EQ(radius, 0.0f);

    mesh->SetCurrentState(MakeState("current", {Vector(0, 0, 0), Vector(2, 0, 0)}));
    mesh->GetBoundingSphere(center, radius);
    ExpectVectorNear(center, Vector(1, 0, 0), 0.0f);
    EXPECT_EQ(radius, 1.0f);
    // The box is taken per component, so its corners need not be vertices: x runs over 1, -1, 0, y
    // over -2, 4, 0 and z over 3, 0, 5, which gives (-1, -2, 0) and (1, 4, 5).
    mesh->SetCurrentState(MakeState("box", {Vector(1, -2, 3), Vector(-1, 4, 0), Vector(0, 0, 5)}));
    mesh->GetBoundingBox(lo, hi);
    ExpectVectorNear(lo, Vector(-1, -2, 0), 0.0f);
    ExpectVectorNear(hi, Vector(1, 4, 5), 0.0f);
}

TEST_F(MeshTest, DestroyingAMeshTakesWhatOnlyItHolds) {
    CDmeMesh* mesh = MakeMesh();
    CDmeMesh* other = MakeMesh();
    CDmeVertexData* base = MakeState("bind", {});
    CDmeVertexData* current = MakeState("current", {});
    CDmeVertexDeltaData* delta = CreateTypedElement<CDmeVertexDeltaData>("d");
    CDmeFaceSet* own = CreateTypedElement<CDmeFaceSet>("own");
    CDmeFaceSet* shared = CreateTypedElement<CDmeFaceSet>("shared");
    mesh->AddBaseState(base);
    mesh->AddBaseState(base);  // listed twice, destroyed once
    mesh->SetCurrentState(current);
    mesh->AddDeltaState(delta);
    mesh->AddFaceSet(own);
    mesh->AddFaceSet(shared);
    other->AddFaceSet(shared);
    // Handles are taken before the destroy because a pointer to a destroyed element can no longer
    // be used, while a handle can still be looked up and gives null.
    const DmElementHandle_t handles[] = {base->GetHandle(), delta->GetHandle(), own->GetHandle(),
                                         current->GetHandle(), shared->GetHandle()};
    g_pDataModel->DestroyElement(mesh->GetHandle());
    EXPECT_EQ(g_pDataModel->GetElement(handles[0]), nullptr);
    EXPECT_EQ(g_pDataModel->GetElement(handles[1]), nullptr);
    EXPECT_EQ(g_pDataModel->GetElement(handles[2]), nullptr);
    EXPECT_NE(g_pDataModel->GetElement(handles[3]), nullptr) << "only the current state: not owned";
    EXPECT_NE(g_pDataModel->GetElement(handles[4]), nullptr) << "shared with another mesh";
    EXPECT_EQ(other->GetFaceSet(0), shared);
}

// Reading a file over the elements it was saved from replaces them one by
// one. The fixture (a model whose mesh shares its face set with a joint's
// attribute) orders its elements so that the file's face set takes its
// handle before the old mesh is replaced; that mesh must not destroy it.
TEST_F(MeshTest, ReadingOverTheSavedElementsKeepsTheOwnedOnes) {
    std::ifstream in(std::string(TQ_TEST_DATA_DIR) + "/elements/model_read_over.dmx", std::ios::binary);
    std::stringstream bytes;
    bytes << in.rdbuf();
    CDmElement* first = Read(bytes.str(), "binary", "/tmp/meshtest/a.dmx");
    ASSERT_NE(first, nullptr);
    // The bytes and the element count are recorded before the second read, because that read
    // replaces the elements that first leads to.
    const std::string saved = Write("binary", first);
    const int elements = g_pDataModel->NumElementsInFile(first->GetFileId());
    CDmElement* again = Read(saved, "binary", "/tmp/meshtest/b.dmx");
    ASSERT_NE(again, nullptr);
    EXPECT_TRUE(Write("binary", again) == saved) << "the second read lost or changed elements";
    EXPECT_EQ(g_pDataModel->NumElementsInFile(again->GetFileId()), elements);
}
