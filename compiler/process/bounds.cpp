// Bounding boxes of the sequences and the model centre. A sequence's box
// covers every vertex of every $model under the pose of every frame of every
// animation it blends (delta animations only make sense on a base pose and
// are left out); a sequence without usable frames takes the bind pose. With
// no vertices at all, the bone origins stand in for them.
#include "compiler/process/postprocess.h"
#include "compiler/state/compilestate.h"

#include <algorithm>
#include <cfloat>
#include <cstdint>
#include <cstring>
#include <map>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

namespace {

struct SkinnedWeight {
    int bone;
    float weight;
    Vector local;  // the vertex in the bone's bind space
};

// Every vertex of every model as bone-space points with their weights, in
// one flat list: vertex i has weights[start[i]] up to weights[start[i + 1]].
// Kept flat because every frame of every sequence walks all of it.
struct SkinnedVertices {
    std::vector<SkinnedWeight> weights;
    std::vector<uint32_t> start{0};
    int maxBone = -1;
    bool Empty() const { return start.size() < 2; }
};

bool SameWeights(const SkinnedVertices& v, size_t a, size_t b) {
    const uint32_t count = v.start[a + 1] - v.start[a];
    return count == v.start[b + 1] - v.start[b] &&
           std::memcmp(&v.weights[v.start[a]], &v.weights[v.start[b]], count * sizeof(SkinnedWeight)) == 0;
}

// Drops every vertex whose weights repeat bit for bit in a later vertex:
// both land on the same point in every pose, and keeping the last copy in
// place keeps the box the same even where a pose gives a NaN point (after a
// NaN the running box restarts from the next point).
void DropRepeatedVertices(SkinnedVertices* v) {
    static_assert(sizeof(SkinnedWeight) == 20, "compared as bytes");
    const size_t count = v->start.size() - 1;
    std::vector<std::pair<uint64_t, uint32_t>> byHash(count);
    for (size_t i = 0; i < count; ++i) {
        uint64_t hash = 1469598103934665603ull;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&v->weights[v->start[i]]);
        for (size_t k = 0; k < (v->start[i + 1] - v->start[i]) * sizeof(SkinnedWeight); ++k)
            hash = (hash ^ bytes[k]) * 1099511628211ull;
        byHash[i] = {hash, uint32_t(i)};
    }
    std::sort(byHash.begin(), byHash.end());
    std::vector<uint8_t> drop(count, 0);
    size_t dropped = 0;
    for (size_t run = 0; run < count;) {
        size_t end = run + 1;
        while (end < count && byHash[end].first == byHash[run].first) ++end;
        for (size_t a = run; a + 1 < end; ++a)
            for (size_t b = a + 1; b < end; ++b)
                if (SameWeights(*v, byHash[a].second, byHash[b].second)) {
                    drop[byHash[a].second] = 1;
                    ++dropped;
                    break;
                }
        run = end;
    }
    if (dropped == 0) return;
    SkinnedVertices kept;
    kept.maxBone = v->maxBone;
    kept.start.reserve(count - dropped + 1);
    kept.weights.reserve(v->weights.size());
    for (size_t i = 0; i < count; ++i) {
        if (drop[i]) continue;
        kept.weights.insert(kept.weights.end(), v->weights.begin() + v->start[i], v->weights.begin() + v->start[i + 1]);
        kept.start.push_back(uint32_t(kept.weights.size()));
    }
    *v = std::move(kept);
}

SkinnedVertices CollectSkinnedVertices() {
    SkinnedVertices vertices;
    const int boneCount = g_bonetable.Count();
    std::vector<matrix3x4_t> inverseBind((size_t)boneCount);
    for (int b = 0; b < boneCount; ++b) Mat34_InvertOrthonormal(g_bonetable[b].boneToPose, inverseBind[(size_t)b]);
    size_t total = 0;
    for (const s_model_t& model : g_model)
        if (model.source) total += model.source->vertices.size();
    vertices.start.reserve(total + 1);
    vertices.weights.reserve(total);
    for (const s_model_t& model : g_model) {
        const s_loadedsource_t* source = model.source;
        if (!source) continue;
        for (const s_vertexinfo_t& vertex : source->vertices) {
            const int count = std::min(vertex.boneweight.numbones, MAXSTUDIOBONEWEIGHTS);
            for (int w = 0; w < count; ++w) {
                const int node = vertex.boneweight.bone[w];
                int bone = node >= 0 && (size_t)node < source->nodeToBone.size() ? source->nodeToBone[(size_t)node] : 0;
                if (bone < 0 || bone >= boneCount) continue;
                vertices.weights.push_back({bone, vertex.boneweight.weight[w],
                                            Mat34_VectorTransform(inverseBind[(size_t)bone], vertex.position)});
                vertices.maxBone = std::max(vertices.maxBone, bone);
            }
            // A vertex without a usable weight is left out.
            if (vertices.weights.size() > vertices.start.back()) vertices.start.push_back(uint32_t(vertices.weights.size()));
        }
    }
    DropRepeatedVertices(&vertices);
    return vertices;
}

// The same arithmetic, in the same order, as Mat34_VectorTransform followed
// by the weighting, inline for the per-frame loop.
inline void AddWeighted(const matrix3x4_t& m, const SkinnedWeight& w, Vector& p) {
    const Vector& v = w.local;
    p.x += (m.m[0][0] * v.x + m.m[0][1] * v.y + m.m[0][2] * v.z + m.m[0][3]) * w.weight;
    p.y += (m.m[1][0] * v.x + m.m[1][1] * v.y + m.m[1][2] * v.z + m.m[1][3]) * w.weight;
    p.z += (m.m[2][0] * v.x + m.m[2][1] * v.y + m.m[2][2] * v.z + m.m[2][3]) * w.weight;
}

struct Box {
    Vector mins{FLT_MAX, FLT_MAX, FLT_MAX};
    Vector maxs{-FLT_MAX, -FLT_MAX, -FLT_MAX};
    bool empty = true;
    void Add(const Vector& p) {
        mins = mins.Min(p);
        maxs = maxs.Max(p);
        empty = false;
    }
};

#if defined(__SSE2__)
// The x, y and z of a point in the lanes of one register: each lane does
// the scalar arithmetic above in the same order (row r of the matrix is
// lane r), and min/max keep the scalar choice on ties and NaNs, so the box
// comes out bit for bit the same.
void AddPoseColumns(Box& box, const std::vector<matrix3x4_t>& pose, const SkinnedVertices& vertices) {
    struct Columns {
        __m128 c[4];
    };
    std::vector<Columns> columns(pose.size());
    for (size_t b = 0; b < pose.size(); ++b) {
        const matrix3x4_t& m = pose[b];
        for (int c = 0; c < 4; ++c) columns[b].c[c] = _mm_setr_ps(m.m[0][c], m.m[1][c], m.m[2][c], 0.0f);
    }
    __m128 mins = _mm_setr_ps(box.mins.x, box.mins.y, box.mins.z, 0.0f);
    __m128 maxs = _mm_setr_ps(box.maxs.x, box.maxs.y, box.maxs.z, 0.0f);
    const SkinnedWeight* weights = vertices.weights.data();
    const uint32_t* start = vertices.start.data();
    const size_t count = vertices.start.size() - 1;
    for (size_t i = 0; i < count; ++i) {
        __m128 p = _mm_setzero_ps();
        for (const SkinnedWeight* w = weights + start[i]; w < weights + start[i + 1]; ++w) {
            const Columns& m = columns[(size_t)w->bone];
            __m128 t = _mm_add_ps(_mm_mul_ps(m.c[0], _mm_set1_ps(w->local.x)), _mm_mul_ps(m.c[1], _mm_set1_ps(w->local.y)));
            t = _mm_add_ps(t, _mm_mul_ps(m.c[2], _mm_set1_ps(w->local.z)));
            t = _mm_add_ps(t, m.c[3]);
            p = _mm_add_ps(p, _mm_mul_ps(t, _mm_set1_ps(w->weight)));
        }
        mins = _mm_min_ps(mins, p);
        maxs = _mm_max_ps(maxs, p);
    }
    if (count == 0) return;
    alignas(16) float out[4];
    _mm_store_ps(out, mins);
    box.mins = Vector(out[0], out[1], out[2]);
    _mm_store_ps(out, maxs);
    box.maxs = Vector(out[0], out[1], out[2]);
    box.empty = false;
}
#endif

void AddPose(Box& box, const std::vector<matrix3x4_t>& pose, const SkinnedVertices& vertices) {
    if (vertices.Empty()) {
        for (const matrix3x4_t& bone : pose) box.Add(Mat34_GetOrigin(bone));
        return;
    }
    const SkinnedWeight* weights = vertices.weights.data();
    const size_t count = vertices.start.size() - 1;
    // A weight on a bone the pose lacks adds nothing; only a short pose
    // needs the check.
    const bool checked = vertices.maxBone >= 0 && (size_t)vertices.maxBone >= pose.size();
    const matrix3x4_t* bones = pose.data();
    const uint32_t* start = vertices.start.data();
#if defined(__SSE2__)
    if (!checked) {
        AddPoseColumns(box, pose, vertices);
        return;
    }
#endif
    for (size_t i = 0; i < count; ++i) {
        Vector p;
        const SkinnedWeight* w = weights + start[i];
        const SkinnedWeight* end = weights + start[i + 1];
        if (checked) {
            for (; w < end; ++w)
                if ((size_t)w->bone < pose.size()) AddWeighted(bones[w->bone], *w, p);
        } else {
            for (; w < end; ++w) AddWeighted(bones[w->bone], *w, p);
        }
        box.Add(p);
    }
}

}  // namespace

void ComputeSequenceBounds() {
    if (g_sequence.IsEmpty()) return;
    const SkinnedVertices vertices = CollectSkinnedVertices();
    std::vector<matrix3x4_t> bindPose;
    for (const s_finalbone_t& bone : g_bonetable) bindPose.push_back(bone.boneToPose);
    std::vector<matrix3x4_t> pose, lastPose;
    // Sequences blending the same animations get the same box.
    std::map<std::vector<int>, Box> boxOfAnimations;
    for (s_seqrecord_t& sequence : g_sequence) {
        std::vector<int> used;
        for (int index : sequence.animations)
            if (g_animation.IsValidIndex(index) && !(g_animation[index].animFlags & STUDIO_DELTA)) used.push_back(index);
        auto known = boxOfAnimations.find(used);
        if (known == boxOfAnimations.end()) {
            Box box;
            lastPose.clear();
            for (int index : used) {
                const s_compiledanim_t& animation = g_animation[index];
                for (int f = 0; f < (int)animation.frames.size(); ++f) {
                    if (!ExtractAnimationFrame(animation, f, pose)) continue;
                    // A pose repeating the one just added cannot change the box.
                    if (!pose.empty() && pose.size() == lastPose.size() &&
                        std::memcmp(pose.data(), lastPose.data(), pose.size() * sizeof(matrix3x4_t)) == 0)
                        continue;
                    AddPose(box, pose, vertices);
                    lastPose = pose;
                }
            }
            if (box.empty) AddPose(box, bindPose, vertices);
            if (box.empty) box.Add(Vector());
            known = boxOfAnimations.emplace(std::move(used), box).first;
        }
        sequence.bmin = known->second.mins;
        sequence.bmax = known->second.maxs;
    }
}

void ComputeModelCenter() {
    if (g_compileState.modelCenterSet) return;
    g_compileState.modelCenterSet = true;
    if (g_sequence.IsEmpty()) {
        g_compileState.modelCenter = Vector();
        return;
    }
    const s_seqrecord_t& first = g_sequence[0];
    g_compileState.modelCenter = (first.bmin + first.bmax) * 0.5f;
}
