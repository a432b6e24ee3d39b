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
#include <cmath>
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

// Vertices on the same bones, in runs of up to 256, with a box around each
// of its bones' bind-space points: posed, the boxes bound every point of
// the run, so a run whose bound lies strictly inside the box grown so far
// cannot change it (not even on a tie) and is passed over.
struct ClusterBone {
    int bone;
    double lo[3], hi[3], extent[3];  // extent: the largest |coordinate|
};
struct VertexCluster {
    uint32_t first, end;          // its vertices
    uint32_t firstBone, endBone;  // its bones in SkinnedVertices::clusterBones
    double weightLo, weightHi;    // least and greatest sum of a vertex's weights
};

// Every vertex of every model as bone-space points with their weights, in
// one flat list: vertex i has weights[start[i]] up to weights[start[i + 1]].
// Kept flat because every frame of every sequence walks all of it.
struct SkinnedVertices {
    std::vector<SkinnedWeight> weights;
    std::vector<uint32_t> start{0};
    int maxBone = -1;
    // The list is kept grouped by bones; inOrder[k] is the k-th vertex in
    // the models' order, the order a pose is walked in where it matters.
    std::vector<uint32_t> inOrder;
    // Clusters exist only where every point and weight is finite and no
    // weight negative; boneExtent[b] is the largest |coordinate| on bone b.
    std::vector<VertexCluster> clusters;
    std::vector<ClusterBone> clusterBones;
    std::vector<double> boneExtent;
    double weightHi = 0;
    bool Empty() const { return start.size() < 2; }
};

bool SameWeights(const SkinnedVertices& v, size_t a, size_t b) {
    const uint32_t count = v.start[a + 1] - v.start[a];
    return count == v.start[b + 1] - v.start[b] &&
           std::memcmp(&v.weights[v.start[a]], &v.weights[v.start[b]], count * sizeof(SkinnedWeight)) == 0;
}

// Marks every vertex whose weights repeat bit for bit in a later vertex:
// both land on the same point in every pose, and keeping the last copy in
// place keeps the box the same even where a pose gives a NaN point (after a
// NaN the running box restarts from the next point).
std::vector<uint8_t> RepeatedVertices(const SkinnedVertices& v) {
    static_assert(sizeof(SkinnedWeight) == 20, "compared as bytes");
    const size_t count = v.start.size() - 1;
    std::vector<uint8_t> repeated(count, 0);
    size_t size = 16;
    while (size < count * 2) size *= 2;
    struct Slot {
        uint32_t hash, vertex;
    };
    constexpr uint32_t kEmpty = UINT32_MAX;
    std::vector<Slot> table(size, Slot{0, kEmpty});
    std::vector<uint64_t> hashes(count);
    for (size_t i = 0; i < count; ++i) {
        uint64_t hash = 1469598103934665603ull;
        const auto* bytes = reinterpret_cast<const uint8_t*>(&v.weights[v.start[i]]);
        for (size_t k = 0; k < (v.start[i + 1] - v.start[i]) * sizeof(SkinnedWeight); k += 4) {
            uint32_t word;
            std::memcpy(&word, bytes + k, 4);
            hash = (hash ^ word) * 1099511628211ull;
        }
        hashes[i] = hash ^ (hash >> 29);
    }
    // From the last vertex back, each looking for a later copy; the table is
    // far larger than the caches, so slots are fetched a few vertices ahead.
    constexpr size_t kAhead = 16;
    for (size_t i = count; i-- > 0;) {
        if (i >= kAhead) __builtin_prefetch(&table[size_t(hashes[i - kAhead]) & (size - 1)]);
        const uint64_t hash = hashes[i];
        size_t slot = size_t(hash) & (size - 1);
        for (; table[slot].vertex != kEmpty; slot = (slot + 1) & (size - 1))
            if (table[slot].hash == uint32_t(hash >> 32) && SameWeights(v, table[slot].vertex, i)) break;
        if (table[slot].vertex != kEmpty)
            repeated[i] = 1;
        else
            table[slot] = Slot{uint32_t(hash >> 32), uint32_t(i)};
    }
    return repeated;
}

// Drops the repeated vertices and sorts the rest by the bones they hang on
// (keeping the models' order within a set of bones, where neighbours mostly
// lie close), then cuts each set into clusters of up to 256 vertices.
void GroupIntoClusters(SkinnedVertices* v) {
    const size_t count = v->start.size() - 1;
    const std::vector<uint8_t> repeated = RepeatedVertices(*v);
    bool boundable = v->maxBone <= 255;
    for (const SkinnedWeight& w : v->weights)
        boundable &= std::isfinite(w.weight) && w.weight >= 0 && std::isfinite(w.local.x) &&
                     std::isfinite(w.local.y) && std::isfinite(w.local.z);

    // The key: the vertex's bones in ascending order, one byte each above
    // its count; without clusters every vertex has the same key and the
    // list keeps its order.
    auto key = [&](size_t i) {
        if (!boundable) return uint64_t(0);
        uint8_t bones[MAXSTUDIOBONEWEIGHTS] = {};
        const uint32_t n = std::min<uint32_t>(v->start[i + 1] - v->start[i], MAXSTUDIOBONEWEIGHTS);
        for (uint32_t k = 0; k < n; ++k) bones[k] = uint8_t(v->weights[v->start[i] + k].bone);
        std::sort(bones, bones + n);
        uint64_t value = n;
        for (uint32_t k = 0; k < n; ++k) value = (value << 8) | bones[k];
        return value;
    };
    // Sets numbered as they first come; a counting sort places the vertices.
    std::vector<uint32_t> setOf(count);
    std::vector<uint64_t> setKeys;
    std::vector<uint32_t> setVertices, setWeights;
    {
        // Few distinct sets: a small open table of them stays in the cache.
        std::vector<uint32_t> table(64, UINT32_MAX);
        auto slotOf = [&](uint64_t k) {
            size_t slot = size_t((k * 0x9E3779B97F4A7C15ull) >> 40) & (table.size() - 1);
            while (table[slot] != UINT32_MAX && setKeys[table[slot]] != k) slot = (slot + 1) & (table.size() - 1);
            return slot;
        };
        for (size_t i = 0; i < count; ++i) {
            if (repeated[i]) continue;
            const uint64_t k = key(i);
            size_t slot = slotOf(k);
            if (table[slot] == UINT32_MAX) {
                table[slot] = uint32_t(setKeys.size());
                setKeys.push_back(k);
                setVertices.push_back(0);
                setWeights.push_back(0);
                if (setKeys.size() * 2 > table.size()) {
                    table.assign(table.size() * 2, UINT32_MAX);
                    for (size_t set = 0; set < setKeys.size(); ++set) table[slotOf(setKeys[set])] = uint32_t(set);
                    slot = slotOf(k);
                }
            }
            const uint32_t set = table[slot];
            setOf[i] = set;
            ++setVertices[set];
            setWeights[set] += v->start[i + 1] - v->start[i];
        }
    }
    std::vector<uint32_t> vertexAt(setKeys.size()), weightAt(setKeys.size());
    uint32_t vertices = 0, weights = 0;
    for (size_t set = 0; set < setKeys.size(); ++set) {
        vertexAt[set] = vertices;
        weightAt[set] = weights;
        vertices += setVertices[set];
        weights += setWeights[set];
    }
    SkinnedVertices grouped;
    grouped.maxBone = v->maxBone;
    grouped.weights.resize(weights);
    grouped.start.resize(size_t(vertices) + 1);
    grouped.start[0] = 0;
    grouped.inOrder.resize(vertices);
    for (size_t i = 0, kept = 0; i < count; ++i) {
        if (repeated[i]) continue;
        const uint32_t set = setOf[i], n = v->start[i + 1] - v->start[i];
        const uint32_t at = vertexAt[set]++;
        std::copy_n(v->weights.begin() + v->start[i], n, grouped.weights.begin() + weightAt[set]);
        weightAt[set] += n;
        grouped.start[size_t(at) + 1] = weightAt[set];
        grouped.inOrder[kept++] = at;
    }
    *v = SkinnedVertices();
    if (!boundable || vertices == 0) {
        *v = std::move(grouped);
        return;
    }

    grouped.boneExtent.assign(size_t(grouped.maxBone) + 1, 0.0);
    constexpr uint32_t kVertices = 256;
    VertexCluster cluster{};
    uint32_t setEnd = 0;
    for (size_t set = 0, g = 0; g < vertices; ++g) {
        if (g == setEnd || g - cluster.first == kVertices) {
            if (g > 0) grouped.clusters.push_back(cluster);
            if (g == setEnd) setEnd += setVertices[set++];
            const uint32_t at = uint32_t(grouped.clusterBones.size());
            cluster = VertexCluster{uint32_t(g), uint32_t(g), at, at, 0, 0};
        }
        double sum = 0;
        for (uint32_t k = grouped.start[g]; k < grouped.start[g + 1]; ++k) {
            const SkinnedWeight* w = &grouped.weights[k];
            sum += w->weight;
            uint32_t b = cluster.firstBone;
            while (b < cluster.endBone && grouped.clusterBones[b].bone != w->bone) ++b;
            if (b == cluster.endBone) {
                ClusterBone bone{w->bone, {}, {}, {}};
                for (int a = 0; a < 3; ++a) bone.lo[a] = bone.hi[a] = w->local[a];
                grouped.clusterBones.push_back(bone);
                ++cluster.endBone;
            }
            ClusterBone& bone = grouped.clusterBones[b];
            for (int a = 0; a < 3; ++a) {
                bone.lo[a] = std::min(bone.lo[a], double(w->local[a]));
                bone.hi[a] = std::max(bone.hi[a], double(w->local[a]));
                bone.extent[a] = std::max(std::fabs(bone.lo[a]), std::fabs(bone.hi[a]));
                double& extent = grouped.boneExtent[size_t(w->bone)];
                extent = std::max(extent, std::fabs(double(w->local[a])));
            }
        }
        if (cluster.end == cluster.first) cluster.weightLo = cluster.weightHi = sum;
        cluster.weightLo = std::min(cluster.weightLo, sum);
        cluster.weightHi = std::max(cluster.weightHi, sum);
        grouped.weightHi = std::max(grouped.weightHi, sum);
        cluster.end = uint32_t(g + 1);
    }
    grouped.clusters.push_back(cluster);
    *v = std::move(grouped);
}

// A pose's bone matrices in double, for bounding clusters.
struct PoseRows {
    double m[3][4];
};

// A box inside a sequence's box: its sides lie within the points of some
// of the sequence's vertices and poses.
struct InnerBox {
    double lo[3] = {HUGE_VAL, HUGE_VAL, HUGE_VAL};
    double hi[3] = {-HUGE_VAL, -HUGE_VAL, -HUGE_VAL};
};

// Whether every posed point of the cluster lies strictly inside the box on
// every axis. The bound is worked in double around the points' bind-space
// boxes and widened far beyond the rounding of the float arithmetic that
// places the points (a few units in the last place of the sum of the
// terms' magnitudes).
bool ClusterInside(const VertexCluster& c, const ClusterBone* bones, const PoseRows* rows, const double* mins,
                   const double* maxs) {
    for (int a = 0; a < 3; ++a) {
        double low = HUGE_VAL, high = -HUGE_VAL, magnitude = 0;
        for (uint32_t b = c.firstBone; b < c.endBone; ++b) {
            const ClusterBone& bone = bones[b];
            const double* m = rows[bone.bone].m[a];
            double lo = m[3], hi = m[3], size = std::fabs(m[3]);
            for (int k = 0; k < 3; ++k) {
                const double x = m[k] * bone.lo[k], y = m[k] * bone.hi[k];
                lo += std::min(x, y);
                hi += std::max(x, y);
                size += std::fabs(m[k]) * bone.extent[k];
            }
            low = std::min(low, lo);
            high = std::max(high, hi);
            magnitude = std::max(magnitude, size);
        }
        const double margin = 1e-5 * c.weightHi * magnitude + 1e-30;
        const double upper = std::max(c.weightLo * high, c.weightHi * high);
        const double lower = std::min(c.weightLo * low, c.weightHi * low);
        if (!(upper + margin < maxs[a] && lower - margin > mins[a])) return false;
    }
    return true;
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
    GroupIntoClusters(&vertices);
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

// Whether a pose puts every point at a finite place far from overflow, so
// that the clusters may be walked in any order and bounded.
bool PoseIsBoundable(const std::vector<matrix3x4_t>& pose, const SkinnedVertices& vertices) {
    if (vertices.clusters.empty()) return false;
    for (size_t b = 0; b < vertices.boneExtent.size() && b < pose.size(); ++b)
        for (int r = 0; r < 3; ++r) {
            double size = std::fabs(double(pose[b].m[r][3]));
            for (int k = 0; k < 3; ++k) size += std::fabs(double(pose[b].m[r][k])) * vertices.boneExtent[b];
            if (!(vertices.weightHi * size < 1e37)) return false;  // also a NaN or infinite entry
        }
    return true;
}

#if defined(__SSE2__)
// The x, y and z of a point in the lanes of one register: each lane does
// the scalar arithmetic above in the same order (row r of the matrix is
// lane r), and min/max keep the scalar choice on ties and NaNs, so the box
// comes out bit for bit the same.
void AddPoseColumns(PartBox& box, const std::vector<matrix3x4_t>& pose, const SkinnedVertices& vertices,
                    const InnerBox* inner) {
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
    auto point = [&](size_t i) {
        __m128 p = _mm_setzero_ps();
        for (const SkinnedWeight* w = weights + first[i]; w < weights + first[i + 1]; ++w) {
            const Columns& m = columns[(size_t)w->bone];
            __m128 t = _mm_add_ps(_mm_mul_ps(m.c[0], _mm_set1_ps(w->local.x)), _mm_mul_ps(m.c[1], _mm_set1_ps(w->local.y)));
            t = _mm_add_ps(t, _mm_mul_ps(m.c[2], _mm_set1_ps(w->local.z)));
            t = _mm_add_ps(t, m.c[3]);
            p = _mm_add_ps(p, _mm_mul_ps(t, _mm_set1_ps(w->weight)));
        }
        return p;
    };
    bool added = false;
    auto add = [&](size_t i) {
        added = true;
        const __m128 p = point(i);
        mins = _mm_min_ps(mins, p);
        maxs = _mm_max_ps(maxs, p);
        nans = _mm_or_ps(nans, _mm_cmpunord_ps(p, p));
    };
    alignas(16) float out[4];
    if (PoseIsBoundable(pose, vertices)) {
        // With every point finite the box does not depend on the order the
        // points come in (a coordinate is a sum started from +0, so it is
        // never -0 and equal points are equal bits): the clusters are walked
        // in their own order, passing over those inside the box.
        std::vector<PoseRows> rows(pose.size());
        for (size_t b = 0; b < pose.size(); ++b)
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c) rows[b].m[r][c] = pose[b].m[r][c];
        alignas(16) float low[4], high[4];
        double lowest[3], highest[3];
        const InnerBox noInner;
        const InnerBox& within = inner ? *inner : noInner;
        for (size_t c = 0; c < vertices.clusters.size(); ++c) {
            const VertexCluster& cluster = vertices.clusters[c];
            _mm_store_ps(low, mins);
            _mm_store_ps(high, maxs);
            // The wider of the running box and the inner one; an empty
            // running box (NaN) takes the inner box's sides, or with none
            // sides at infinity that fail every test.
            for (int a = 0; a < 3; ++a) {
                lowest[a] = low[a] < within.lo[a] ? double(low[a]) : within.lo[a];
                highest[a] = high[a] > within.hi[a] ? double(high[a]) : within.hi[a];
            }
            if (ClusterInside(cluster, vertices.clusterBones.data(), rows.data(), lowest, highest)) continue;
            for (size_t i = cluster.first; i < cluster.end; ++i) add(i);
        }
    } else {
        for (uint32_t i : vertices.inOrder) add(i);
    }
    // Every cluster passed over by the inner box: an empty box stays empty.
    if (!added) return;
    _mm_store_ps(out, mins);
    box.mins = Vector(out[0], out[1], out[2]);
    _mm_store_ps(out, maxs);
    box.maxs = Vector(out[0], out[1], out[2]);
    const int nanLanes = _mm_movemask_ps(nans);
    for (int a = 0; a < 3; ++a) box.nan[a] |= (nanLanes >> a) & 1;
    box.empty = false;
}
#endif

// `inner`, where given, is a box of points the sequence's box is known to
// hold with no NaN point among any of its poses: a cluster strictly inside
// it cannot reach the sequence's box either, whatever the run's own box.
void AddPose(PartBox& box, const std::vector<matrix3x4_t>& pose, const SkinnedVertices& vertices,
             const InnerBox* inner = nullptr) {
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
        AddPoseColumns(box, pose, vertices, inner);
        return;
    }
#endif
    for (size_t k = 0; k < count; ++k) {
        const size_t i = vertices.inOrder[k];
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

constexpr int kInnerFrames = 16;  // poses of an animation an inner box is made of

// An inner box of the sequence blending `animations`, or false where one
// of its poses could give a NaN point (after which a box restarts, so no
// point is sure to count) or is walked without the clusters. Made of the
// first vertex of every cluster under some poses of each animation, each
// side pulled inwards past the rounding of the float arithmetic.
bool InnerBoxOf(const std::vector<int>& animations, const SkinnedVertices& vertices, InnerBox* inner) {
    if (vertices.clusters.empty()) return false;
    std::vector<matrix3x4_t> pose;
    for (int index : animations) {
        const s_compiledanim_t& animation = g_animation[index];
        // Frames spread over the animation: the runs of frames boxed apart
        // each start from this box, so the wider it is the less they walk.
        const int frames = (int)animation.frames.size();
        const int step = std::max(1, frames / kInnerFrames);
        for (int f = 0; f < frames; ++f) {
            if (!ExtractAnimationFrame(animation, f, pose)) continue;
            if ((size_t)vertices.maxBone >= pose.size() || !PoseIsBoundable(pose, vertices)) return false;
            if (f % step != 0) continue;
            for (const VertexCluster& cluster : vertices.clusters) {
                const uint32_t i = cluster.first;
                double p[3] = {0, 0, 0}, size[3] = {0, 0, 0};
                for (uint32_t k = vertices.start[i]; k < vertices.start[i + 1]; ++k) {
                    const SkinnedWeight& w = vertices.weights[k];
                    const matrix3x4_t& m = pose[(size_t)w.bone];
                    for (int a = 0; a < 3; ++a) {
                        double t = m.m[a][3], magnitude = std::fabs(double(m.m[a][3]));
                        for (int c = 0; c < 3; ++c) {
                            t += double(m.m[a][c]) * double(w.local[c]);
                            magnitude += std::fabs(double(m.m[a][c]) * double(w.local[c]));
                        }
                        p[a] += t * double(w.weight);
                        size[a] += magnitude * double(w.weight);
                    }
                }
                for (int a = 0; a < 3; ++a) {
                    const double margin = 1e-5 * size[a] + 1e-30;
                    inner->lo[a] = std::min(inner->lo[a], p[a] + margin);
                    inner->hi[a] = std::max(inner->hi[a], p[a] - margin);
                }
            }
        }
    }
    return true;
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
    std::vector<std::vector<int>> setAnimations;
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
            setAnimations.push_back(used);
            known = setIndex.emplace(std::move(used), sets++).first;
        }
        setOfSequence.push_back(known->second);
    }

    // Every run starts from an empty box: the inner box lets it pass over
    // most clusters from its first pose on.
    std::vector<InnerBox> inners(sets);
    std::vector<uint8_t> haveInner(sets, 0);
    ParallelFor(sets, [&](size_t set) { haveInner[set] = InnerBoxOf(setAnimations[set], vertices, &inners[set]); });

    // With most clusters passed over a thread boxes some 40 million vertex
    // poses in a few hundredths of a second: fewer of them than that would
    // cost more in starting and in shared caches than they save.
    const size_t vertexPoses = (vertices.start.size() - 1) * size_t(std::max(totalFrames, 0));
    ParallelPieces frameRuns;
    frameRuns.SetMaxThreads(unsigned(std::clamp<size_t>(vertexPoses / 40'000'000, 1, 1024)));
    frameRuns.Run(runs.size(), [&](size_t r) {
        FrameRun& run = runs[r];
        const InnerBox* inner = haveInner[run.set] ? &inners[run.set] : nullptr;
        const s_compiledanim_t& animation = g_animation[run.animation];
        std::vector<matrix3x4_t> pose, lastPose;
        for (int f = run.first; f < run.end; ++f) {
            if (!ExtractAnimationFrame(animation, f, pose)) continue;
            // A pose repeating the one just added cannot change the box.
            if (!pose.empty() && pose.size() == lastPose.size() &&
                std::memcmp(pose.data(), lastPose.data(), pose.size() * sizeof(matrix3x4_t)) == 0)
                continue;
            AddPose(run.box, pose, vertices, inner);
            lastPose = pose;
        }
    });
    frameRuns.ReplayAll();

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
