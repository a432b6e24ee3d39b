// Strip groups are built in passes per mesh (hardware before software,
// flexed before unflexed); hardware strips grow greedily over face
// adjacency while the strip's bone state has room, then their index lists
// are reordered for the post-transform cache by the stripifier.
#include "compiler/output/optimize.h"

#include "compiler/output/narrow.h"
#include "compiler/output/records/optimisedmesh.h"
#include "compiler/output/records/vertexfile.h"
#include "compiler/state/mdlerror.h"
#include "compiler/state/parallel.h"
#include "platform/base/logging.h"
#include "platform/stripifier/stripifier.h"

#include <algorithm>
#include <cstring>
#include <functional>
#include <mutex>

using namespace OptimisedMesh;

const VtxVariant kVtxVariantSW = {".sw.vtx", ".sw.glview", 512, 512, 9, 3, true, false};
const VtxVariant kVtxVariantDX80 = {".dx80.vtx", ".dx80.glview", 24, 16, 9, 3, false, false};
const VtxVariant kVtxVariantDX90 = {".dx90.vtx", ".dx90.glview", 24, 53, 9, 3, false, true};

namespace {

template <class Weights>
void TidyWeights(Weights* w) {
    const int n = std::min<int>(w->numbones, MAX_NUM_BONES_PER_VERT);
    for (int i = n; i < MAX_NUM_BONES_PER_VERT; ++i) w->weight[i] = 0.0f;
    for (int i = 0; i < n; ++i) {
        for (int j = i + 1; j < n; ++j) {
            if (w->weight[j] != 0.0f && w->weight[i] != 0.0f && w->bone[i] == w->bone[j]) {
                w->weight[i] += w->weight[j];
                w->weight[j] = 0.0f;
            }
        }
    }
    // Bubble the zero weights to the end, keeping the others in order.
    for (int pass = 0; pass < MAX_NUM_BONES_PER_VERT; ++pass) {
        for (int i = 0; i + 1 < MAX_NUM_BONES_PER_VERT; ++i) {
            if (w->weight[i] == 0.0f && w->weight[i + 1] != 0.0f) {
                std::swap(w->weight[i], w->weight[i + 1]);
                std::swap(w->bone[i], w->bone[i + 1]);
            }
        }
    }
    int count = 0;
    for (int i = 0; i < MAX_NUM_BONES_PER_VERT; ++i) count += w->weight[i] != 0.0f;
    w->numbones = static_cast<uint8_t>(count);
}

}  // namespace

void TidyVertexBoneWeights(mstudioboneweight_t* weights) { TidyWeights(weights); }
void TidyVertexBoneWeights(VtxVertex* vertex) { TidyWeights(vertex); }

int32_t VtxBoneState::SlotOf(int32_t bone) const {
    if (bone >= 0 && bone < 256) return int32_t(m_slot[bone]) - 1;
    for (size_t i = 0; i < bones.size(); ++i)
        if (bones[i] == bone) return static_cast<int32_t>(i);
    return -1;
}

int32_t VtxBoneState::Add(int32_t bone) {
    const int32_t held = SlotOf(bone);
    if (held >= 0) return held;
    bones.push_back(bone);
    const int32_t slot = int32_t(bones.size()) - 1;
    if (bone >= 0 && bone < 256) m_slot[bone] = int16_t(slot + 1);
    return slot;
}

int32_t GetNthBoneGlobalID(const VtxBoneState& state, int32_t i) {
    if (i < 0 || static_cast<size_t>(i) >= state.bones.size()) {
        Msg("GetNthBoneGlobalID() Failure\n");
        return -1;
    }
    return state.bones[i];
}

namespace {

// A corner as the optimiser sees it: which .vvd weights it keeps and on
// which model bones, before hardware slots are assigned. Kept small, as the
// primitives that hold them: strips visit primitives out of order, so the
// record's size is what their walks cost in cache misses. A mesh addresses
// at most 65,536 vertices and a weight names a bone in a byte.
struct Corner {
    uint16_t meshVertex = 0;
    uint8_t numBones = 0;
    uint8_t weightIndex[3] = {0, 1, 2};
    uint8_t bone[3] = {255, 255, 255};
    // The weights it keeps sum to well off 1: read from the vertex while it
    // is at hand, reported when the corner becomes a strip vertex.
    bool weightsOff = false;
};

struct Primitive {
    int32_t face = 0;  // index into the LOD mesh's faces
    uint8_t cornerCount = 3;
    uint8_t boneCount = 0;  // distinct bones
    Corner corner[4];
    uint8_t bones[12] = {};
};
static_assert(sizeof(Primitive) <= 60, "primitives are walked out of order: keep the record small");

struct BuiltStrip {
    uint8_t flags = STRIP_IS_TRILIST;
    int32_t indexOffset = 0, numIndices = 0;
    int32_t vertOffset = 0, numVerts = 0;
    int32_t topologyOffset = 0, numTopology = 0;
    int32_t numBones = 0;
    std::vector<BoneStateChangeHeader_t> changes;
};

struct BuiltGroup {
    uint8_t flags = 0;
    std::vector<Vertex_t> verts;
    std::vector<uint16_t> indices;
    std::vector<uint16_t> topology;
    std::vector<BuiltStrip> strips;
};

struct BuiltMesh {
    uint8_t flags = 0;
    std::vector<BuiltGroup> groups;
};

struct BuiltLod {
    float switchPoint = 0.0f;
    std::vector<BuiltMesh> meshes;
};

using BuiltModel = std::vector<BuiltLod>;

// Vertices of one group keyed by mesh vertex. A flat table is enough: the
// key is a mesh vertex index below 65,536.
class CornerTable {
public:
    void Reset() {
        for (int32_t v : m_used) m_slot[v] = -1;
        m_used.clear();
    }
    int32_t Find(int32_t meshVertex) const {
        return meshVertex < int32_t(m_slot.size()) ? m_slot[meshVertex] : -1;
    }
    void Set(int32_t meshVertex, int32_t groupVertex) {
        if (meshVertex >= int32_t(m_slot.size())) m_slot.resize(meshVertex + 1, -1);
        m_slot[meshVertex] = groupVertex;
        m_used.push_back(meshVertex);
    }

private:
    std::vector<int32_t> m_slot;
    std::vector<int32_t> m_used;
};

struct MeshContext {
    const VtxModelInput& input;
    const VtxVariant& variant;
    const VtxMesh& mesh;
    const std::vector<VtxFace>& faces;
    bool quad;
    bool flexOn;
};

bool FaceIsFlexed(const MeshContext& m, const VtxFace& f) {
    if (!m.flexOn || m.mesh.flexed.empty()) return false;
    const int32_t corners[4] = {f.a, f.b, f.c, f.d};
    for (int32_t c : corners)
        if (c >= 0 && c < int32_t(m.mesh.flexed.size()) && m.mesh.flexed[c]) return true;
    return false;
}

// Drops the lightest bones of a corner until it has at most `limit`; the
// last slot freed keeps weight index 0. Stops at a weight of 1 or more.
void TrimBones(const VtxVertex& w, int32_t limit, Corner* c) {
    while (c->numBones > limit) {
        int lightest = 0;
        for (int s = 1; s < c->numBones; ++s)
            if (w.weight[c->weightIndex[s]] < w.weight[c->weightIndex[lightest]]) lightest = s;
        if (w.weight[c->weightIndex[lightest]] >= 1.0f) break;
        const int last = c->numBones - 1;
        c->weightIndex[lightest] = c->weightIndex[last];
        c->bone[lightest] = c->bone[last];
        c->weightIndex[last] = 0;
        c->bone[last] = 255;
        --c->numBones;
    }
}

// Builds the corners of a face for one pass; false when the face does not
// fit the pass's limits.
bool TakeFace(const MeshContext& m, int32_t faceIndex, bool hardware, bool flexedPass, int32_t perVert,
              int32_t perFace, Primitive* p, bool reportBoneless = true) {
    const VtxFace& f = m.faces[faceIndex];
    p->face = faceIndex;
    p->cornerCount = m.quad ? 4 : 3;
    const int32_t corners[4] = {f.a, f.b, f.c, f.d < 0 ? f.c : f.d};
    p->boneCount = 0;
    for (int k = 0; k < p->cornerCount; ++k) {
        const int32_t v = corners[k];
        if (v < 0 || v >= m.mesh.vertexCount)
            MdlError("face %d uses vertex %d outside its mesh of %d vertices\n", faceIndex, v, m.mesh.vertexCount);
        const VtxVertex& w = m.input.vertices[size_t(m.mesh.vertexOffset + v)];
        Corner& c = p->corner[k];
        c = Corner{};
        c.meshVertex = uint16_t(v);
        c.numBones = w.numbones;
        if (c.numBones > MAX_NUM_BONES_PER_VERT)
            MdlError("too many bones/vert (%d) : MAX_NUM_BONES_PER_VERT needs to be upped\n", c.numBones);
        for (int s = 0; s < c.numBones; ++s) c.bone[s] = w.bone[s];
        if (hardware && (m.variant.isDX90 || !flexedPass)) TrimBones(w, perVert, &c);
        if (hardware && c.numBones > perVert) return false;
        float sum = 0.0f;
        for (int s = 0; s < c.numBones; ++s) sum += w.weight[c.weightIndex[s]];
        c.weightsOff = sum < 0.95f || sum > 1.05f;
        for (int s = 0; s < c.numBones; ++s) {
            bool known = false;
            for (int b = 0; b < p->boneCount; ++b) known |= p->bones[b] == c.bone[s];
            if (!known) p->bones[p->boneCount++] = c.bone[s];
        }
    }
    if (hardware && p->boneCount > perFace) return false;
    if (!m.input.boneFree && reportBoneless) {
        for (int k = 0; k < p->cornerCount; ++k)
            if (p->corner[k].numBones < 1)
                Msg("too few bones/vert (%d) : it has no bones!\n", p->corner[k].numBones);
    }
    return true;
}

// Face adjacency over shared edges: neighbour[f * 4 + e] is the first other
// face of the list sharing edge e of face f, or -1.
std::vector<int32_t> BuildAdjacency(const std::vector<Primitive>& prims) {
    struct EdgeUse {
        int64_t key;
        int32_t prim, edge;
    };
    std::vector<EdgeUse> uses;
    uses.reserve(prims.size() * 4);
    for (size_t i = 0; i < prims.size(); ++i) {
        const Primitive& p = prims[i];
        for (int e = 0; e < p.cornerCount; ++e) {
            int32_t u = p.corner[e].meshVertex, v = p.corner[(e + 1) % p.cornerCount].meshVertex;
            if (u == v) continue;
            if (u > v) std::swap(u, v);
            uses.push_back({int64_t(u) << 32 | uint32_t(v), int32_t(i), e});
        }
    }
    // Ordered by (edge key, primitive, edge): the uses come in primitive
    // and edge order, so a stable counting sort by the lower vertex, then a
    // stable sort by the upper vertex within each (short) run, gives that
    // order without a comparison sort of every use.
    int32_t lowest = uses.empty() ? 0 : int32_t(uses[0].key >> 32), highest = lowest;
    for (const EdgeUse& use : uses) {
        lowest = std::min(lowest, int32_t(use.key >> 32));
        highest = std::max(highest, int32_t(use.key >> 32));
    }
    const auto byUse = [](const EdgeUse& x, const EdgeUse& y) {
        if (x.key != y.key) return x.key < y.key;
        if (x.prim != y.prim) return x.prim < y.prim;
        return x.edge < y.edge;
    };
    if (!uses.empty() && int64_t(highest) - lowest > int64_t(4 * uses.size()) + 65536) {
        std::sort(uses.begin(), uses.end(), byUse);  // vertex numbers too spread for counting
    } else if (!uses.empty()) {
        std::vector<uint32_t> start(size_t(int64_t(highest) - lowest) + 2, 0);
        for (const EdgeUse& use : uses) ++start[size_t(int32_t(use.key >> 32) - lowest) + 1];
        for (size_t i = 1; i < start.size(); ++i) start[i] += start[i - 1];
        std::vector<EdgeUse> sorted(uses.size());
        for (const EdgeUse& use : uses) sorted[start[size_t(int32_t(use.key >> 32) - lowest)]++] = use;
        for (size_t run = 0; run < sorted.size();) {
            size_t end = run;
            while (end < sorted.size() && (sorted[end].key >> 32) == (sorted[run].key >> 32)) ++end;
            if (end - run > 32) {  // a vertex of many edges
                std::sort(sorted.begin() + std::ptrdiff_t(run), sorted.begin() + std::ptrdiff_t(end), byUse);
                run = end;
                continue;
            }
            for (size_t i = run + 1; i < end; ++i) {  // insertion sort: stable, and runs are short
                const EdgeUse use = sorted[i];
                size_t j = i;
                for (; j > run && sorted[j - 1].key > use.key; --j) sorted[j] = sorted[j - 1];
                sorted[j] = use;
            }
            run = end;
        }
        uses.swap(sorted);
    }
    std::vector<int32_t> neighbour(prims.size() * 4, -1);
    for (size_t run = 0; run < uses.size();) {
        size_t end = run;
        while (end < uses.size() && uses[end].key == uses[run].key) ++end;
        for (size_t i = run; i < end; ++i) {
            for (size_t j = run; j < end; ++j) {
                if (uses[j].prim != uses[i].prim) {
                    neighbour[uses[i].prim * 4 + uses[i].edge] = uses[j].prim;
                    break;
                }
            }
        }
        run = end;
    }
    return neighbour;
}

// Appends a corner to the group (shared through the table) and returns its
// group index; a new vertex whose weights are off joins `weightsOff`.
int32_t AddCorner(const Corner& c, bool hardware, const VtxBoneState* state, CornerTable* table, BuiltGroup* g,
                  std::vector<int32_t>* weightsOff) {
    const int32_t found = table->Find(c.meshVertex);
    if (found >= 0) return found;
    Vertex_t v;
    std::memset(&v, 0, sizeof v);
    for (int s = 0; s < 3; ++s) v.boneWeightIndex[s] = c.weightIndex[s];
    v.numBones = NarrowToByte(c.numBones);
    v.origMeshVertID = NarrowToUShort(c.meshVertex);
    for (int s = 0; s < 3; ++s) {
        if (s < c.numBones)
            v.boneID[s] = hardware ? NarrowToByte(state->SlotOf(c.bone[s])) : NarrowToByte(c.bone[s]);
        else
            v.boneID[s] = hardware ? 0 : 255;
    }
    const int32_t index = int32_t(g->verts.size());
    NarrowToUShort(index);
    g->verts.push_back(v);
    table->Set(c.meshVertex, index);
    if (c.weightsOff) weightsOff->push_back(index);
    return index;
}

// The strip's new vertices in order; `weightsOff` lists, ascending, those
// whose corners found their weights off.
void CheckStripVertexWeights(const MeshContext& m, const BuiltGroup& g, size_t firstVertex,
                             const std::vector<int32_t>& weightsOff) {
    if (m.input.boneFree) return;
    size_t nextOff = 0;
    for (size_t i = firstVertex; i < g.verts.size(); ++i) {
        const Vertex_t& v = g.verts[i];
        if (v.numBones > MAX_NUM_BONES_PER_VERT) {
            Msg("Error: vertex weight exceeds %i bones on one vertex!\n", MAX_NUM_BONES_PER_VERT);
            continue;
        }
        while (nextOff < weightsOff.size() && size_t(weightsOff[nextOff]) < i) ++nextOff;
        if (nextOff == weightsOff.size() || size_t(weightsOff[nextOff]) != i) continue;
        const VtxVertex& w = m.input.vertices[size_t(m.mesh.vertexOffset + v.origMeshVertID)];
        float sum = 0.0f;
        for (int s = 0; s < v.numBones; ++s) sum += w.weight[v.boneWeightIndex[s]];
        if (sum < 0.95f || sum > 1.05f)
            Msg("Error: vertex is weighted at %f (that's beyond normalized range)\n", double(sum));
    }
}

// Closes a strip over the given primitives: maps their corners to group
// vertices, reorders the list for the cache where allowed, and records the
// bone-state changes of a hardware strip.
void CloseStrip(const MeshContext& m, const std::vector<Primitive>& prims, const std::vector<int32_t>& order,
                bool hardware, uint8_t kind, const VtxBoneState& state, const std::vector<int32_t>* neighbour,
                CornerTable* table, BuiltGroup* g) {
    if (order.empty()) return;
    BuiltStrip s;
    s.flags = kind;
    s.indexOffset = int32_t(g->indices.size());
    s.topologyOffset = int32_t(g->topology.size());
    const size_t firstVertex = g->verts.size();
    std::vector<uint16_t> list;
    list.reserve(order.size() * 4);
    std::vector<int32_t> positionInStrip;
    std::vector<int32_t> weightsOff;
    if (neighbour) positionInStrip.assign(prims.size(), -1);
    for (size_t k = 0; k < order.size(); ++k) {
        const Primitive& p = prims[order[k]];
        if (neighbour) positionInStrip[order[k]] = int32_t(k);
        for (int c = 0; c < p.cornerCount; ++c)
            list.push_back(NarrowToUShort(AddCorner(p.corner[c], hardware, &state, table, g, &weightsOff)));
    }
    if (neighbour) {
        // One word per quad edge: the strip position of the quad across it.
        for (int32_t prim : order)
            for (int e = 0; e < 4; ++e) {
                const int32_t other = (*neighbour)[prim * 4 + e];
                const int32_t at = other >= 0 ? positionInStrip[other] : -1;
                g->topology.push_back(at >= 0 ? NarrowToUShort(at) : uint16_t(0xFFFF));
            }
    }
    const bool copyAsIs = !hardware || m.quad || m.input.forceListsA || m.input.forceListsB;
    if (!copyAsIs) {
        Stripifier stripifier;
        stripifier.SetCacheSize(unsigned(m.variant.vertCacheSize));
        stripifier.SetStitchStrips(true);
        stripifier.SetMinStripSize(0);
        stripifier.SetListsOnly(true);
        std::vector<PrimitiveGroup> groups;
        if (stripifier.GenerateStrips(list.data(), list.size(), &groups) && groups.size() == 1)
            list = groups[0].indices;
    }
    g->indices.insert(g->indices.end(), list.begin(), list.end());
    s.numIndices = int32_t(list.size());
    s.numTopology = int32_t(g->topology.size()) - s.topologyOffset;
    const bool wholeGroup = hardware || (g->flags & STRIPGROUP_IS_FLEXED);
    s.vertOffset = wholeGroup ? 0 : int32_t(firstVertex);
    s.numVerts = wholeGroup ? int32_t(g->verts.size()) : int32_t(g->verts.size() - firstVertex);
    for (size_t i = wholeGroup ? 0 : firstVertex; i < g->verts.size(); ++i)
        s.numBones = std::max<int32_t>(s.numBones, g->verts[i].numBones);
    if (hardware) {
        for (size_t i = 0; i < state.bones.size(); ++i) {
            BoneStateChangeHeader_t change;
            change.hardwareID = int32_t(i);
            change.newBoneID = GetNthBoneGlobalID(state, int32_t(i));
            s.changes.push_back(change);
        }
    }
    CheckStripVertexWeights(m, *g, firstVertex, weightsOff);
    g->strips.push_back(std::move(s));
}

// The free primitives of one strip, by how many bones each still needs.
// A strip's bone state only grows, so a primitive's count only falls: it
// is kept in step as bones are added (through the primitives of each bone)
// instead of being recounted for every free primitive after each run.
class FreePrimitives {
public:
    explicit FreePrimitives(const std::vector<Primitive>& prims)
        : m_state(prims.size(), 0), m_boneCount(prims.size(), 0), m_free((prims.size() + 63) / 64, 0) {
        m_count = prims.size();
        for (int32_t n = 0; n <= kMaxNeeds; ++n) {
            m_byNeeds[n].assign(m_free.size(), 0);
            m_atStart[n].assign(m_free.size(), 0);
        }
        std::vector<int32_t> perBone(kBones + 1, 0);
        for (size_t i = 0; i < prims.size(); ++i) {
            const Primitive& p = prims[i];
            m_boneCount[i] = int8_t(p.boneCount);
            m_atStart[p.boneCount][i / 64] |= Bit(i);
            m_free[i / 64] |= Bit(i);
            for (int b = 0; b < p.boneCount; ++b) ++perBone[size_t(p.bones[b]) + 1];
        }
        for (size_t b = 1; b < perBone.size(); ++b) perBone[b] += perBone[b - 1];
        m_bonePrimsStart = perBone;
        m_bonePrims.resize(size_t(perBone.back()));
        for (size_t i = 0; i < prims.size(); ++i)
            for (int b = 0; b < prims[i].boneCount; ++b)
                m_bonePrims[size_t(perBone[prims[i].bones[b]]++)] = int32_t(i);
    }

    size_t Count() const { return m_count; }
    // Free and needing no new bone.
    bool FreeAndHeld(int32_t prim) const { return m_state[size_t(prim)] == 0; }
    void Take(int32_t prim) {
        if (m_state[size_t(prim)] != kTaken) Unmark(m_state[size_t(prim)], size_t(prim));
        m_state[size_t(prim)] = kTaken;
        m_free[size_t(prim) / 64] &= ~Bit(size_t(prim));
        --m_count;
    }
    // The first free primitive.
    int32_t First() {
        while (m_state[m_firstFree] == kTaken) ++m_firstFree;
        return int32_t(m_firstFree);
    }

    // A new strip with no bones held: every free primitive needs its own
    // bones again. Below the first free one every primitive is taken and
    // its bits are clear already.
    void StartStrip() {
        const size_t firstWord = m_firstFree / 64;
        for (int32_t n = 0; n <= kMaxNeeds; ++n) {
            uint64_t* level = m_byNeeds[n].data();
            const uint64_t* atStart = m_atStart[n].data();
            for (size_t w = firstWord; w < m_free.size(); ++w) level[w] = atStart[w] & m_free[w];
            m_lowestWord[n] = firstWord;
        }
        for (size_t i = m_firstFree; i < m_state.size(); ++i)
            m_state[i] = m_state[i] == kTaken ? kTaken : m_boneCount[i];
    }

    // Adds the primitive's bones to the state, updating what every free
    // primitive still needs.
    void AddBones(const Primitive& p, VtxBoneState* state) {
        for (int b = 0; b < p.boneCount; ++b) {
            if (state->SlotOf(p.bones[b]) >= 0) continue;
            state->Add(p.bones[b]);
            const size_t bone = p.bones[b];
            for (int32_t k = m_bonePrimsStart[bone]; k < m_bonePrimsStart[bone + 1]; ++k) {
                const int32_t q = m_bonePrims[size_t(k)];
                if (m_state[size_t(q)] == kTaken) continue;
                Unmark(m_state[size_t(q)], size_t(q));
                Mark(--m_state[size_t(q)], size_t(q));
            }
        }
    }

    // The lowest free primitive needing the fewest new bones: one needing
    // none, else one whose new bones fit the strip and stay below the
    // limit; -1 when there is none.
    int32_t Next(int32_t held, int32_t perStrip, int32_t newBoneLimit) {
        if (m_count == 0) return -1;
        const int32_t top = std::min<int32_t>(newBoneLimit - 1, perStrip - held);
        for (int32_t n = 0; n <= kMaxNeeds; ++n) {
            if (n > 0 && n > top) break;
            const std::vector<uint64_t>& level = m_byNeeds[n];
            for (size_t w = m_lowestWord[n]; w < level.size(); ++w)
                if (level[w] != 0) {
                    m_lowestWord[n] = w;
                    return int32_t(w * 64 + size_t(__builtin_ctzll(level[w])));
                }
            m_lowestWord[n] = level.size();
        }
        return -1;
    }

private:
    static constexpr int32_t kBones = 256;  // a weight names its bone in a byte
    static constexpr int32_t kMaxNeeds = 12;  // four corners of three bones
    static uint64_t Bit(size_t prim) { return uint64_t(1) << (prim % 64); }

    // Per primitive: kTaken, or the bones it still needs, in one byte so
    // that a strip's walk over neighbours reads one list.
    static constexpr int8_t kTaken = -1;
    std::vector<int8_t> m_state;
    std::vector<int8_t> m_boneCount;  // what each needs at a strip's start
    std::vector<uint64_t> m_free;  // a bit for every primitive not taken
    size_t m_count = 0;
    size_t m_firstFree = 0;
    std::vector<int32_t> m_bonePrimsStart;  // kBones + 1 entries
    std::vector<int32_t> m_bonePrims;
    // Per count of bones still needed, a bit for every free primitive that
    // needs that many, and the lowest word that may hold one: the lowest
    // such primitive is the first bit from there. m_atStart holds every
    // primitive by its own bone count, what a strip starts from.
    std::vector<uint64_t> m_byNeeds[kMaxNeeds + 1];
    std::vector<uint64_t> m_atStart[kMaxNeeds + 1];
    size_t m_lowestWord[kMaxNeeds + 1] = {};
    void Mark(int32_t needs, size_t prim) {
        m_byNeeds[needs][prim / 64] |= Bit(prim);
        m_lowestWord[needs] = std::min(m_lowestWord[needs], prim / 64);
    }
    void Unmark(int32_t needs, size_t prim) { m_byNeeds[needs][prim / 64] &= ~Bit(prim); }
};

void BuildHardwareStrips(const MeshContext& m, const std::vector<Primitive>& prims, int32_t perStrip,
                         const std::vector<int32_t>& neighbour, BuiltGroup* g) {
    FreePrimitives pool(prims);
    CornerTable table;
    const int32_t newBoneLimit = m.quad ? 13 : 10;
    std::vector<int32_t> stack;
    while (pool.Count() > 0) {
        VtxBoneState state;
        std::vector<int32_t> order;
        int32_t next = pool.First();
        pool.StartStrip();
        while (next >= 0) {
            pool.AddBones(prims[next], &state);
            // Depth first over the neighbours that need no new bone.
            stack.assign(1, next);
            pool.Take(next);
            while (!stack.empty()) {
                const int32_t f = stack.back();
                stack.pop_back();
                order.push_back(f);
                for (int e = 3; e >= 0; --e) {
                    const int32_t n = neighbour[f * 4 + e];
                    if (n >= 0 && pool.FreeAndHeld(n)) {
                        pool.Take(n);
                        stack.push_back(n);
                        // Its neighbours are read when it is popped, out of
                        // face order: a cache miss each without this.
                        __builtin_prefetch(&neighbour[size_t(n) * 4]);
                    }
                }
            }
            next = pool.Next(int32_t(state.bones.size()), perStrip, newBoneLimit);
        }
        // Vertices carry this strip's slots, so they are not shared with
        // the next strip, whose slots differ.
        table.Reset();
        CloseStrip(m, prims, order, true, m.quad ? STRIP_IS_QUADLIST_EXTRA : STRIP_IS_TRILIST, state, nullptr,
                   &table, g);
    }
}

bool QuadIsRegular(const Primitive& p, const std::vector<int32_t>& valence) {
    for (int a = 0; a < 4; ++a)
        for (int b = a + 1; b < 4; ++b)
            if (p.corner[a].meshVertex == p.corner[b].meshVertex) return false;
    for (int c = 0; c < 4; ++c)
        if (valence[p.corner[c].meshVertex] != 4) return false;
    return true;
}

void BuildSoftwareStrips(const MeshContext& m, const std::vector<Primitive>& prims,
                         const std::function<const std::vector<int32_t>&()>& adjacency, BuiltGroup* g) {
    CornerTable table;
    const VtxBoneState none;
    if (!m.quad) {
        std::vector<int32_t> order(prims.size());
        for (size_t i = 0; i < order.size(); ++i) order[i] = int32_t(i);
        CloseStrip(m, prims, order, false, STRIP_IS_TRILIST, none, nullptr, &table, g);
        return;
    }
    // Quad lists: regular quads until the first irregular one turns the
    // strip into the extra kind; a long strip is closed first.
    std::vector<int32_t> valence(size_t(m.mesh.vertexCount), 0);
    for (const VtxFace& f : m.faces) {
        const int32_t corners[4] = {f.a, f.b, f.c, f.d < 0 ? f.c : f.d};
        for (int c = 0; c < 4; ++c)
            if (corners[c] >= 0 && corners[c] < m.mesh.vertexCount && (c < 3 || f.d >= 0)) ++valence[corners[c]];
    }
    const std::vector<int32_t>& neighbour = adjacency();
    uint8_t kind = STRIP_IS_QUADLIST_REG;
    std::vector<int32_t> order;
    for (size_t i = 0; i < prims.size(); ++i) {
        if (kind == STRIP_IS_QUADLIST_REG && !QuadIsRegular(prims[i], valence)) {
            if (order.size() * 4 > 1200) {
                CloseStrip(m, prims, order, false, kind, none, &neighbour, &table, g);
                table.Reset();
                order.clear();
            }
            kind = STRIP_IS_QUADLIST_EXTRA;
        }
        order.push_back(int32_t(i));
    }
    CloseStrip(m, prims, order, false, kind, none, &neighbour, &table, g);
}

// What the variants' builds of one mesh LOD share. When every face of the
// LOD falls in one flexed class, a variant's first pass with primitives
// takes every face; where no corner is trimmed and no face refused by that
// pass's limits, its primitives are the faces' untrimmed corners, the same
// for every variant, and so is their adjacency. Built by the first variant
// that needs them, dropped when the last one is done.
class SharedMeshFaces {
public:
    explicit SharedMeshFaces(int users) : m_users(users) {}

    // The untrimmed primitives of every face, or null when the faces differ
    // in flexed class or one would fail (its own build then reports it).
    const std::vector<Primitive>* Prims(const MeshContext& m, const std::vector<uint8_t>& faceFlexed) {
        std::call_once(m_primsOnce, [&] { Build(m, faceFlexed); });
        return m_usable ? &m_prims : nullptr;
    }
    // Whether a pass with these limits takes every face untrimmed.
    bool FitsPass(bool hardware, int32_t perVert, int32_t perFace) const {
        return !hardware || (m_maxCornerBones <= perVert && m_maxBoneCount <= perFace);
    }
    bool AnyBoneless() const { return m_anyBoneless; }
    const std::vector<int32_t>& Adjacency() {
        std::call_once(m_adjacencyOnce, [this] { m_neighbour = BuildAdjacency(m_prims); });
        return m_neighbour;
    }
    // One variant's build is done with the faces.
    void Release() {
        std::lock_guard<std::mutex> hold(m_lock);
        if (--m_users == 0) {
            std::vector<Primitive>().swap(m_prims);
            std::vector<int32_t>().swap(m_neighbour);
        }
    }

private:
    void Build(const MeshContext& m, const std::vector<uint8_t>& faceFlexed) {
        for (uint8_t flexed : faceFlexed)
            if (flexed != faceFlexed[0]) return;
        const int32_t cornerCount = m.quad ? 4 : 3;
        for (const VtxFace& f : m.faces) {
            const int32_t corners[4] = {f.a, f.b, f.c, f.d < 0 ? f.c : f.d};
            for (int k = 0; k < cornerCount; ++k) {
                if (corners[k] < 0 || corners[k] >= m.mesh.vertexCount) return;
                const uint8_t bones = m.input.vertices[size_t(m.mesh.vertexOffset + corners[k])].numbones;
                if (bones > MAX_NUM_BONES_PER_VERT) return;
                m_maxCornerBones = std::max<int32_t>(m_maxCornerBones, bones);
                m_anyBoneless |= bones < 1;
            }
        }
        m_prims.resize(m.faces.size());
        // Software limits trim nothing and refuse nothing, and print only
        // for boneless corners, which each variant prints for itself.
        for (size_t f = 0; f < m.faces.size(); ++f) {
            TakeFace(m, int32_t(f), false, false, 0, 0, &m_prims[f], false);
            m_maxBoneCount = std::max<int32_t>(m_maxBoneCount, m_prims[f].boneCount);
        }
        m_usable = true;
    }

    std::once_flag m_primsOnce, m_adjacencyOnce;
    std::mutex m_lock;
    int m_users;
    bool m_usable = false, m_anyBoneless = false;
    int32_t m_maxCornerBones = 0, m_maxBoneCount = 0;
    std::vector<Primitive> m_prims;
    std::vector<int32_t> m_neighbour;
};

void PrintBonelessCorners(const MeshContext& m, const std::vector<Primitive>& prims) {
    for (const Primitive& p : prims)
        for (int k = 0; k < p.cornerCount; ++k)
            if (p.corner[k].numBones < 1) Msg("too few bones/vert (%d) : it has no bones!\n", p.corner[k].numBones);
}

BuiltMesh BuildMesh(const VtxModelInput& input, const VtxVariant& variant, const VtxMesh& mesh, int lod,
                    SharedMeshFaces* shared, int32_t* flexedManyBones) {
    BuiltMesh out;
    for (int family = 0; input.skinReferences > 0 && family * input.skinReferences < int(input.skinTable.size());
         ++family) {
        if (mesh.material < 0 || mesh.material >= input.skinReferences) break;
        const int texture = input.skinTable[family * input.skinReferences + mesh.material];
        if (texture >= 0 && texture < int(input.textureFlags.size()) && input.textureFlags[texture] != 0)
            out.flags |= MESH_HAS_TEXTURE_FLAGS;
    }
    if (mesh.materialType != 0) out.flags |= MESH_IS_EYEBALL;
    if (lod >= int(mesh.lods.size()) || mesh.lods[lod].removed) return out;
    const std::vector<VtxFace>& faces = mesh.lods[lod].faces;
    if (mesh.vertexCount > 65536)
        MdlError("a mesh has %d vertices; the optimised-mesh file addresses at most 65536 per mesh\n",
                 mesh.vertexCount);
    if (mesh.vertexOffset < 0 || size_t(mesh.vertexOffset) + size_t(mesh.vertexCount) > input.vertices.size())
        MdlError("mesh vertices %d..%d lie outside the %d vertices of the model\n", mesh.vertexOffset,
                 mesh.vertexOffset + mesh.vertexCount, int(input.vertices.size()));

    const bool softwareBones = variant.softwareBones && !input.boneFree && !input.boneFlags.empty();
    MeshContext m{input, variant, mesh, faces, input.quadPrimitives,
                  lod < int(input.lods.size()) ? input.lods[lod].flexSwitch : true};
    std::vector<uint8_t> faceFlexed(faces.size());
    bool anyFlexed = false;
    for (size_t f = 0; f < faces.size(); ++f) anyFlexed |= (faceFlexed[f] = FaceIsFlexed(m, faces[f])) != 0;
    if (m.quad) std::fill(faceFlexed.begin(), faceFlexed.end(), uint8_t(anyFlexed));

    std::vector<uint8_t> taken(faces.size(), 0);
    // One list for every pass, sized once: growing it was most of this
    // step's page faults.
    std::vector<Primitive> prims;
    bool anyTaken = false;
    for (int hw = (softwareBones || m.quad) ? 0 : 1; hw >= 0; --hw) {
        for (int flexedPass = 1; flexedPass >= 0; --flexedPass) {
            BuiltGroup g;
            g.flags = uint8_t((flexedPass ? STRIPGROUP_IS_FLEXED : 0) | (hw ? STRIPGROUP_IS_HWSKINNED : 0));
            const bool limitsOfOne = flexedPass && !variant.isDX90;
            const int32_t perVert = limitsOfOne ? 1 : variant.maxBonesPerVert;
            const int32_t perFace = limitsOfOne ? 1 : variant.maxBonesPerFace;
            const int32_t perStrip = limitsOfOne ? 1 : variant.maxBonesPerStrip;
            const std::vector<Primitive>* passPrims = nullptr;
            if (!anyTaken && shared && !faces.empty() && bool(faceFlexed[0]) == bool(flexedPass)) {
                passPrims = shared->Prims(m, faceFlexed);
                if (passPrims && !shared->FitsPass(hw != 0, perVert, perFace)) passPrims = nullptr;
            }
            if (passPrims) {
                if (!input.boneFree && shared->AnyBoneless()) PrintBonelessCorners(m, *passPrims);
                std::fill(taken.begin(), taken.end(), uint8_t(1));
            } else {
                prims.clear();
                for (size_t f = 0; f < faces.size(); ++f) {
                    if (taken[f] || bool(faceFlexed[f]) != bool(flexedPass)) continue;
                    Primitive p;
                    if (!TakeFace(m, int32_t(f), hw != 0, flexedPass != 0, perVert, perFace, &p)) continue;
                    taken[f] = 1;
                    // Sized at the first face a pass takes: most passes take none.
                    if (prims.capacity() == 0) prims.reserve(faces.size());
                    prims.push_back(p);
                }
                passPrims = &prims;
            }
            if (passPrims->empty()) continue;
            anyTaken = true;
            const bool sharedPrims = passPrims != &prims;
            std::vector<int32_t> ownAdjacency;
            const auto adjacency = [&]() -> const std::vector<int32_t>& {
                if (sharedPrims) return shared->Adjacency();
                ownAdjacency = BuildAdjacency(prims);
                return ownAdjacency;
            };
            if (hw)
                BuildHardwareStrips(m, *passPrims, perStrip, adjacency(), &g);
            else
                BuildSoftwareStrips(m, *passPrims, adjacency, &g);
            if (flexedPass)
                for (const Vertex_t& v : g.verts) *flexedManyBones += v.numBones > 1;
            // Held until every mesh of the variant is built, and near the
            // compile's peak: the slack their growth left goes first.
            g.verts.shrink_to_fit();
            g.indices.shrink_to_fit();
            g.topology.shrink_to_fit();
            g.strips.shrink_to_fit();
            out.groups.push_back(std::move(g));
        }
    }
    return out;
}

// --- file image

struct Layout {
    int32_t bodyParts, models, lods, meshes, groups, strips, verts, indices, changes, names, replacements,
        replacementLists, topology, end;
};

template <class T>
void Put(std::vector<uint8_t>& file, int32_t at, const T& record) {
    std::memcpy(file.data() + at, &record, sizeof record);
}

}  // namespace

namespace {

// Lays out the file image of one variant from its built meshes.
void AssembleOptimisedMeshFile(const VtxModelInput& input, const VtxVariant& variant,
                               const std::vector<BuiltModel>& models, VtxBuildResult* result) {
    const int32_t numLODs = int32_t(input.lods.size());

    // Replacement names: each distinct name once, in order of first use.
    std::vector<std::string> names;
    std::vector<int32_t> nameOffsets;
    int32_t namesSize = 0, replacementCount = 0;
    for (const VtxLod& lod : input.lods)
        for (const VtxLod::Replacement& r : lod.replacements) {
            ++replacementCount;
            if (std::find(names.begin(), names.end(), r.name) == names.end()) {
                names.push_back(r.name);
                nameOffsets.push_back(namesSize);
                namesSize += int32_t(r.name.size() + 1);
            }
        }

    // Section starts, from the counts.
    int64_t nModels = int64_t(models.size()), nMeshes = 0, nGroups = 0, nStrips = 0, nVerts = 0, nIndices = 0,
            nChanges = 0, nTopology = 0;
    for (const BuiltModel& model : models)
        for (const BuiltLod& lod : model) {
            nMeshes += int64_t(lod.meshes.size());
            for (const BuiltMesh& mesh : lod.meshes) {
                nGroups += int64_t(mesh.groups.size());
                for (const BuiltGroup& g : mesh.groups) {
                    nStrips += int64_t(g.strips.size());
                    nVerts += int64_t(g.verts.size());
                    nIndices += int64_t(g.indices.size());
                    nTopology += int64_t(g.topology.size());
                    for (const BuiltStrip& s : g.strips) nChanges += int64_t(s.changes.size());
                }
            }
        }
    Layout at;
    int64_t cursor = sizeof(FileHeader_t);
    auto section = [&cursor](int64_t count, int64_t size) {
        const int64_t start = cursor;
        cursor += count * size;
        if (cursor > 0x7fffffff) MdlError("optimised-mesh file would exceed 2 GB\n");
        return int32_t(start);
    };
    at.bodyParts = section(int64_t(input.bodyParts.size()), sizeof(BodyPartHeader_t));
    at.models = section(nModels, sizeof(ModelHeader_t));
    at.lods = section(nModels * numLODs, sizeof(ModelLODHeader_t));
    at.meshes = section(nMeshes, sizeof(MeshHeader_t));
    at.groups = section(nGroups, sizeof(StripGroupHeader_t));
    at.strips = section(nStrips, sizeof(StripHeader_t));
    at.verts = section(nVerts, sizeof(Vertex_t));
    at.indices = section(nIndices, sizeof(uint16_t));
    at.changes = section(nChanges, sizeof(BoneStateChangeHeader_t));
    at.names = section(namesSize, 1);
    at.replacements = section(replacementCount, sizeof(MaterialReplacementHeader_t));
    at.replacementLists = section(numLODs, sizeof(MaterialReplacementListHeader_t));
    at.topology = section(nTopology, sizeof(uint16_t));
    at.end = int32_t(cursor);

    std::vector<uint8_t>& file = result->file;
    file.assign(size_t(at.end), 0);

    FileHeader_t header;
    std::memset(&header, 0, sizeof header);
    header.version = OPTIMIZED_MODEL_FILE_VERSION;
    header.vertCacheSize = variant.vertCacheSize;
    header.maxBonesPerStrip = NarrowToUShort(variant.maxBonesPerStrip);
    header.maxBonesPerFace = NarrowToUShort(variant.maxBonesPerFace);
    header.maxBonesPerVert = variant.maxBonesPerVert;
    header.checkSum = input.checksum;
    header.numLODs = numLODs;
    header.materialReplacementListOffset = at.replacementLists;
    header.numBodyParts = int32_t(input.bodyParts.size());
    header.bodyPartOffset = at.bodyParts;
    Put(file, 0, header);

    int32_t model = at.models, lodAt = at.lods, meshAt = at.meshes, groupAt = at.groups, stripAt = at.strips,
            vertAt = at.verts, indexAt = at.indices, changeAt = at.changes, topologyAt = at.topology;
    size_t modelIndex = 0;
    for (size_t p = 0; p < input.bodyParts.size(); ++p) {
        BodyPartHeader_t bp;
        const int32_t bpAt = at.bodyParts + int32_t(p * sizeof bp);
        bp.numModels = int32_t(input.bodyParts[p].models.size());
        bp.modelOffset = model - bpAt;
        Put(file, bpAt, bp);
        for (size_t mi = 0; mi < input.bodyParts[p].models.size(); ++mi, ++modelIndex) {
            ModelHeader_t mh;
            mh.numLODs = numLODs;
            mh.lodOffset = lodAt - model;
            Put(file, model, mh);
            model += sizeof mh;
            for (const BuiltLod& lod : models[modelIndex]) {
                ModelLODHeader_t lh;
                lh.numMeshes = int32_t(lod.meshes.size());
                lh.meshOffset = meshAt - lodAt;
                lh.switchPoint = lod.switchPoint;
                Put(file, lodAt, lh);
                lodAt += sizeof lh;
                for (const BuiltMesh& mesh : lod.meshes) {
                    MeshHeader_t mhd;
                    mhd.numStripGroups = int32_t(mesh.groups.size());
                    mhd.stripGroupHeaderOffset = groupAt - meshAt;
                    mhd.flags = NarrowToByte(mesh.flags);
                    Put(file, meshAt, mhd);
                    meshAt += sizeof mhd;
                    for (const BuiltGroup& g : mesh.groups) {
                        StripGroupHeader_t gh;
                        gh.numVerts = int32_t(g.verts.size());
                        gh.vertOffset = vertAt - groupAt;
                        gh.numIndices = int32_t(g.indices.size());
                        gh.indexOffset = indexAt - groupAt;
                        gh.numStrips = int32_t(g.strips.size());
                        gh.stripOffset = stripAt - groupAt;
                        gh.flags = NarrowToByte(g.flags);
                        gh.numTopologyIndices = int32_t(g.topology.size());
                        gh.topologyOffset = topologyAt - groupAt;
                        Put(file, groupAt, gh);
                        groupAt += sizeof gh;
                        for (Vertex_t v : g.verts) {
                            if (input.boneFree) v.numBones = 0;
                            Put(file, vertAt, v);
                            vertAt += sizeof v;
                        }
                        if (!g.indices.empty())
                            std::memcpy(file.data() + indexAt, g.indices.data(), g.indices.size() * 2);
                        indexAt += int32_t(g.indices.size() * 2);
                        if (!g.topology.empty())
                            std::memcpy(file.data() + topologyAt, g.topology.data(), g.topology.size() * 2);
                        topologyAt += int32_t(g.topology.size() * 2);
                        for (const BuiltStrip& s : g.strips) {
                            StripHeader_t sh;
                            sh.numIndices = s.numIndices;
                            sh.indexOffset = s.indexOffset;
                            sh.numVerts = s.numVerts;
                            sh.vertOffset = s.vertOffset;
                            sh.numBones = input.boneFree ? 0 : NarrowToShort(s.numBones);
                            sh.flags = NarrowToByte(s.flags);
                            sh.numBoneStateChanges = input.boneFree ? 0 : int32_t(s.changes.size());
                            sh.boneStateChangeOffset = changeAt - stripAt;
                            sh.numTopologyIndices = s.numTopology;
                            sh.topologyOffset = s.topologyOffset;
                            Put(file, stripAt, sh);
                            stripAt += sizeof sh;
                            for (const BoneStateChangeHeader_t& c : s.changes) {
                                Put(file, changeAt, c);
                                changeAt += sizeof c;
                            }
                        }
                    }
                }
            }
        }
    }

    for (size_t i = 0; i < names.size(); ++i)
        std::memcpy(file.data() + at.names + nameOffsets[i], names[i].c_str(), names[i].size() + 1);
    int32_t replacementAt = at.replacements;
    for (int32_t lod = 0; lod < numLODs; ++lod) {
        MaterialReplacementListHeader_t list;
        const int32_t listAt = at.replacementLists + lod * int32_t(sizeof list);
        list.numReplacements = int32_t(input.lods[lod].replacements.size());
        list.replacementOffset = replacementAt - listAt;
        Put(file, listAt, list);
        for (const VtxLod::Replacement& r : input.lods[lod].replacements) {
            MaterialReplacementHeader_t rh;
            rh.materialID = NarrowToShort(r.materialID);
            const size_t name = size_t(std::find(names.begin(), names.end(), r.name) - names.begin());
            rh.replacementMaterialNameOffset = at.names + nameOffsets[name] - replacementAt;
            Put(file, replacementAt, rh);
            replacementAt += sizeof rh;
        }
    }

    VtxSectionSizes& z = result->sizes;
    z.bodyParts = at.models - at.bodyParts;
    z.models = at.lods - at.models;
    z.modelLODs = at.meshes - at.lods;
    z.meshes = at.groups - at.meshes;
    z.stripGroups = at.strips - at.groups;
    z.strips = at.verts - at.strips;
    z.verts = at.indices - at.verts;
    z.indices = at.changes - at.indices;
    z.boneChanges = at.end - at.changes;
    z.everything = at.end;
}

}  // namespace

// One mesh of one variant is one piece. The pieces of one mesh LOD are
// consecutive, so that what the variants share is built and dropped while
// few other meshes are in flight; each variant replays its own pieces in the
// order the file lists its meshes.
struct VtxFilesBuild::Plan {
    struct Job {
        size_t variant;
        int lod;
        const VtxMesh* mesh;
        BuiltMesh* out;
        SharedMeshFaces* shared;
        int32_t flexedManyBones = 0;
    };
    std::vector<Job> jobs;
    std::vector<std::vector<size_t>> variantJobs;  // per variant, in file order
    std::vector<std::vector<BuiltModel>> models;  // per variant
    std::vector<std::unique_ptr<SharedMeshFaces>> shared;  // per mesh LOD
    ParallelPieces meshPieces, assemblyPieces;
};

VtxFilesBuild::VtxFilesBuild() = default;
VtxFilesBuild::~VtxFilesBuild() = default;

void VtxFilesBuild::Run(const VtxModelInput& input, const std::vector<const VtxVariant*>& variants) {
    plan_ = std::make_unique<Plan>();
    Plan& plan = *plan_;
    results_.assign(variants.size(), VtxBuildResult());
    const int32_t numLODs = int32_t(input.lods.size());
    plan.models.resize(variants.size());
    plan.variantJobs.resize(variants.size());
    for (size_t v = 0; v < variants.size(); ++v)
        for (const VtxBodyPart& part : input.bodyParts)
            for (const VtxModel& model : part.models) {
                // The jobs point into the built model's own mesh lists, which
                // stay where they are when the model is moved into the list.
                BuiltModel built(static_cast<size_t>(numLODs));
                for (int lod = 0; lod < numLODs; ++lod) {
                    built[lod].switchPoint = input.lods[lod].switchPoint;
                    built[lod].meshes.resize(model.meshes.size());
                }
                plan.models[v].push_back(std::move(built));
            }
    size_t modelIndex = 0;
    for (const VtxBodyPart& part : input.bodyParts)
        for (const VtxModel& model : part.models) {
            for (int lod = 0; lod < numLODs; ++lod)
                for (size_t k = 0; k < model.meshes.size(); ++k) {
                    SharedMeshFaces* shared = nullptr;
                    if (variants.size() > 1) {
                        plan.shared.push_back(std::make_unique<SharedMeshFaces>(int(variants.size())));
                        shared = plan.shared.back().get();
                    }
                    for (size_t v = 0; v < variants.size(); ++v) {
                        plan.variantJobs[v].push_back(plan.jobs.size());
                        plan.jobs.push_back(
                            {v, lod, &model.meshes[k], &plan.models[v][modelIndex][lod].meshes[k], shared});
                    }
                }
            ++modelIndex;
        }

    // Each mesh in flight holds its primitives, adjacency, strip pools and
    // built groups, about kWorkingBytesPerFace a face: enough meshes run at
    // once to keep that within kWorkingBudget, at least one. More only add
    // memory, and the cache misses and page faults it costs.
    // A thread also costs its start and the fresh pages of its own heap:
    // below about kFacesPerThread faces of all the pieces' work a thread
    // costs more CPU than it saves time.
    constexpr size_t kWorkingBytesPerFace = 320, kWorkingBudget = size_t(64) << 20;
    constexpr size_t kFacesPerThread = 200000;
    size_t largestFaces = 0, allFaces = 0;
    for (const Plan::Job& job : plan.jobs)
        if (job.lod < int(job.mesh->lods.size())) {
            largestFaces = std::max(largestFaces, job.mesh->lods[size_t(job.lod)].faces.size());
            allFaces += job.mesh->lods[size_t(job.lod)].faces.size();
        }
    const size_t meshesInFlight = std::min(kWorkingBudget / std::max<size_t>(1, largestFaces * kWorkingBytesPerFace),
                                           allFaces / kFacesPerThread);
    plan.meshPieces.SetMaxThreads(unsigned(std::clamp<size_t>(meshesInFlight, 1, 1024)));
    plan.meshPieces.Run(plan.jobs.size(), [&](size_t j) {
        Plan::Job& job = plan.jobs[j];
        struct Done {
            SharedMeshFaces* shared;
            ~Done() {
                if (shared) shared->Release();
            }
        } done{job.shared};
        *job.out = BuildMesh(input, *variants[job.variant], *job.mesh, job.lod, job.shared, &job.flexedManyBones);
    });
    plan.shared.clear();
    plan.assemblyPieces.Run(variants.size(), [&](size_t v) {
        VtxBuildResult& result = results_[v];
        for (size_t j : plan.variantJobs[v]) result.flexedVertsWithManyBones += plan.jobs[j].flexedManyBones;
        AssembleOptimisedMeshFile(input, *variants[v], plan.models[v], &result);
        plan.models[v].clear();  // the image holds it all now
    });
}

VtxBuildResult& VtxFilesBuild::Finish(size_t variant) {
    Plan& plan = *plan_;
    for (size_t j : plan.variantJobs[variant]) plan.meshPieces.Replay(j);
    plan.assemblyPieces.Replay(variant);
    return results_[variant];
}

void BuildOptimisedMeshFile(const VtxModelInput& input, const VtxVariant& variant, VtxBuildResult* result) {
    VtxFilesBuild build;
    build.Run(input, {&variant});
    *result = std::move(build.Finish(0));
}
