// Mesh flexes: each flex key's vertex animation placed on the vertices of
// its model record. The LOD 0 vertices are the model source's own, matched
// by index; a vertex that only a lower LOD adds takes the deltas of the LOD 0
// vertex with the same position and normal. Deltas are stored in fixed
// point, one scale for the whole file.
#include "compiler/output/meshflexes.h"

#include "compiler/output/records/sections.h"
#include "compiler/state/sourcehelpers.h"
#include "platform/base/logging.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <unordered_map>

namespace {

// Both the scale pass and the writer read deltas through here, so they see the same set. Null
// means the key adds nothing: no source, no enabled animation of that name, or no vertex data.
// Otherwise the pointer is to the animation's own first list, which has to stay unchanged while
// the result is in use.
const std::vector<s_vertanim_t>* KeyDeltas(const s_flexkey_t& key) {
    if (!key.source) return nullptr;
    const s_sourceanim_t* anim = FindEnabledSourceAnimation(key.source, key.animationName);
    if (!anim || !anim->isVertexAnimation || anim->vertexAnimations.empty()) return nullptr;
    return &anim->vertexAnimations[0];
}

// Equality is on the raw float bits, so two vertices match only when all six values are identical;
// there is no tolerance.
struct PositionNormalKey {
    uint32_t bits[6];
    bool operator==(const PositionNormalKey& other) const { return std::memcmp(bits, other.bits, sizeof(bits)) == 0; }
};
struct PositionNormalHash {
    size_t operator()(const PositionNormalKey& key) const {
        size_t h = 1469598103934665603ull;
        for (uint32_t b : key.bits) h = (h ^ b) * 1099511628211ull;
        return h;
    }
};
// Zero is normalised before the bits are taken because +0 and -0 compare equal as floats but
// differ in their sign bit, which would make the keys differ.
PositionNormalKey KeyOf(const s_vertexinfo_t& v) {
    PositionNormalKey key;
    const float values[6] = {v.position.x, v.position.y, v.position.z, v.normal.x, v.normal.y, v.normal.z};
    for (int i = 0; i < 6; ++i) {
        // +0 and -0 are one position.
        const float value = values[i] == 0.0f ? 0.0f : values[i];
        std::memcpy(&key.bits[i], &value, 4);
    }
    return key;
}

// Rounds to the nearest step and keeps the range symmetric, so -32768 is never stored. With a
// largest delta of 2.0 the scale is 2/32767, and 2.0 becomes 32767, -2.0 becomes -32767. The scale
// must not be zero.
int16_t Fixed(float value, float scale) {
    return (int16_t)std::clamp(std::lround(value / scale), -32767L, 32767L);
}
// Maps 0..1 onto a byte, clamping what lies outside: 0.5 gives 127.5, stored as 128.
uint8_t Unit255(float value) { return (uint8_t)std::clamp(std::lround(value * 255.0f), 0L, 255L); }

// A delta on its vertex's place in the mesh.
struct Placed {
    int place;
    const s_vertanim_t* delta;
};

// Shared by the plain and the wrinkle record, which name these fields alike. `out` must have room
// for placed.size() records; the wrinkle delta is left to the caller.
template <class Record>
void FillVertAnims(Record* out, const std::vector<Placed>& placed, float scale) {
    for (size_t i = 0; i < placed.size(); ++i) {
        const s_vertanim_t& d = *placed[i].delta;
        // The cast loses nothing because the caller has already dropped places above 65535.
        out[i].index = uint16_t(placed[i].place);
        out[i].speed = Unit255(d.speed);
        out[i].side = Unit255(d.side);
        for (int c = 0; c < 3; ++c) {
            out[i].delta[c] = Fixed(d.pos[c], scale);
            out[i].ndelta[c] = Fixed(d.normal[c], scale);
        }
    }
}

}  // namespace

float VertAnimFixedPointScale() {
    float largest = 0.0f;
    for (const s_flexkey_t& key : g_flexkey) {
        const std::vector<s_vertanim_t>* deltas = KeyDeltas(key);
        if (!deltas) continue;
        for (const s_vertanim_t& d : *deltas) {
            // Wrinkle counts too, since it is stored with the same scale; without it a wrinkle
            // larger than every other component would be clamped.
            for (float value : {d.pos.x, d.pos.y, d.pos.z, d.normal.x, d.normal.y, d.normal.z, d.wrinkle})
                if (std::isfinite(value)) largest = std::max(largest, std::fabs(value));
        }
    }
    return largest > 0.0f ? largest / 32767.0f : 0.0f;
}

// Works in three stages: match layout vertices to source vertices, invert that into a list of
// users per source vertex, then gather and write the flexes mesh by mesh. An early return leaves
// the mesh records untouched.
void WriteMeshFlexes(ModelBuffer& mdl, const ModelVertexLayout& layout, int32_t firstMeshRecord, float scale) {
    if (scale <= 0.0f || !g_model.IsValidIndex(layout.model) || !layout.vertices) return;
    const s_model_t& model = g_model[layout.model];
    if (!model.source) return;
    const std::vector<s_vertexinfo_t>& sourceVertices = model.source->vertices;
    const std::vector<s_vertexinfo_t>& vertices = *layout.vertices;

    // The source vertex of every layout vertex, -1 when none matches.
    std::unordered_map<PositionNormalKey, int, PositionNormalHash> byPositionNormal;
    byPositionNormal.reserve(sourceVertices.size());
    // emplace keeps the first entry for a repeated key, so among identical source vertices the
    // lowest index is the one matched.
    for (size_t v = 0; v < sourceVertices.size(); ++v) byPositionNormal.emplace(KeyOf(sourceVertices[v]), (int)v);
    std::vector<int> sourceOf(vertices.size(), -1);
    for (size_t v = 0; v < vertices.size(); ++v) {
        // Relies on the layout listing the source's vertices first and in the same order; only
        // those after them are looked up by key.
        if (v < sourceVertices.size()) {
            sourceOf[v] = (int)v;
        } else {
            const auto found = byPositionNormal.find(KeyOf(vertices[v]));
            if (found != byPositionNormal.end()) sourceOf[v] = found->second;
        }
    }
    // Layout vertices per source vertex (compressed rows), and each layout
    // vertex's mesh and place in it.
    std::vector<int> start(sourceVertices.size() + 1, 0), users;
    // Counts go one slot late so that the running sum turns them into row starts. For two source
    // vertices and sourceOf {0, 1, 1}, start goes from {0, 1, 2} to {0, 1, 3}, and source vertex 1
    // owns users[1] and users[2].
    for (int s : sourceOf)
        if (s >= 0) ++start[(size_t)s + 1];
    for (size_t i = 0; i < sourceVertices.size(); ++i) start[i + 1] += start[i];
    users.resize((size_t)start.back());
    // A moving write position per row; start itself must stay intact for the lookups below.
    std::vector<int> fill(start.begin(), start.end() - 1);
    for (size_t v = 0; v < vertices.size(); ++v)
        if (sourceOf[v] >= 0) users[(size_t)fill[(size_t)sourceOf[v]]++] = (int)v;
    std::vector<int> meshOf(vertices.size(), -1), placeOf(vertices.size(), -1);
    for (size_t k = 0; k < layout.meshes.size(); ++k)
        for (size_t i = 0; i < layout.meshes[k].vertices.size(); ++i) {
            const int v = layout.meshes[k].vertices[i];
            meshOf[(size_t)v] = (int)k;
            placeOf[(size_t)v] = (int)i;
        }

    for (size_t k = 0; k < layout.meshes.size(); ++k) {
        // Per key, the deltas that land on this mesh.
        std::vector<std::pair<const s_flexkey_t*, std::vector<Placed>>> flexes;
        for (const s_flexkey_t& key : g_flexkey) {
            if (key.imodel != layout.model) continue;
            const std::vector<s_vertanim_t>* deltas = KeyDeltas(key);
            if (!deltas) continue;
            std::vector<Placed> placed;
            for (const s_vertanim_t& d : *deltas) {
                // The vertex index comes from the animation data and is used to index start, so
                // one outside the source is skipped.
                if (d.vertex < 0 || (size_t)d.vertex >= sourceVertices.size()) continue;
                // One delta can land on several layout vertices, such as the LOD 0 vertex and a
                // matching one added by a lower LOD.
                for (int i = start[(size_t)d.vertex]; i < start[(size_t)d.vertex + 1]; ++i) {
                    const int v = users[(size_t)i];
                    if (meshOf[(size_t)v] == (int)k) placed.push_back(Placed{placeOf[(size_t)v], &d});
                }
            }
            if (placed.empty()) continue;
            // Ascending order puts the largest place last, which the check and the trimming from
            // the back depend on.
            std::stable_sort(placed.begin(), placed.end(),
                             [](const Placed& a, const Placed& b) { return a.place < b.place; });
            if (placed.back().place > 65535) {
                MdlWarning("flex \"%s\" on model %s: a mesh vertex past 65535 cannot be flexed, dropping it\n",
                           key.animationName, model.name);
                while (!placed.empty() && placed.back().place > 65535) placed.pop_back();
            }
            flexes.emplace_back(&key, std::move(placed));
        }
        const int32_t meshRecord = firstMeshRecord + int32_t(k * sizeof(mstudiomesh_t));
        // Offsets are relative to the record that holds them. This one is set even for a mesh
        // without flexes, whose count is then 0.
        mdl.As<mstudiomesh_t>(meshRecord)->flexindex = mdl.Cursor() - meshRecord;
        mdl.As<mstudiomesh_t>(meshRecord)->numflexes = int32_t(flexes.size());
        if (flexes.empty()) continue;
        int32_t flexRecords;
        // All flex records of the mesh are reserved as one array before any vertex data, so record
        // f is found by plain multiplication below.
        mdl.AppendRecords<mstudioflex_t>(int64_t(flexes.size()), &flexRecords);
        for (size_t f = 0; f < flexes.size(); ++f) {
            const s_flexkey_t& key = *flexes[f].first;
            const std::vector<Placed>& placed = flexes[f].second;
            // The record type is chosen per flex, so a single nonzero wrinkle puts all its
            // vertices in the wrinkle layout.
            bool wrinkled = false;
            for (const Placed& p : placed) wrinkled |= p.delta->wrinkle != 0.0f;
            const int32_t record = flexRecords + int32_t(f * sizeof(mstudioflex_t));
            const int64_t count = int64_t(placed.size());
            int32_t verts;
            if (wrinkled) {
                auto* out = mdl.AppendRecords<mstudiovertanim_wrinkle_t>(count, &verts);
                FillVertAnims(out, placed, scale);
                for (size_t i = 0; i < placed.size(); ++i) out[i].wrinkledelta = Fixed(placed[i].delta->wrinkle, scale);
            } else {
                FillVertAnims(mdl.AppendRecords<mstudiovertanim_t>(count, &verts), placed, scale);
            }
            // Pads after the vertex records so that whatever is appended next starts on a multiple
            // of 4.
            mdl.Align(4);
            mstudioflex_t* flex = mdl.As<mstudioflex_t>(record);
            flex->flexdesc = key.flexdesc;
            for (int t = 0; t < 4; ++t) flex->target[t] = key.target[t];
            flex->numverts = int32_t(count);
            // Measured from this flex record, not from the mesh: a record at 1000 with vertices at
            // 1120 stores 120.
            flex->vertindex = verts - record;
            flex->flexpair = key.flexpair;
            flex->vertanimtype = wrinkled ? 1 : 0;
        }
    }
}
