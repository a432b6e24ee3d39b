/*
 * Builds one vertex pool per model and, for each LOD, meshes whose faces index that pool. The
 * replacement lists in g_lodcommand carry the script's wishes through the steps: PrepareLodBones
 * settles them by name, CollapseLodBoneTrees appends to them once final bones exist, and
 * LodBoneMap turns them into an index map while BuildLodMeshes runs. Building the meshes also sets
 * usage bits in g_bonetable, which the count, print and merge functions read, so those come
 * afterwards. Merging spreads the bits to parent bones, so a report of direct use has to be
 * printed before it.
 */
#include "compiler/process/lod.h"

#include "compiler/process/bonetable.h"
#include "foundation/strtools.h"
#include "platform/base/logging.h"

#include <algorithm>
#include <cstring>
#include <string>
#include <strings.h>

namespace {

// LOD 1 is g_lodcommand[0], LOD 2 is g_lodcommand[1]. LOD 0 and numbers past the last command give
// null, which LodBoneMap and IsRemovedMaterial take as nothing replaced and nothing removed.
const s_lodcommand_t* LodCommand(int lod) {
    return lod >= 1 && lod - 1 < g_lodcommand.Count() ? &g_lodcommand[lod - 1] : nullptr;
}

uint32_t FloatBits(float value) {
    if (value == 0.0f) value = 0.0f;  // -0 and +0 compare equal, so they hash equal
    uint32_t bits;
    std::memcpy(&bits, &value, sizeof(bits));
    return bits;
}

// Hashes the exact bits of x, y and z in that order, without rounding. Positions that compare
// equal must hash equal, because Lod0Index::Find walks a single bucket and would miss a match
// filed under another hash.
uint32_t PositionHash(const Vector& p) {
    uint32_t h = 2166136261u;
    for (float f : {p.x, p.y, p.z}) {
        h ^= FloatBits(f);
        h *= 16777619u;
    }
    return h;
}

// Equal for sharing: position, normal and texture coordinate as the LOD
// matching asks, and the bone weights too, because a vertex whose bones a
// replacement changed must not take LOD 0's weights.
bool SameLodVertex(const s_vertexinfo_t& a, const s_vertexinfo_t& b) {
    // Exact comparison with no tolerance: a coordinate that differs in its last bit makes a new
    // vertex.
    if (a.position != b.position || a.normal != b.normal) return false;
    if (a.texCoord[0] != b.texCoord[0] || a.texCoord[1] != b.texCoord[1]) return false;
    if (a.boneweight.numbones != b.boneweight.numbones) return false;
    for (int w = 0; w < a.boneweight.numbones && w < MAXSTUDIOBONEWEIGHTS; ++w) {
        // Weights are compared slot by slot, so the same bones in another order count as
        // different.
        if (a.boneweight.bone[w] != b.boneweight.bone[w] || a.boneweight.weight[w] != b.boneweight.weight[w])
            return false;
    }
    return true;
}

// LOD 0 vertices by (material, position hash). Chains keep insertion
// order, so the first match is the one a walk in vertex order finds.
class Lod0Index {
public:
    explicit Lod0Index(size_t expected) {
        // The bucket count stays a power of two so that m_mask can replace a modulo. 3000 expected
        // vertices give 4096 buckets and a mask of 4095; 0 expected still gives 1024.
        uint32_t buckets = 1024;
        while (buckets < expected && buckets < (1u << 30)) buckets <<= 1;
        m_mask = buckets - 1;
        m_head.assign(buckets, -1);
        m_tail.assign(buckets, -1);
        m_entries.reserve(expected);
    }
    void Add(int material, uint32_t hash, int vertex) {
        const uint32_t bucket = Bucket(material, hash);
        const int index = (int)m_entries.size();
        // Links are indices into m_entries, not pointers, so they stay valid when the vector
        // grows.
        m_entries.push_back({hash, material, vertex, -1});
        if (m_tail[bucket] == -1)
            m_head[bucket] = index;
        else
            m_entries[(size_t)m_tail[bucket]].next = index;
        // The tail is kept so that new entries go behind older ones; linking at the head would
        // make Find return the last equal vertex instead of the first.
        m_tail[bucket] = index;
    }
    // The first vertex added under (material, hash) that `same` accepts, or -1.
    template <class Same>
    int Find(int material, uint32_t hash, Same same) const {
        for (int i = m_head[Bucket(material, hash)]; i != -1; i = m_entries[(size_t)i].next) {
            const Entry& e = m_entries[(size_t)i];
            // One bucket can hold several hashes and materials, so both are checked before the
            // costlier vertex comparison.
            if (e.hash == hash && e.material == material && same(e.vertex)) return e.vertex;
        }
        return -1;
    }

private:
    struct Entry {
        uint32_t hash;
        int material, vertex, next;
    };
    // Multiplying the material spreads small numbers over the buckets: the same position under
    // materials 0 and 1 lands in different chains.
    uint32_t Bucket(int material, uint32_t hash) const { return (hash ^ ((uint32_t)material * 0x9E3779B1u)) & m_mask; }
    std::vector<int> m_head, m_tail;
    std::vector<Entry> m_entries;
    uint32_t m_mask = 0;
};

// Translates a source's own material slot into an index of g_materials. The result is -1 for a
// slot outside the map or an entry that names no material, and must be tested before it is used as
// an index.
int GlobalMaterial(const s_loadedsource_t& source, int ordinal) {
    if (ordinal < 0 || ordinal >= MAXSOURCEMATERIALS) return -1;
    const int material = source.materialMap[ordinal];
    return material >= 0 && material < g_materials.Count() ? material : -1;
}

// The material must already be a valid index of g_materials; only the command may be absent. Names
// match without regard to case.
bool IsRemovedMaterial(const s_lodcommand_t* command, int material) {
    if (!command) return false;
    for (const std::string& removed : command->removedMaterials)
        if (strcasecmp(removed.c_str(), g_materials[material].name) == 0) return true;
    return false;
}

std::vector<int> LodBoneMap(int lod) {
    std::vector<int> map((size_t)g_bonetable.Count());
    // Starting from the identity lets LOD 0, and bones without a replacement, keep their own
    // index.
    for (int i = 0; i < g_bonetable.Count(); ++i) map[(size_t)i] = i;
    const s_lodcommand_t* command = LodCommand(lod);
    if (!command) return map;
    for (const s_lodreplacement_t& entry : command->boneReplacements) {
        const int from = FindFinalBoneIndex(entry.sourceName);
        const int to = FindFinalBoneIndex(entry.replacementName);
        if (from < 0) {
            if (!g_options.noWarnings)
                MdlWarning("Couldn't replace unknown bone \"%s\" with \"%s\"\n", entry.sourceName, entry.replacementName);
            continue;
        }
        if (to < 0) {
            if (!g_options.noWarnings)
                MdlWarning("Couldn't replace bone \"%s\" with unknown \"%s\"\n", entry.sourceName, entry.replacementName);
            continue;
        }
        // A later entry for the same bone overwrites an earlier one, so the entries
        // CollapseLodBoneTrees appends win over the script's: hand to arm followed by hand to
        // spine maps hand to spine.
        map[(size_t)from] = to;
    }
    return map;
}

// The vertex with its node weights turned into final bones through the LOD's
// map; weights that land on one bone merge.
s_vertexinfo_t RemapVertex(const s_vertexinfo_t& in, const s_loadedsource_t& source, const std::vector<int>& map) {
    s_vertexinfo_t out = in;
    int bones[MAXSTUDIOBONEWEIGHTS];
    float weights[MAXSTUDIOBONEWEIGHTS];
    // Clamped so that a bad count in the source can't run past the two local arrays.
    const int count = std::max(0, std::min(in.boneweight.numbones, MAXSTUDIOBONEWEIGHTS));
    for (int w = 0; w < count; ++w) {
        const int node = in.boneweight.bone[w];
        // A node the source can't map falls back to bone 0, and so does a bone outside the map
        // below, which keeps the lookup in range.
        int bone = node >= 0 && (size_t)node < source.nodeToBone.size() ? source.nodeToBone[(size_t)node] : 0;
        if (bone < 0 || (size_t)bone >= map.size()) bone = 0;
        bones[w] = map.empty() ? bone : map[(size_t)bone];
        weights[w] = in.boneweight.weight[w];
    }
    // The input slots hold node indices; clearing them keeps any from surviving past the kept
    // count among final bone indices.
    out.boneweight = s_boneweight_t{};
    if (count == 0) return out;
    // Works in place on both arrays and returns how many entries remain. Two weights of 0.5 that
    // both map to bone 7 leave one entry, so numbones falls from 2 to 1.
    const int kept = NormalizeBoneWeights(count, bones, weights);
    out.boneweight.numbones = kept;
    for (int w = 0; w < kept; ++w) {
        out.boneweight.bone[w] = bones[w];
        out.boneweight.weight[w] = weights[w];
    }
    return out;
}

// Walks the LODs in rising order, remaps every vertex of each kept mesh, and either reuses an
// equal LOD 0 vertex or appends a new one. LOD 0 has to come first, since later LODs search the
// index it fills.
void BuildModelLods(s_model_t& model) {
    model.lodVertices.clear();
    model.lodVertexMask.clear();
    for (s_lodmodel_t& lod : model.lod) lod = s_lodmodel_t{};
    // Models named "blank" have a lodCount of 0 and leave here with everything emptied.
    if (model.lodCount <= 0 || !model.source) return;

    // LOD 0 vertices of each global material, by position hash; only the
    // further LODs look them up.
    const bool furtherLods = model.lodCount > 1;
    Lod0Index lod0(furtherLods ? model.source->vertices.size() : 0);
    model.lodVertices.reserve(model.source->vertices.size());
    model.lodVertexMask.reserve(model.source->vertices.size());

    for (int k = 0; k < model.lodCount; ++k) {
        const s_loadedsource_t* source = model.lodSource[k] ? model.lodSource[k] : model.source;
        const std::vector<int> map = LodBoneMap(k);
        const s_lodcommand_t* command = LodCommand(k);
        s_lodmodel_t& lod = model.lod[k];
        for (int m = 0; m < source->meshCount && m < MAXSOURCEMESHES; ++m) {
            const int ordinal = source->meshIndex[m];
            if (ordinal < 0 || ordinal >= MAXSOURCEMESHES) continue;
            const s_mesh_t& mesh = source->mesh[ordinal];
            const int material = GlobalMaterial(*source, ordinal);
            // This test must stay ahead of IsRemovedMaterial, which indexes g_materials without
            // checking.
            if (material < 0) MdlError("Unknown Texture for Material %d\n", ordinal);
            // A removed material gets no mesh in this LOD, so a position in lod.meshes doesn't
            // match the source's mesh number; use the material field instead.
            if (IsRemovedMaterial(command, material)) continue;
            if (!g_quiet) Msg("Processing LOD for material: %s\n", g_materials[material].name);
            if (mesh.vertexCount <= 0) MdlError("Encountered a mesh with no vertices!\n");
            // The sum is made in size_t so that large values can't overflow an int and slip under
            // the limit.
            if (mesh.firstVertex < 0 || (size_t)mesh.firstVertex + (size_t)mesh.vertexCount > source->vertices.size())
                MdlError("mesh of material %d in \"%s\" names vertices past the source's end\n", ordinal, source->filename);

            // Pool index of each vertex of this mesh, by its number within the mesh; the faces
            // below are translated through it.
            std::vector<int> remap((size_t)mesh.vertexCount);
            int added = 0;
            for (int v = 0; v < mesh.vertexCount; ++v) {
                const s_vertexinfo_t vertex = RemapVertex(source->vertices[(size_t)(mesh.firstVertex + v)], *source, map);
                // Done before the search for a shared vertex, so a bone gets this LOD's bit even
                // when the vertex itself comes from LOD 0.
                for (int w = 0; w < vertex.boneweight.numbones; ++w) {
                    if (g_bonetable.IsValidIndex(vertex.boneweight.bone[w]))
                        g_bonetable[vertex.boneweight.bone[w]].usageFlags |= BONE_USED_BY_VERTEX_LOD0 << k;
                }
                const uint32_t hash = furtherLods ? PositionHash(vertex.position) : 0;
                int found = -1;
                // LOD 0 never searches. Its vertices enter the pool one for one, duplicates
                // included, so the pool begins with LOD 0 in mesh order.
                if (k > 0) {
                    found = lod0.Find(material, hash, [&](int candidate) {
                        return SameLodVertex(model.lodVertices[(size_t)candidate], vertex);
                    });
                }
                if (found < 0) {
                    found = (int)model.lodVertices.size();
                    model.lodVertices.push_back(vertex);
                    model.lodVertexMask.push_back(0);
                    if (k == 0) {
                        // Only LOD 0 vertices are indexed. A vertex that LOD 1 added isn't found
                        // by LOD 2, which stores its own copy.
                        if (furtherLods) lod0.Add(material, hash, found);
                    } else {
                        ++added;
                    }
                }
                // Bit k says LOD k uses the vertex: one shared by LODs 0 and 2 ends with 1 | 4 =
                // 5, one added by LOD 1 has 2.
                model.lodVertexMask[(size_t)found] |= 1u << k;
                remap[(size_t)v] = found;
            }

            s_lodmesh_t& out = lod.meshes.emplace_back();
            // The slot within this LOD's source, not the index in g_materials.
            out.material = ordinal;
            auto corner = [&](int index) {
                return index >= 0 && index < mesh.vertexCount ? remap[(size_t)index] : -1;
            };
            out.faces.reserve((size_t)std::max(mesh.faceCount, 0));
            for (int f = 0; f < mesh.faceCount; ++f) {
                const size_t faceIndex = (size_t)mesh.firstFace + (size_t)f;
                if (mesh.firstFace < 0 || faceIndex >= source->faces.size()) break;
                const s_face_t& face = source->faces[faceIndex];
                // A negative d marks a triangle and stays -1. A d that is given but lies outside
                // the mesh also becomes -1, so the test below looks at face.d to tell the two
                // apart.
                s_face_t mapped{corner(face.a), corner(face.b), corner(face.c), face.d < 0 ? -1 : corner(face.d)};
                if (mapped.a < 0 || mapped.b < 0 || mapped.c < 0 || (face.d >= 0 && mapped.d < 0)) {
                    MdlError("face %d of material %d in \"%s\" names a vertex outside its mesh\n", f, ordinal, source->filename);
                }
                out.faces.push_back(mapped);
            }
            // Stays 0 for LOD 0, whose vertices aren't counted as added.
            lod.newVertexCount += added;
            if (!g_quiet && added > 0) Msg("Lod %d: vertexes: %d (%d new)\n", k, mesh.vertexCount, added);
        }
    }
}

void PrintBoneTree(int bone, int depth, const std::vector<std::vector<int>>& children) {
    // Depth-first with an explicit stack: the table's size bounds it.
    std::vector<std::pair<int, int>> stack{{bone, depth}};
    while (!stack.empty()) {
        const auto [b, d] = stack.back();
        stack.pop_back();
        const s_finalbone_t& entry = g_bonetable[b];
        std::string line((size_t)d * 2, ' ');
        char head[MAX_NAME + 32];
        K_FormatBounded(head, sizeof(head), "%d \"%s\" ", b, entry.name);
        line += head;
        for (int k = 0; k < MAX_NUM_LODS; ++k)
            if (entry.usageFlags & (BONE_USED_BY_VERTEX_LOD0 << k)) line += "lod" + std::to_string(k) + " ";
        if (entry.usageFlags & BONE_USED_BY_HITBOX) line += "hitbox ";
        if (entry.usageFlags & BONE_USED_BY_ATTACHMENT) line += "attachment ";
        if (entry.usageFlags & BONE_USED_BY_BONE_MERGE) line += "merge ";
        Msg("%s\n", line.c_str());
        const std::vector<int>& kids = children[(size_t)b];
        // Pushed in reverse because the stack hands back the last one first; children then print
        // in table order.
        for (auto it = kids.rbegin(); it != kids.rend(); ++it) stack.emplace_back(*it, d + 1);
    }
}

}  // namespace

// Capped at MAX_NUM_LODS, so commands beyond the cap build no meshes and the result is a valid
// bound for per-LOD arrays.
int LodCount() { return std::min(1 + g_lodcommand.Count(), MAX_NUM_LODS); }

void PrepareLodBones() {
    const int lodCount = LodCount();
    for (s_model_t& model : g_model) {
        for (s_loadedsource_t*& source : model.lodSource) source = nullptr;
        if (strcasecmp(model.name, "blank") == 0) {
            model.lodCount = 0;
            continue;
        }
        model.lodCount = lodCount;
        model.lodSource[0] = model.source;
        for (int k = 1; k < lodCount; ++k) {
            model.lodSource[k] = model.source;
            for (const s_lodmodelreplacement_t& replacement : LodCommand(k)->modelReplacements) {
                // The first replacement that names this model and has a loaded source wins;
                // without one the LOD keeps the model's own source.
                if (strcasecmp(replacement.modelName, model.name) == 0 && replacement.source) {
                    model.lodSource[k] = replacement.source;
                    break;
                }
            }
        }
    }

    for (s_lodcommand_t& command : g_lodcommand) {
        std::vector<s_lodreplacement_t>& list = command.boneReplacements;
        // Bounded: each effective sweep copies a later name over an earlier
        // one, and a ring of names could otherwise copy forever.
        for (size_t sweep = 0; sweep <= list.size() * list.size(); ++sweep) {
            bool changed = false;
            for (size_t i = 0; i < list.size(); ++i) {
                for (size_t j = i + 1; j < list.size(); ++j) {
                    if (strcasecmp(list[i].sourceName, list[j].sourceName) != 0) continue;
                    if (std::strcmp(list[i].replacementName, list[j].replacementName) == 0) continue;
                    // With a to b, a to c and a to d, the first sweep turns all three into a to d,
                    // and the second finds nothing to change and ends the loop.
                    K_StrCopyBounded(list[i].replacementName, list[j].replacementName, sizeof(list[i].replacementName));
                    changed = true;
                }
            }
            if (!changed) break;
        }
    }
}

void CollapseLodBoneTrees() {
    for (s_lodcommand_t& command : g_lodcommand) {
        for (const std::string& name : command.boneTreeCollapses) {
            const int root = FindFinalBoneIndex(name.c_str());
            if (root < 0) {
                MdlWarning("Couldn't find bone %s for bonetreecollapse, skipping\n", name.c_str());
                continue;
            }
            // Each bone climbs its parents in search of the root. The climb starts at the parent,
            // so the root gets no entry for itself, and the step limit ends it even if the parents
            // form a loop.
            for (int i = 0; i < g_bonetable.Count(); ++i) {
                bool descendant = false;
                for (int p = g_bonetable[i].parent, steps = 0; p >= 0 && steps < g_bonetable.Count();
                     p = g_bonetable[p].parent, ++steps) {
                    if (p == root) {
                        descendant = true;
                        break;
                    }
                }
                if (!descendant) continue;
                s_lodreplacement_t entry;
                K_StrCopyBounded(entry.sourceName, g_bonetable[i].name, sizeof(entry.sourceName));
                K_StrCopyBounded(entry.replacementName, g_bonetable[root].name, sizeof(entry.replacementName));
                command.boneReplacements.push_back(entry);
            }
        }
    }
}

// Needs the final bone table and the completed replacement lists. Usage bits are only ever added,
// so a bone collects those of all models.
void BuildLodMeshes() {
    for (s_model_t& model : g_model) BuildModelLods(model);
}

void MergeLodBoneUsage() {
    for (int i = 0; i < g_bonetable.Count(); ++i) {
        // Only the vertex bits travel upward; hitbox, attachment and merge uses stay on their own
        // bone. A forearm with the LOD 1 bit gives it to the upper arm and on to the root.
        const uint32_t bits = g_bonetable[i].usageFlags & BONE_USED_BY_VERTEX_MASK;
        if (!bits) continue;
        for (int p = g_bonetable[i].parent, steps = 0; p >= 0 && steps < g_bonetable.Count(); p = g_bonetable[p].parent, ++steps)
            g_bonetable[p].usageFlags |= bits;
    }
}

// A bone used by LODs 0 and 2 counts in both, so the counts can add up to more than the table's
// size.
std::vector<int> CountLodBones() {
    std::vector<int> counts((size_t)MAX_NUM_LODS, 0);
    for (const s_finalbone_t& bone : g_bonetable)
        for (int k = 0; k < MAX_NUM_LODS; ++k)
            if (bone.usageFlags & (BONE_USED_BY_VERTEX_LOD0 << k)) ++counts[(size_t)k];
    return counts;
}

void PrintLodBoneUsage() {
    const int count = g_bonetable.Count();
    std::vector<std::vector<int>> children((size_t)count);
    std::vector<int> roots;
    for (int i = 0; i < count; ++i) {
        const int parent = g_bonetable[i].parent;
        // Only a parent earlier in the table is accepted; any other bone is listed as a root. Each
        // bone is therefore printed exactly once and the tree can't contain a loop.
        if (parent >= 0 && parent < i)
            children[(size_t)parent].push_back(i);
        else
            roots.push_back(i);
    }
    for (int root : roots) PrintBoneTree(root, 0, children);
    const std::vector<int> counts = CountLodBones();
    for (int k = 0; k < LodCount(); ++k) Msg("\t%d bones used in lod %d\n", counts[(size_t)k], k);
}
