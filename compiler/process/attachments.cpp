#include "compiler/process/bonetable.h"
#include "compiler/process/postprocess.h"
#include "compiler/state/compilestate.h"

#include <strings.h>

namespace {

// A node that became no bone (a rigid attachment's node is often one): its
// bind transform in the first source that has it, and the bone that stands
// for it.
bool FindAttachmentNode(const char* name, int* bone, matrix3x4_t* nodeToModel) {
    for (const s_loadedsource_t& source : g_source) {
        for (int n = 0; n < source.nodeCount; ++n) {
            if (strcasecmp(source.nodes[(size_t)n].name, name) != 0) continue;
            if ((size_t)n >= source.nodeToBone.size() || (size_t)n >= source.boneToWorld.size()) return false;
            *bone = source.nodeToBone[(size_t)n];
            *nodeToModel = source.boneToWorld[(size_t)n];
            return g_bonetable.IsValidIndex(*bone);
        }
    }
    return false;
}

}  // namespace

// Each attachment gets its final bone and a transform in that bone's space.
// An absolute attachment's position is in model space; a rigid one moves to
// the nearest ancestor (itself included) that vertices are weighted to, so it
// follows the mesh when the bones between are not set up.
void LinkAttachments() {
    for (s_attachment_t& attachment : g_compileState.attachments) {
        int bone = FindFinalBoneIndex(attachment.boneName);
        matrix3x4_t boneToModel;
        if (bone >= 0) {
            boneToModel = g_bonetable[bone].boneToPose;
        } else if (!FindAttachmentNode(attachment.boneName, &bone, &boneToModel)) {
            MdlError("unknown attachment link '%s'\n", attachment.boneName);
        }
        matrix3x4_t inModel = attachment.local;
        if (!attachment.absolute) Mat34_Concat(boneToModel, attachment.local, inModel);

        int target = bone;
        if (attachment.rigid) {
            for (int b = bone, steps = 0; b >= 0 && steps < g_bonetable.Count(); b = g_bonetable[b].parent, ++steps) {
                if (g_bonetable[b].usageFlags & BONE_USED_BY_VERTEX_MASK) {
                    target = b;
                    break;
                }
            }
        }
        matrix3x4_t inverse;
        Mat34_InvertOrthonormal(g_bonetable[target].boneToPose, inverse);
        Mat34_Concat(inverse, inModel, attachment.local);
        attachment.bone = target;
        attachment.absolute = false;  // the transform is in bone space from here on
        g_bonetable[target].usageFlags |= BONE_USED_BY_ATTACHMENT;
    }
}
