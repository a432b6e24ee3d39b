// Bounding boxes of the sequences and the model centre. A sequence's box
// covers every vertex of every $model under the pose of every frame of every
// animation it blends (delta animations only make sense on a base pose and
// are left out); a sequence without usable frames takes the bind pose. With
// no vertices at all, the bone origins stand in for them.
#include "compiler/process/postprocess.h"
#include "compiler/state/compilestate.h"
#include "compiler/state/parallel.h"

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
};

// The box of a run of poses, grown from no point (the first point sets it)
// so that runs can be grown apart and joined in order afterwards. Growing
// keeps the earlier value unless it is strictly smaller (larger), the
// choice of the min/max instructions: after a NaN point an axis restarts
// from the next point, ties keep the later point (-0 against +0). A run
// remembers per axis whether it met a NaN, since whatever came before the
// run then no longer matters; that makes joining exact.
struct PartBox {
    Vector mins, maxs;
    bool nan[3] = {false, false, false};
    bool empty = true;

    void Add(const Vector& p) {
        if (empty) {
            mins = maxs = p;
            empty = false;
        } else {
            mins = mins.Min(p);
            maxs = maxs.Max(p);
        }
        for (int a = 0; a < 3; ++a) nan[a] |= p[a] != p[a];
    }
};

// What growing `box` over the run's points one by one would give.
void Join(Box& box, const PartBox& part) {
    if (part.empty) return;
    for (int a = 0; a < 3; ++a) {
        if (part.nan[a]) {
            box.mins[a] = part.mins[a];
            box.maxs[a] = part.maxs[a];
        } else {
            box.mins[a] = box.mins[a] < part.mins[a] ? box.mins[a] : part.mins[a];
            box.maxs[a] = box.maxs[a] > part.maxs[a] ? box.maxs[a] : part.maxs[a];
        }
    }
    box.empty = false;
}

#if defined(__SSE2__)
// The x, y and z of a point in the lanes of one register: each lane does
// the scalar arithmetic above in the same order (row r of the matrix is
// lane r), and min/max keep the scalar choice on ties and NaNs, so the box
// comes out bit for bit the same.
void AddPoseColumns(PartBox& box, const std::vector<matrix3x4_t>& pose, const SkinnedVertices& vertices) {
    const size_t count = vertices.start.size() - 1;
    if (count == 0) return;
    struct Columns {
        __m128 c[4];
    };
    std::vector<Columns> columns(pose.size());
    for (size_t b = 0; b < pose.size(); ++b) {
        const matrix3x4_t& m = pose[b];
        for (int c = 0; c < 4; ++c) columns[b].c[c] = _mm_setr_ps(m.m[0][c], m.m[1][c], m.m[2][c], 0.0f);
    }
    // A NaN start makes the first point the box.
    const __m128 none = _mm_set1_ps(__builtin_nanf(""));
    __m128 mins = box.empty ? none : _mm_setr_ps(box.mins.x, box.mins.y, box.mins.z, 0.0f);
    __m128 maxs = box.empty ? none : _mm_setr_ps(box.maxs.x, box.maxs.y, box.maxs.z, 0.0f);
    __m128 nans = _mm_setzero_ps();
    const SkinnedWeight* weights = vertices.weights.data();
    const uint32_t* first = vertices.start.data();
    for (size_t i = 0; i < count; ++i) {
        __m128 p = _mm_setzero_ps();
        for (const SkinnedWeight* w = weights + first[i]; w < weights + first[i + 1]; ++w) {
            const Columns& m = columns[(size_t)w->bone];
            __m128 t = _mm_add_ps(_mm_mul_ps(m.c[0], _mm_set1_ps(w->local.x)), _mm_mul_ps(m.c[1], _mm_set1_ps(w->local.y)));
            t = _mm_add_ps(t, _mm_mul_ps(m.c[2], _mm_set1_ps(w->local.z)));
            t = _mm_add_ps(t, m.c[3]);
            p = _mm_add_ps(p, _mm_mul_ps(t, _mm_set1_ps(w->weight)));
        }
        mins = _mm_min_ps(mins, p);
        maxs = _mm_max_ps(maxs, p);
        nans = _mm_or_ps(nans, _mm_cmpunord_ps(p, p));
    }
    alignas(16) float out[4];
    _mm_store_ps(out, mins);
    box.mins = Vector(out[0], out[1], out[2]);
    _mm_store_ps(out, maxs);
    box.maxs = Vector(out[0], out[1], out[2]);
    const int nanLanes = _mm_movemask_ps(nans);
    for (int a = 0; a < 3; ++a) box.nan[a] |= (nanLanes >> a) & 1;
    box.empty = false;
}
#endif

void AddPose(PartBox& box, const std::vector<matrix3x4_t>& pose, const SkinnedVertices& vertices) {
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

// A run of frames of one animation, boxed on its own thread.
struct FrameRun {
    size_t set;  // index of the animation set the run belongs to
    int animation, first, end;
    PartBox box;
};

}  // namespace

void ComputeSequenceBounds() {
    if (g_sequence.IsEmpty()) return;
    const SkinnedVertices vertices = CollectSkinnedVertices();
    std::vector<matrix3x4_t> bindPose;
    for (const s_finalbone_t& bone : g_bonetable) bindPose.push_back(bone.boneToPose);

    // Sequences blending the same animations get the same box.
    std::map<std::vector<int>, size_t> setIndex;
    std::vector<size_t> setOfSequence;
    size_t sets = 0;
    std::vector<FrameRun> runs;
    const int totalFrames = [] {
        int frames = 0;
        for (const s_compiledanim_t& animation : g_animation) frames += (int)animation.frames.size();
        return frames;
    }();
    // Runs short enough to keep every thread busy, long enough to be worth one.
    const int runLength = std::max(1, totalFrames / int(4 * ParallelThreadCount()));
    for (const s_seqrecord_t& sequence : g_sequence) {
        std::vector<int> used;
        for (int index : sequence.animations)
            if (g_animation.IsValidIndex(index) && !(g_animation[index].animFlags & STUDIO_DELTA)) used.push_back(index);
        auto known = setIndex.find(used);
        if (known == setIndex.end()) {
            for (int index : used) {
                const int frames = (int)g_animation[index].frames.size();
                for (int f = 0; f < frames; f += runLength)
                    runs.push_back({sets, index, f, std::min(frames, f + runLength), PartBox()});
            }
            known = setIndex.emplace(std::move(used), sets++).first;
        }
        setOfSequence.push_back(known->second);
    }

    ParallelFor(runs.size(), [&](size_t r) {
        FrameRun& run = runs[r];
        const s_compiledanim_t& animation = g_animation[run.animation];
        std::vector<matrix3x4_t> pose, lastPose;
        for (int f = run.first; f < run.end; ++f) {
            if (!ExtractAnimationFrame(animation, f, pose)) continue;
            // A pose repeating the one just added cannot change the box.
            if (!pose.empty() && pose.size() == lastPose.size() &&
                std::memcmp(pose.data(), lastPose.data(), pose.size() * sizeof(matrix3x4_t)) == 0)
                continue;
            AddPose(run.box, pose, vertices);
            lastPose = pose;
        }
    });

    std::vector<Box> boxes(sets);
    for (const FrameRun& run : runs) Join(boxes[run.set], run.box);
    for (Box& box : boxes) {
        if (box.empty) {
            PartBox bind;
            AddPose(bind, bindPose, vertices);
            Join(box, bind);
        }
        if (box.empty) {
            PartBox origin;
            origin.Add(Vector());
            Join(box, origin);
        }
    }
    for (int i = 0; i < g_sequence.Count(); ++i) {
        g_sequence[i].bmin = boxes[setOfSequence[(size_t)i]].mins;
        g_sequence[i].bmax = boxes[setOfSequence[(size_t)i]].maxs;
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
