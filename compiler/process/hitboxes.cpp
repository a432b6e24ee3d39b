// Hitboxes: the script's boxes get their bones; when the script gives none,
// each bone with vertices weighted to it (any positive weight) gets one box
// in its bind space around those vertices, in set "default", group 0.
#include "compiler/process/bonetable.h"
#include "compiler/process/postprocess.h"
#include "compiler/state/compilestate.h"

#include <cstring>

namespace {

// A set without boxes does not count, so a script that declares only empty sets still gets
// automatic hitboxes.
bool ScriptGaveHitboxes() {
    for (const s_hitboxset_t& set : g_compileState.hitboxSets)
        if (!set.hitboxes.empty()) return true;
    return false;
}

void BuildAutomaticHitboxes() {
    const int boneCount = g_bonetable.Count();
    std::vector<matrix3x4_t> inverseBind((size_t)boneCount);
    // Inverted once per bone up front, since the vertex loop needs it for each weight. This
    // inverse holds only for matrices of rotation and translation, without scale.
    for (int b = 0; b < boneCount; ++b) Mat34_InvertOrthonormal(g_bonetable[b].boneToPose, inverseBind[(size_t)b]);
    std::vector<Vector> mins((size_t)boneCount), maxs((size_t)boneCount);
    std::vector<bool> used((size_t)boneCount, false);
    for (const s_model_t& model : g_model) {
        const s_loadedsource_t* source = model.source;
        if (!source) continue;
        for (const s_vertexinfo_t& vertex : source->vertices) {
            const int count = std::min(vertex.boneweight.numbones, MAXSTUDIOBONEWEIGHTS);
            for (int w = 0; w < count; ++w) {
                const int node = vertex.boneweight.bone[w];
                // Weights name nodes of the source's own skeleton, so nodeToBone must translate
                // them first. Nodes of several models that map to one bone widen the same box.
                if (vertex.boneweight.weight[w] <= 0.0f || node < 0 || (size_t)node >= source->nodeToBone.size()) continue;
                const int bone = source->nodeToBone[(size_t)node];
                if (bone < 0 || bone >= boneCount) continue;
                const Vector local = Mat34_VectorTransform(inverseBind[(size_t)bone], vertex.position);
                // The first vertex sets both corners. Growing from zero would drag the box to the
                // bone's origin: local x values 4 and 7 must give 4 to 7, not 0 to 7.
                if (!used[(size_t)bone]) {
                    mins[(size_t)bone] = maxs[(size_t)bone] = local;
                    used[(size_t)bone] = true;
                } else {
                    mins[(size_t)bone] = mins[(size_t)bone].Min(local);
                    maxs[(size_t)bone] = maxs[(size_t)bone].Max(local);
                }
            }
        }
    }

    // Reached only when no set holds a box, so clearing drops nothing but empty sets.
    g_compileState.hitboxSets.Clear();
    s_hitboxset_t& set = g_compileState.hitboxSets.Append();
    std::strcpy(set.hitboxSetName, "default");
    for (int b = 0; b < boneCount; ++b) {
        if (!used[(size_t)b]) continue;
        s_hitbox_t box;
        std::memcpy(box.name, g_bonetable[b].name, sizeof(box.name));
        box.bone = b;
        box.group = 0;
        box.bmin = mins[(size_t)b];
        box.bmax = maxs[(size_t)b];
        set.hitboxes.push_back(box);
        g_bonetable[b].usageFlags |= BONE_USED_BY_HITBOX;
    }
}

}  // namespace

// Either path leaves box.bone as a final bone index and flags that bone as used by a hitbox.
void BuildHitboxes() {
    if (!ScriptGaveHitboxes()) {
        BuildAutomaticHitboxes();
        return;
    }
    for (s_hitboxset_t& set : g_compileState.hitboxSets) {
        for (s_hitbox_t& box : set.hitboxes) {
            box.bone = FindFinalBoneIndex(box.name);
            if (box.bone < 0) MdlError("unknown bone \"%s\" in $hbox\n", box.name);
            // A box given inside out is the same box.
            const Vector mins = box.bmin.Min(box.bmax), maxs = box.bmin.Max(box.bmax);
            // Both corners are computed before either is stored, as each needs the two original
            // values: x from 5 to -3 becomes -3 to 5.
            box.bmin = mins;
            box.bmax = maxs;
            g_bonetable[box.bone].usageFlags |= BONE_USED_BY_HITBOX;
        }
    }
}
