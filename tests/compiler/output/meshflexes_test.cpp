// Mesh flexes on the vertices of a model record: LOD 0 vertices by their
// source index, a vertex only a lower LOD adds by position and normal.
#include "compiler/output/meshflexes.h"
#include "compiler/output/records/sections.h"
#include "compiler/state/sourcehelpers.h"
#include "support/compilestate_fixture.h"

#include <cmath>

namespace {

// All vertices share one normal, so position alone decides which of them match. The material
// decides which mesh a vertex belongs to.
s_vertexinfo_t Vertex(const Vector& position, int material = 0) {
    s_vertexinfo_t v;
    v.position = position;
    v.normal = Vector(0, 0, 1);
    v.material = material;
    return v;
}

}  // namespace

class MeshFlexesTest : public CompileStateTest {};

TEST_F(MeshFlexesTest, LowerLodVerticesTakeTheDeltasOfTheirLodZeroTwin) {
    s_loadedsource_t& source = g_compileState.sources.Append();
    // Vertices 0 and 1 use material 0 and vertex 2 uses material 1, so the two moved vertices end
    // up in different meshes.
    source.vertices = {Vertex(Vector(0, 0, 0)), Vertex(Vector(1, 0, 0)), Vertex(Vector(2, 0, 0), 1)};
    s_sourceanim_t* smile = FindOrAddSourceAnimation(&source, "smile");
    smile->isVertexAnimation = true;
    smile->frameCount = 1;
    s_vertanim_t moved;
    moved.vertex = 1;
    moved.pos = Vector(0, 0, 0.5f);
    moved.side = 0.5f;
    s_vertanim_t other = moved;
    other.vertex = 2;
    other.pos = Vector(-0.25f, 0, 0);
    smile->vertexAnimations = {{moved, other}};
    s_model_t& model = g_model.Append();
    model.source = &source;
    s_flexkey_t& key = g_flexkey.Append();
    key.source = &source;
    std::snprintf(key.animationName, sizeof(key.animationName), "smile");
    key.imodel = 0;
    key.flexdesc = 4;
    key.target[1] = 1.0f;

    // LOD 0's three vertices, then one of LOD 1 at vertex 1's place, one at
    // a place no LOD 0 vertex has.
    std::vector<s_vertexinfo_t> vertices = source.vertices;
    // Place 3 repeats vertex 1's position and normal and must receive its delta. Place 4 matches
    // nothing and must stay out of the flex.
    vertices.push_back(Vertex(Vector(1, 0, 0)));
    vertices.push_back(Vertex(Vector(5, 0, 0)));
    ModelVertexLayout layout;
    layout.model = 0;
    layout.vertices = &vertices;
    // A flex numbers vertices within their mesh. Place 3 is third in mesh 0 and is written as 2;
    // place 2 is alone in mesh 1 and is written as 0.
    layout.meshes = {MeshVertexLayout{0, {0, 1, 3, 4}}, MeshVertexLayout{1, {2}}};

    const float scale = VertAnimFixedPointScale();
    // The largest delta, 0.5, maps to the top of the signed 16-bit range.
    EXPECT_FLOAT_EQ(scale, 0.5f / 32767.0f);
    ModelBuffer mdl(".mdl", 4096);
    int32_t meshes;
    // The mesh records must exist first, because WriteMeshFlexes fills in their flex count and
    // offset.
    mdl.AppendRecords<mstudiomesh_t>(2, &meshes);
    WriteMeshFlexes(mdl, layout, meshes, scale);

    const struct {
        std::vector<int> places;
        std::vector<float> deltas;  // per place: z, else x
    } expected[2] = {{{1, 2}, {0.5f, 0.5f}}, {{0}, {-0.25f}}};
    for (int k = 0; k < 2; ++k) {
        const int32_t meshAt = meshes + k * int32_t(sizeof(mstudiomesh_t));
        const mstudiomesh_t* mesh = mdl.As<mstudiomesh_t>(meshAt);
        ASSERT_EQ(mesh->numflexes, 1) << k;
        // Offsets are relative to the record that holds them: flexindex counts from the mesh,
        // vertindex from the flex.
        const int32_t flexAt = meshAt + mesh->flexindex;
        const mstudioflex_t* flex = mdl.As<mstudioflex_t>(flexAt);
        EXPECT_EQ(flex->flexdesc, 4);
        EXPECT_EQ(flex->flexpair, -1);
        ASSERT_EQ(flex->numverts, (int)expected[k].places.size()) << k;
        for (int i = 0; i < flex->numverts; ++i) {
            const mstudiovertanim_t* anim = mdl.As<mstudiovertanim_t>(flexAt + flex->vertindex + i * 16);
            EXPECT_EQ(anim->index, expected[k].places[(size_t)i]);
            EXPECT_EQ(anim->side, 128);
            const float value = (k == 0 ? anim->delta[2] : anim->delta[0]) * scale;
            // One step of tolerance is needed: -0.25 / scale is -16383.5, which falls between two
            // integers.
            EXPECT_NEAR(value, expected[k].deltas[(size_t)i], scale) << k << " " << i;
        }
    }
}
