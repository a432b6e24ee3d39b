// Bounding boxes of the sequences and the model centre. A sequence's box
// covers every vertex of every $model under the pose of every frame of every
// animation it blends (delta animations only make sense on a base pose and
// are left out); a sequence without usable frames takes the bind pose. With
// no vertices at all, the bone origins stand in for them.
#include "compiler/process/postprocess.h"
#include "compiler/state/compilestate.h"

#include <cfloat>

namespace {

struct SkinnedWeight {
    int bone;
    float weight;
    Vector local;  // the vertex in the bone's bind space
};

// Every vertex of every model as bone-space points with their weights.
std::vector<std::vector<SkinnedWeight>> CollectSkinnedVertices() {
    std::vector<std::vector<SkinnedWeight>> vertices;
    const int boneCount = g_bonetable.Count();
    std::vector<matrix3x4_t> inverseBind((size_t)boneCount);
    for (int b = 0; b < boneCount; ++b) Mat34_InvertOrthonormal(g_bonetable[b].boneToPose, inverseBind[(size_t)b]);
    for (const s_model_t& model : g_model) {
        const s_loadedsource_t* source = model.source;
        if (!source) continue;
        for (const s_vertexinfo_t& vertex : source->vertices) {
            std::vector<SkinnedWeight> weights;
            const int count = std::min(vertex.boneweight.numbones, MAXSTUDIOBONEWEIGHTS);
            for (int w = 0; w < count; ++w) {
                const int node = vertex.boneweight.bone[w];
                int bone = node >= 0 && (size_t)node < source->nodeToBone.size() ? source->nodeToBone[(size_t)node] : 0;
                if (bone < 0 || bone >= boneCount) continue;
                weights.push_back({bone, vertex.boneweight.weight[w],
                                   Mat34_VectorTransform(inverseBind[(size_t)bone], vertex.position)});
            }
            if (!weights.empty()) vertices.push_back(std::move(weights));
        }
    }
    return vertices;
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

void AddPose(Box& box, const std::vector<matrix3x4_t>& pose, const std::vector<std::vector<SkinnedWeight>>& vertices) {
    if (vertices.empty()) {
        for (const matrix3x4_t& bone : pose) box.Add(Mat34_GetOrigin(bone));
        return;
    }
    for (const std::vector<SkinnedWeight>& weights : vertices) {
        Vector p;
        for (const SkinnedWeight& w : weights) {
            if ((size_t)w.bone >= pose.size()) continue;
            p += Mat34_VectorTransform(pose[(size_t)w.bone], w.local) * w.weight;
        }
        box.Add(p);
    }
}

}  // namespace

void ComputeSequenceBounds() {
    if (g_sequence.IsEmpty()) return;
    const std::vector<std::vector<SkinnedWeight>> vertices = CollectSkinnedVertices();
    std::vector<matrix3x4_t> bindPose;
    for (const s_finalbone_t& bone : g_bonetable) bindPose.push_back(bone.boneToPose);
    std::vector<matrix3x4_t> pose;
    for (s_seqrecord_t& sequence : g_sequence) {
        Box box;
        for (int index : sequence.animations) {
            if (!g_animation.IsValidIndex(index)) continue;
            const s_compiledanim_t& animation = g_animation[index];
            if (animation.animFlags & STUDIO_DELTA) continue;
            for (int f = 0; f < (int)animation.frames.size(); ++f) {
                if (!ExtractAnimationFrame(animation, f, pose)) continue;
                AddPose(box, pose, vertices);
            }
        }
        if (box.empty) AddPose(box, bindPose, vertices);
        if (box.empty) box.Add(Vector());
        sequence.bmin = box.mins;
        sequence.bmax = box.maxs;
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
