// Drawing meshes: static and dynamic paths, wireframe, normals, delta sums
// and highlights.
#include "drawtestutil.h"
#include "elements/scene/draw/dynamicmeshbuilder.h"

// Draws tiny meshes and compares the recorded calls with values worked out by hand. A plain mesh
// goes through a cached static mesh, while wireframes, normals, deltas and highlights come out as
// dynamic draws. Tests start from the quad, add fields to its base state or to a delta state, set
// weights or draw settings, and then read back vertices, colours and batches. The last test drives
// the dynamic builder alone, with a recorder of its own and no fixture.
class MeshDrawTest : public DrawTest {
protected:
    // A unit quad in z = 0 with normals (0, 0, 1).
    CDmeMesh* Quad() {
        CDmeMesh* mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {1, 1, 0}, {0, 1, 0}}, {0, 1, 2, 3, -1});
        // One normal value serves the four vertices: the last list gives, for each vertex, the
        // index of its value.
        AddTestField(bind, FIELD_NORMAL, AT_VECTOR3, std::vector<Vector>{{0, 0, 1}}, {0, 0, 0, 0});
        return mesh;
    }
    // Entry k of the offsets is added to the base position that entry k of the indices names, so
    // {{1, 0, 0}} with {1} moves position 1 alone.
    CDmeVertexDeltaData* Delta(CDmeMesh* mesh, const char* name, const std::vector<Vector>& offsets,
                               const std::vector<int>& indices) {
        CDmeVertexDeltaData* delta = mesh->FindOrCreateDeltaState(name);
        AddTestField(delta, FIELD_POSITION, AT_VECTOR3, offsets, indices);
        return delta;
    }
    // The positions of the single dynamic triangle draw.
    std::vector<Vector> DrawnPositions(CDmeMesh* mesh, CDmeDrawSettings* settings = nullptr) {
        // Earlier calls would otherwise be mixed into the result. Line draws, such as normals, are
        // filtered out below.
        context.Clear();
        mesh->Draw(Identity(), settings);
        std::vector<Vector> out;
        for (const RecordedRenderCall* draw : Draws())
            if (draw->value == RENDER_TRIANGLES)
                for (const RenderVertex& v : draw->vertices) out.push_back(PositionOf(v));
        return out;
    }
};

TEST_F(MeshDrawTest, AStaticMeshIsBuiltOnceAndDrawnAtTheWorldMatrix) {
    CDmeMesh* mesh = Quad();
    CDmeDag* dag = Dag("dag", Vector(0, 0, 4), mesh);
    dag->DrawHierarchy();
    dag->DrawHierarchy();
    const auto built = context.CallsOf(RenderCall::CreateStaticMesh);
    ASSERT_EQ(built.size(), 1u);
    EXPECT_EQ(uint32_t(built[0]->value), kElementMeshVertexFormat);
    EXPECT_EQ(built[0]->materialName, "dmemesh");
    const auto draws = context.CallsOf(RenderCall::DrawStaticMesh);
    ASSERT_EQ(draws.size(), 2u);
    // The quad is cut as a fan around its first corner: 0, 1, 2 and then 0, 2, 3.
    EXPECT_EQ(draws[0]->indices, (std::vector<int>{0, 1, 2, 0, 2, 3}));
    EXPECT_NEAR(draws[0]->matrix.m[2][3], 4.0f, 1e-6f);
    // No joints: the whole weight on slot 0.
    EXPECT_EQ(draws[0]->vertices[0].boneWeights[0], 1.0f);

    // A reset drops the cached mesh; the next draw builds it again.
    SceneElements_ResetDraw();
    dag->DrawHierarchy();
    EXPECT_EQ(context.CallsOf(RenderCall::CreateStaticMesh).size(), 2u);
    // Two meshes were created but one is alive, so the reset also destroyed the first one in the
    // context.
    EXPECT_EQ(context.LiveStaticMeshCount(), 1);
}

TEST_F(MeshDrawTest, AWireframeQuadIsFourLines) {
    CDmeMesh* mesh = Quad();
    CDmeDrawSettings* settings = Settings();
    settings->SetDrawType(2);
    // Alpha is 0 here, yet the colour expected below has 0xFF on top: the wireframe is drawn
    // opaque. 10, 20, 30 become 0A, 14, 1E.
    settings->SetColor(Color(10, 20, 30, 0));
    mesh->Draw(Identity(), settings);
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->materialName, "__DmeMeshWireframeMaterial");
    ASSERT_EQ(draws[0]->vertices.size(), 8u);
    // Each edge has its own two end points, 4 * 2 = 8 vertices. The last pair closes the outline
    // from corner 3 back to corner 0.
    ExpectVectorNear(PositionOf(draws[0]->vertices[6]), Vector(0, 1, 0));
    ExpectVectorNear(PositionOf(draws[0]->vertices[7]), Vector(0, 0, 0));
    EXPECT_EQ(draws[0]->vertices[0].color, 0xFF0A141Eu);
}

TEST_F(MeshDrawTest, NormalsAreQuarterLengthBlueLinesInBatches) {
    CDmeMesh* mesh = Quad();
    CDmeDrawSettings* settings = Settings();
    settings->SetNormals(true);
    // The drawn line still ends at z = 0.25, so this value does not change the length.
    settings->SetValueFloat("normalLength", 7.0f);
    mesh->Draw(Identity(), settings);
    std::vector<const RecordedRenderCall*> lines;
    for (const RecordedRenderCall* draw : Draws())
        if (draw->value == RENDER_LINES) lines.push_back(draw);
    ASSERT_EQ(lines.size(), 1u);
    EXPECT_EQ(lines[0]->materialName, "__DmeMeshNormalMaterial");
    ExpectVectorNear(PositionOf(lines[0]->vertices[0]), Vector(0, 0, 0));
    ExpectVectorNear(PositionOf(lines[0]->vertices[1]), Vector(0, 0, 0.25f));
    EXPECT_EQ(lines[0]->vertices[1].color, 0xFF0000FFu);

    // Ten normals with room for 8 vertices per batch: 4 + 4 + 2 lines.
    std::vector<Vector> positions(10, Vector(0, 0, 0));
    // The triangle uses three of the ten vertices, but ten lines are expected: normals are drawn
    // per vertex, not per face corner.
    CDmeMesh* many = Mesh(positions, {0, 1, 2, -1});
    AddTestField(bind, FIELD_NORMAL, AT_VECTOR3, std::vector<Vector>{{0, 0, 1}}, std::vector<int>(10, 0));
    context.SetLimits(8, 8);
    context.Clear();
    many->Draw(Identity(), settings);
    std::vector<size_t> batches;
    for (const RecordedRenderCall* draw : Draws())
        if (draw->value == RENDER_LINES) batches.push_back(draw->vertices.size());
    EXPECT_EQ(batches, (std::vector<size_t>{8, 8, 4}));
}

TEST_F(MeshDrawTest, DeltaWeightsMoveOnlyWhenPositive) {
    struct Case {
        Vector2D weight;
        bool balance;
        float moved;  // x of position 1 after the delta (1, 0, 0)
    };
    const Case cases[] = {
        {{0.5f, 0.0f}, false, 1.5f},
        {{0.0f, 1.0f}, false, 1.0f},   // y is only read with a balance field
        {{-0.5f, 0.0f}, false, 1.0f},  // a negative weight adds nothing
        {{0.0f, 1.0f}, true, 1.5f},    // balance 0.5: halfway from x to y
    };
    for (const Case& c : cases) {
        CDmeMesh* mesh = Quad();
        if (c.balance) AddTestField(bind, FIELD_BALANCE, AT_FLOAT, std::vector<float>{0.5f}, {0, 0, 0, 0});
        Delta(mesh, "push", {{1, 0, 0}}, {1});
        mesh->DeltaStateWeights().Edit().Set(0, c.weight);
        // Even the cases that move nothing must give four dynamic vertices: having a delta state
        // is enough to keep this mesh off the static path.
        const std::vector<Vector> drawn = DrawnPositions(mesh);
        ASSERT_EQ(drawn.size(), 4u);
        // Position 1 starts at x = 1. With balance 0.5 and weight (0, 1) the effective weight is 0
        // + 0.5 * (1 - 0) = 0.5, which gives 1.5.
        EXPECT_NEAR(drawn[1].x, c.moved, 1e-6f) << c.weight.x << "," << c.weight.y << " " << c.balance;
    }
}

TEST_F(MeshDrawTest, DeltaSumsAreSizedPerFieldAndSkipBadIndices) {
    // Three vertices share one texture coordinate; a delta offsets it, and
    // another entry names a value that does not exist.
    CDmeMesh* mesh = Mesh({{0, 0, 0}, {1, 0, 0}, {0, 1, 0}}, {0, 1, 2});
    AddTestField(bind, FIELD_TEXCOORD, AT_VECTOR2, std::vector<Vector2D>{{0.5f, 0.5f}}, {0, 0, 0});
    // Index 1000 is past the three positions, and index 7 below is past the single texture
    // coordinate. Both entries must be dropped without touching the others.
    CDmeVertexDeltaData* delta = Delta(mesh, "slide", {{0, 0, 1}, {9, 9, 9}}, {2, 1000});
    AddTestField(delta, FIELD_TEXCOORD, AT_VECTOR2, std::vector<Vector2D>{{0.25f, 0.0f}, {1, 1}}, {0, 7});
    mesh->DeltaStateWeights().Edit().Set(0, Vector2D(1, 0));
    MeshDeltaSums sums;
    mesh->ComputeDeltaSums(sums);
    // Sums have one entry per value of the base field, not per vertex: one for the shared texture
    // coordinate, three for the positions.
    ASSERT_EQ(sums.texcoord.size(), 1u);
    EXPECT_NEAR(sums.texcoord[0].x, 0.25f, 1e-6f);
    ASSERT_EQ(sums.position.size(), 3u);
    ExpectVectorNear(sums.position[2], Vector(0, 0, 1));
    context.Clear();
    mesh->Draw(Identity(), nullptr);
    ASSERT_EQ(Draws().size(), 1u);
    // Vertex 1 uses the shared value 0, so it gets 0.5 + 0.25 = 0.75.
    EXPECT_NEAR(Draws()[0]->vertices[1].texcoord[0], 0.75f, 1e-6f);
}

TEST_F(MeshDrawTest, HighlightColoursRunFromWhiteToTheHighlight) {
    CDmeMesh* mesh = Quad();
    CDmeVertexDeltaData* delta = Delta(mesh, "big", {{2, 0, 0}, {1, 0, 0}}, {1, 2});
    // No weight is set in this test: the colours follow the size of the offsets, not how far the
    // delta is applied.
    delta->SetRenderVerts(true);
    const std::vector<uint32_t> colors = mesh->ComputeDeltaHighlightColors(Color(255, 20, 147, 255));
    ASSERT_EQ(colors.size(), 4u);
    EXPECT_EQ(colors[0], 0xFFFFFFFFu);
    EXPECT_EQ(colors[1], 0xFFFF1493u);
    // The longest offset, 2, gets the full highlight. Length 1 is half of it, so green is 255 -
    // 235 / 2 = 137.5, cut to 137, and blue is 255 - 108 / 2 = 201.
    EXPECT_EQ(colors[2], ColorWord(255, 137, 201));
    CDmeDrawSettings* settings = Settings();
    settings->SetHighlightDeltas(true);
    context.Clear();
    mesh->Draw(Identity(), settings);
    ASSERT_EQ(Draws().size(), 1u);
    // The settings were given no highlight colour, so their default must be the same (255, 20,
    // 147) as passed above.
    EXPECT_EQ(Draws()[0]->vertices[1].color, 0xFFFF1493u);
    EXPECT_EQ(Draws()[0]->vertices[3].color, 0xFFFFFFFFu);
}

TEST_F(MeshDrawTest, NoContextOrNoStudioRenderingDrawsNothing) {
    CDmeMesh* mesh = Quad();
    context.SetStudioRendering(false);
    mesh->Draw(Identity(), nullptr);
    EXPECT_TRUE(context.Calls().empty());
    context.SetStudioRendering(true);
    // Studio rendering is on again, so only the missing context can stop this draw. The recorder
    // itself lives on in the fixture and can still be asked for its calls.
    scope.reset();
    mesh->Draw(Identity(), nullptr);
    EXPECT_TRUE(context.Calls().empty());
}

TEST(DynamicMeshBuilderTest, IndexCountsNeverGoNegativeAndQuadsAreWhole) {
    struct Case {
        int primitive, vertices, indices;
    };
    // Three strip vertices make 2 segments, so 4 indices; a loop adds the closing one, so 6. Five
    // polygon vertices make 3 triangles, so 9. Six quad vertices hold one whole quad, cut into 2
    // triangles, so 6, and the two left over are ignored.
    const Case cases[] = {
        {RENDER_LINE_STRIP, 0, 0}, {RENDER_LINE_STRIP, 3, 4}, {RENDER_LINE_LOOP, 1, 0},
        {RENDER_LINE_LOOP, 3, 6},  {RENDER_POLYGON, 1, 0},    {RENDER_POLYGON, 5, 9},
        {RENDER_QUADS, 6, 6},      {RENDER_QUADS, 3, 0},      {RENDER_NO_INDICES, 5, 0},
        {RENDER_TRIANGLES, 6, 6},  {RENDER_POINTS, 4, 0},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(PrimitiveIndexCount(c.primitive, c.vertices), c.indices) << c.primitive << " " << c.vertices;
        CRecordingRenderContext recorder;
        DynamicMeshBuilder builder(&recorder, c.primitive);
        for (int i = 0; i < c.vertices; ++i) builder.AddVertex();
        builder.End();
        // With no vertices, nothing is asked about a draw. From one vertex on, a draw must be
        // recorded even when its index count is 0.
        if (c.vertices == 0) continue;
        const auto draws = recorder.CallsOf(RenderCall::DrawDynamic);
        ASSERT_EQ(draws.size(), 1u);
        EXPECT_EQ(int(draws[0]->indices.size()), c.indices) << c.primitive << " " << c.vertices;
        for (int index : draws[0]->indices) EXPECT_LT(index, c.vertices);
    }
}
