/*
 * Holds the process-wide state that drawing code shares: the stacks of dags and models being
 * drawn, the skinning buffer and the draw materials. Walks push a dag on the way down and pop it
 * on the way up, and its world matrix is worked out only when something asks for the top one.
 * Materials are made on first request through the installed context and then reused. The reset
 * drops all of this and raises the generation, by which mesh caches notice that their entries are
 * stale. Nothing here locks, so callers must keep to one thread at a time.
 */
#include "elements/scene/draw/drawstate.h"

#include <algorithm>
#include <cstring>

#include "elements/scene/dag.h"
#include "elements/scene/model.h"
#include "elements/scene/transform.h"

RenderMatrix ToRenderMatrix(const matrix3x4_t& matrix) {
    RenderMatrix out;
    // Copies sizeof(out.m) bytes, so both matrices must share the same element type and row
    // layout.
    std::memcpy(out.m, matrix.m, sizeof(out.m));
    return out;
}

uint32_t ColorWord(const Color& color) {
    // Each channel is widened to unsigned before shifting, which keeps an alpha of 128 or more out
    // of the sign bit of an int. Opaque red (255, 0, 0, 255) gives 0xFFFF0000.
    return uint32_t(color.a) << 24 | uint32_t(color.r) << 16 | uint32_t(color.g) << 8 | uint32_t(color.b);
}

void SetRenderVertexPosition(RenderVertex& vertex, const Vector& position) {
    vertex.position[0] = position.x, vertex.position[1] = position.y, vertex.position[2] = position.z;
}

namespace {

struct MaterialRecipe {
    const char* name;
    const char* shader;
    int vertexColor, ignoreZ, decal;  // -1: key not set
};
// Indexed by the enum's value, so the rows must stay in the order of SharedDrawMaterial.
constexpr MaterialRecipe kRecipes[int(SharedDrawMaterial::Count)] = {
    {"__DmeMeshNormalMaterial", "wireframe", 1, -1, 1},
    {"__DmeMeshWireframeMaterial", "wireframe", 1, -1, -1},
    {"__DmeAttachment", "wireframe", 1, 0, -1},
    {"__DmeJoint", "wireframe", 1, 1, -1},
    {"__utilWireframe", "wireframe", 1, 0, -1},
    {"__utilWireframeIgnoreZ", "wireframe", 1, 1, -1},
    {"__utilVertexColor", "unlitgeneric", 1, 0, -1},
    {"__utilVertexColorIgnoreZ", "unlitgeneric", 1, 1, -1},
};

CTextureRef& SharedMaterialRef(SharedDrawMaterial which) {
    static CTextureRef s_refs[int(SharedDrawMaterial::Count)];
    return s_refs[int(which)];
}

unsigned& Generation() {
    static unsigned s_generation = 1;
    return s_generation;
}

// One level of the walk. world is meaningful only once computed is set, and computed entries
// always form an unbroken run from the bottom of the stack, because GetTopMatrix fills every gap
// up to the top. The pointers are borrowed for the time the entry is on the stack.
struct DagDrawEntry {
    const CDmeDag* dag;
    const CDmeTransform* transform;
    matrix3x4_t world;
    bool computed;
};
std::vector<DagDrawEntry>& DagEntries() {
    static std::vector<DagDrawEntry> s_entries;
    return s_entries;
}
std::vector<CDmeModel*>& Models() {
    static std::vector<CDmeModel*> s_models;
    return s_models;
}

}  // namespace

IMaterial* EnsureSharedDrawMaterial(SharedDrawMaterial which) {
    if (which >= SharedDrawMaterial::Count) return nullptr;
    CTextureRef& ref = SharedMaterialRef(which);
    if (ref.Get()) return ref.Get();
    IMatRenderContext* context = GetInstalledRenderContext();
    if (!context) return nullptr;
    const MaterialRecipe& recipe = kRecipes[int(which)];
    RenderMaterialKeys keys;
    keys.shader = recipe.shader;
    if (recipe.vertexColor >= 0) keys.ints.emplace_back("$vertexcolor", recipe.vertexColor);
    if (recipe.ignoreZ >= 0) keys.ints.emplace_back("$ignorez", recipe.ignoreZ);
    if (recipe.decal >= 0) keys.ints.emplace_back("$decal", recipe.decal);
    IMaterial* made = context->CreateMaterial(recipe.name, keys);
    if (!made) return nullptr;
    // Assigned before the release below, so that the shared reference already holds the material
    // when the creation reference goes.
    ref.Assign(made);
    made->Release();  // the creation reference
    return ref.Get();
}

void InitDebugRenderMaterials() {
    for (SharedDrawMaterial which : {SharedDrawMaterial::UtilWireframe, SharedDrawMaterial::UtilWireframeIgnoreZ,
                                     SharedDrawMaterial::UtilVertexColor, SharedDrawMaterial::UtilVertexColorIgnoreZ})
        EnsureSharedDrawMaterial(which);
}

unsigned DrawGeneration() { return Generation(); }

void SceneElements_ResetDraw() {
    for (int i = 0; i < int(SharedDrawMaterial::Count); ++i) SharedMaterialRef(SharedDrawMaterial(i)).Assign(nullptr);
    ++Generation();
    // Swapping with an empty vector gives the memory back, which clear() would not. It also
    // invalidates pointers into the skinning buffer, so the reset must not run in the middle of a
    // draw.
    std::vector<DagDrawEntry>().swap(DagEntries());
    std::vector<CDmeModel*>().swap(Models());
    std::vector<matrix3x4_t>().swap(SkinningMatrices());
}

namespace DagDrawStack {

bool Push(const CDmeDag* dag, const CDmeTransform* transform) {
    std::vector<DagDrawEntry>& entries = DagEntries();
    if (int(entries.size()) >= kMaxDagWalkDepth) return false;
    // Only the current path is searched, so a dag reached through two different parents is still
    // drawn under each.
    for (const DagDrawEntry& entry : entries)
        if (entry.dag == dag) return false;
    matrix3x4_t identity;
    Mat34_SetIdentity(identity);
    entries.push_back({dag, transform, identity, false});
    return true;
}

void Pop() {
    if (!DagEntries().empty()) DagEntries().pop_back();
}

int Count() { return int(DagEntries().size()); }

// Brings the top entry's world matrix up to date and returns it by value. With local shifts of x =
// 1, 2 and 3, a call at depth two stores 1 and 3; a later call at depth three computes just the
// new entry, 3 + 3 = 6.
matrix3x4_t GetTopMatrix() {
    std::vector<DagDrawEntry>& entries = DagEntries();
    matrix3x4_t result;
    Mat34_SetIdentity(result);
    if (entries.empty()) return result;
    if (entries.back().computed) return entries.back().world;
    // Walks down to the lowest entry not yet computed; everything under it can be reused.
    size_t first = entries.size() - 1;
    while (first > 0 && !entries[first - 1].computed) --first;
    for (size_t i = first; i < entries.size(); ++i) {
        matrix3x4_t below;
        if (i == 0)
            Mat34_SetIdentity(below);
        else
            below = entries[i - 1].world;
        if (entries[i].transform) {
            matrix3x4_t local;
            entries[i].transform->GetMatrix(local);
            Mat34_Concat(below, local, entries[i].world);
        } else {
            // A dag without a transform takes over its parent's matrix, or identity at the bottom.
            entries[i].world = below;
        }
        entries[i].computed = true;
    }
    return entries.back().world;
}

}  // namespace DagDrawStack

namespace ModelDrawStack {
// Takes duplicates without a check: a model that contains itself is stopped by DagDrawStack::Push,
// after which its entry here is popped again.
void Push(CDmeModel* model) { Models().push_back(model); }
void Pop() {
    if (!Models().empty()) Models().pop_back();
}
CDmeModel* Top() { return Models().empty() ? nullptr : Models().back(); }
}  // namespace ModelDrawStack

// A single buffer serves every model, so matrices must be used before the next model or mesh
// prepares its own.
std::vector<matrix3x4_t>& SkinningMatrices() {
    static std::vector<matrix3x4_t> s_matrices;
    return s_matrices;
}
