// Frame poses of the final animations: each source animation's frames
// re-expressed on the final bone table, plus the helpers shared by the
// animation passes (bone lookup, matrix <-> pose).
#include "compiler/process/animations.h"
#include "compiler/process/bonetable.h"

namespace {

matrix3x4_t Identity() {
    matrix3x4_t m;
    Mat34_SetIdentity(m);
    return m;
}

// Node of the source that stands for each final bone: the bone table pass's
// boneToNode, else (a map not filled, or no entry) the node whose name finds
// the bone, so that frames never read past the source's nodes.
std::vector<int> MapBonesToNodes(const s_loadedsource_t& source) {
    const int boneCount = g_bonetable.Count();
    std::vector<int> map(static_cast<size_t>(boneCount), -1);
    for (int b = 0; b < boneCount; ++b) {
        int node = static_cast<size_t>(b) < source.boneToNode.size() ? source.boneToNode[static_cast<size_t>(b)] : -1;
        if (node < 0) {
            for (int n = 0; n < source.nodeCount; ++n) {
                // The first node whose name finds the bone wins, so when two nodes resolve to the
                // same final bone, the later one is ignored.
                if (FindAnimationBone(source.nodes[static_cast<size_t>(n)].name) == b) {
                    node = n;
                    break;
                }
            }
        }
        // An index past the source's nodes counts as no node, and BuildAnimationFramePoses then
        // poses the bone from its bind matrix.
        if (node >= source.nodeCount) node = -1;
        map[static_cast<size_t>(b)] = node;
    }
    return map;
}

}  // namespace

// A null name gives -1, the same value callers test for an unknown bone.
int FindAnimationBone(const char* name) { return name ? FindFinalBoneIndex(name) : -1; }

s_bone_t PoseFromMatrix(const matrix3x4_t& matrix) {
    QAngle angles;
    Vector origin;
    Mat34_ToAngles(matrix, angles, origin);
    s_bone_t pose;
    pose.pos = origin;
    // The two angle types order their axes differently: z goes to x, x to y and y to z, with
    // degrees turned into radians. A heading of 90 in angles.y ends up as 1.5708 in rot.z.
    pose.rot = RadianEuler(angles.z * DEG_TO_RAD, angles.x * DEG_TO_RAD, angles.y * DEG_TO_RAD);
    return pose;
}

void GetAnimationBoneToWorld(const s_compiledanim_t& animation, const s_compiledanim_t* base, int frame,
                             std::vector<matrix3x4_t>& boneToWorld) {
    const int boneCount = g_bonetable.Count();
    boneToWorld.assign(static_cast<size_t>(boneCount), Identity());
    auto wrap = [](const s_compiledanim_t& a, int f) {
        const int count = static_cast<int>(a.frames.size());
        if (count == 0) return -1;
        // The remainder of a negative number is negative in C++, hence the second step. With 10
        // frames, frame -1 gives -1, then 9, then 9, while frame 12 gives 2. Without the looping
        // flag the same inputs clamp to 0 and 9.
        if (a.animFlags & STUDIO_LOOPING) return ((f % count) + count) % count;
        return Clamp(f, 0, count - 1);
    };
    const int f = wrap(animation, frame);
    // The base wraps or clamps the frame by its own length and looping flag, so the two indices
    // can differ. Without a base, or with an empty one, fb is -1 and the weights play no part.
    const int fb = base ? wrap(*base, frame) : -1;
    for (int b = 0; b < boneCount; ++b) {
        const s_bone_t* pose = nullptr;
        // A bone this animation doesn't weight shows the base's pose. The fallbacks run in order:
        // base pose, own pose, then the bone table's local matrix.
        if (fb >= 0 && animation.boneWeight[b] <= 0.0f) {
            const auto& poses = base->frames[static_cast<size_t>(fb)];
            if (static_cast<size_t>(b) < poses.size()) pose = &poses[static_cast<size_t>(b)];
        }
        if (!pose && f >= 0) {
            const auto& poses = animation.frames[static_cast<size_t>(f)];
            if (static_cast<size_t>(b) < poses.size()) pose = &poses[static_cast<size_t>(b)];
        }
        matrix3x4_t local = pose ? BoneLocalMatrix(*pose) : g_bonetable[b].localMatrix;
        const int parent = g_bonetable[b].parent;
        // Parents must precede their children in the bone table, because the parent's matrix is
        // read here already finished. A parent index that isn't smaller than b makes the bone a
        // root.
        if (parent >= 0 && parent < b) {
            Mat34_Concat(boneToWorld[static_cast<size_t>(parent)], local, boneToWorld[static_cast<size_t>(b)]);
        } else {
            boneToWorld[static_cast<size_t>(b)] = local;
        }
    }
}

void BuildAnimationFramePoses() {
    const int boneCount = g_bonetable.Count();
    for (s_compiledanim_t& anim : g_animation) {
        if (!anim.source) continue;  // built by a command, not from a file
        const s_loadedsource_t& source = *anim.source;
        const s_sourceanim_t* sourceAnim = FindEnabledSourceAnimation(anim.source, anim.sourceAnimationName);
        if (!sourceAnim || sourceAnim->frames.empty()) {
            MdlError("animation \"%s\" has no frames in \"%s\"\n", anim.name, anim.fileName);
        }
        const int available = static_cast<int>(sourceAnim->frames.size());
        // The script's frame range is in source frame numbers; by default the
        // whole source animation.
        int first = sourceAnim->firstFrame;
        int last = sourceAnim->firstFrame + available - 1;
        if (anim.hasFrameRange) {
            // The range is cut to what the source holds. For source frames 10 to 39, a request for
            // 0 to 20 becomes 10 to 20, which is 11 frames. The end is clamped against the new
            // start, so a reversed 30 to 20 yields the single frame 30.
            first = Clamp(anim.startFrame, first, last);
            last = Clamp(anim.endFrame, first, last);
        }
        anim.startFrame = first;
        anim.endFrame = last;
        anim.frameCount = last - first + 1;
        if (anim.frameCount > MAXSTUDIOANIMFRAMES) {
            MdlError("animation %s has %d frames, more than %d\n", anim.name, anim.frameCount, MAXSTUDIOANIMFRAMES);
        }

        const std::vector<int> boneToNode = MapBonesToNodes(source);
        matrix3x4_t adjust;
        const bool hasAdjust = anim.adjustAngles.x != 0.0f || anim.adjustAngles.y != 0.0f || anim.adjustAngles.z != 0.0f;
        RadianEuler_ToMat34(anim.adjustAngles, adjust);

        anim.frames.assign(static_cast<size_t>(anim.frameCount), std::vector<s_bone_t>(static_cast<size_t>(boneCount)));
        std::vector<matrix3x4_t> nodeToWorld;
        std::vector<matrix3x4_t> boneToWorld(static_cast<size_t>(boneCount));
        for (int f = 0; f < anim.frameCount; ++f) {
            // The frame array starts at the source's firstFrame, not at zero: with firstFrame 10
            // and a range starting at 15, output frame 0 reads index 5.
            const int sourceFrame = first - sourceAnim->firstFrame + f;
            const std::vector<s_bone_t>& nodePoses = sourceAnim->frames[static_cast<size_t>(sourceFrame)];
            BuildAnimFrameBoneToWorld(anim.source, sourceAnim, sourceFrame, nodeToWorld);
            std::vector<s_bone_t>& poses = anim.frames[static_cast<size_t>(f)];
            for (int b = 0; b < boneCount; ++b) {
                const s_finalbone_t& bone = g_bonetable[b];
                const int node = boneToNode[static_cast<size_t>(b)];
                const int parent = (bone.parent >= 0 && bone.parent < b) ? bone.parent : -1;
                const int parentNode = parent >= 0 ? boneToNode[static_cast<size_t>(parent)] : -1;
                // A root must match a root node. The last test is for a final parent without a
                // node: its parentNode is -1, which would otherwise equal the parent of a root
                // node and pass as the same hierarchy.
                const bool sameParent =
                    node >= 0 && source.nodes[static_cast<size_t>(node)].parent == parentNode && (parent < 0 || parentNode >= 0);
                matrix3x4_t& world = boneToWorld[static_cast<size_t>(b)];
                // A realigned bone's frame is its node's frame turned by the
                // realignment, so neither it nor its children copy poses.
                const bool realigned = bone.hasRealign || (parent >= 0 && g_bonetable[parent].hasRealign);
                // With an adjustment only the roots have to leave this path; their children
                // inherit the turn through the parent and can still copy.
                if (sameParent && !realigned && static_cast<size_t>(node) < nodePoses.size() && !(hasAdjust && parent < 0)) {
                    // Same hierarchy as the source: copy the pose as written so
                    // the values stay exactly the author's.
                    poses[static_cast<size_t>(b)] = nodePoses[static_cast<size_t>(node)];
                    // The world matrix is needed even for a copied pose, since a descendant that
                    // can't copy is made relative to it below.
                    const matrix3x4_t local = BoneLocalMatrix(poses[static_cast<size_t>(b)]);
                    if (parent >= 0) Mat34_Concat(boneToWorld[static_cast<size_t>(parent)], local, world);
                    else world = local;
                    continue;
                }
                if (node >= 0) {
                    world = nodeToWorld[static_cast<size_t>(node)];
                    // The realignment multiplies on the right, in the bone's own space, and the
                    // adjustment on the left, turning the whole model about the origin. Swapping
                    // the sides would change both results.
                    if (bone.hasRealign) Mat34_Concat(world, bone.realignMatrix, world);
                    if (hasAdjust) Mat34_Concat(adjust, world, world);
                } else if (parent >= 0) {
                    // A bone the source lacks follows its posed parent at its bind offset. The
                    // parent's matrix already holds the adjustment, so only the root case below
                    // applies it.
                    Mat34_Concat(boneToWorld[static_cast<size_t>(parent)], bone.localMatrix, world);
                } else {
                    world = bone.localMatrix;
                    if (hasAdjust) Mat34_Concat(adjust, world, world);
                }
                matrix3x4_t local = world;
                if (parent >= 0) {
                    matrix3x4_t inverseParent;
                    // Going through the final parent's world matrix folds in source nodes that
                    // have no final bone. If the source has A, B, C and the table only A, C, then
                    // C's local pose combines those of B and C. The inverse assumes a parent
                    // matrix without scale.
                    Mat34_InvertOrthonormal(boneToWorld[static_cast<size_t>(parent)], inverseParent);
                    Mat34_Concat(inverseParent, world, local);
                }
                poses[static_cast<size_t>(b)] = PoseFromMatrix(local);
            }
        }
    }
}
