// $limitrotation alignments and IK knee directions from the final frames.
#include "compiler/process/animlimits.h"

#include "compiler/process/animations.h"

#include "platform/base/logging.h"


namespace {

std::vector<s_limitrotation_t>& LimitRotations() {
    static std::vector<s_limitrotation_t> entries;
    return entries;
}

void ResetLimitRotations() { LimitRotations().clear(); }

// Indexes without a bounds check, so HasBone must have accepted the animation and bone first.
Quaternion FrameQuat(const s_compiledanim_t& anim, int frame, int bone) {
    Quaternion q;
    RadianEuler_ToQuat(anim.frames[static_cast<size_t>(frame)][static_cast<size_t>(bone)].rot, q);
    return q;
}

bool HasBone(const s_compiledanim_t& anim, int bone) {
    for (const auto& frame : anim.frames)
        if (static_cast<size_t>(bone) >= frame.size()) return false;
    return !anim.frames.empty();
}

}  // namespace

void AddLimitRotation(const s_limitrotation_t& entry) {
    // Entries live in a static list that outlasts one run, so the reset hook has to be in place to
    // empty it.
    RegisterProcessResetHook(ResetLimitRotations);
    if (LimitRotations().size() >= static_cast<size_t>(MAXSTUDIOBONES)) {
        MdlError("too many $limitrotation entries (max %d)\n", MAXSTUDIOBONES);
    }
    LimitRotations().push_back(entry);
}

int LimitRotationCount() { return static_cast<int>(LimitRotations().size()); }

// Every entry ends with a limit rotation on its bone: the average over the usable animations, or
// the bind rotation if there is none or the entry asks for it. A later entry for the same bone
// overwrites the earlier one.
void ComputeLimitRotations() {
    for (const s_limitrotation_t& entry : LimitRotations()) {
        const int bone = FindAnimationBone(entry.boneName.c_str());
        if (bone < 0) MdlError("unknown bone \"%s\" in $limitrotation\n", entry.boneName.c_str());
        Quaternion bind;
        Mat34_ToQuaternion(g_bonetable[bone].localMatrix, bind);
        Quaternion sum(0.0f, 0.0f, 0.0f, 0.0f);
        bool any = false;
        if (!entry.bindPoseOnly) {
            for (const s_compiledanim_t& anim : g_animation) {
                // Delta animations hold offsets rather than full rotations, and fewer than four
                // frames are too few to count.
                if ((anim.animFlags & STUDIO_DELTA) || anim.frameCount <= 3 || !HasBone(anim, bone)) continue;
                // Running average by spherical interpolation: frame k enters
                // with weight 1 / (k + 1).
                Quaternion average = FrameQuat(anim, 0, bone);
                for (int f = 1; f < anim.frameCount; ++f) {
                    Quaternion q = FrameQuat(anim, f, bone);
                    // q and -q are the same rotation, so q is flipped to the average's side first;
                    // the interpolation that follows doesn't do it and could go the long way
                    // round.
                    Quat_Align(average, q, q);
                    Quat_SlerpNoAlign(average, q, 1.0f / static_cast<float>(f + 1), average);
                    Quat_Normalize(average);
                }
                if (any) Quat_Align(sum, average, average);
                // Each animation adds one unit quaternion whatever its length, so 4 frames weigh
                // as much as 400.
                sum.x += average.x, sum.y += average.y, sum.z += average.z, sum.w += average.w;
                any = true;
            }
        }
        Quaternion result = bind;
        // Averages that cancel out leave a zero length, and the bind rotation stands.
        if (any && Quat_Normalize(sum) > 0.0f) result = sum;
        g_bonetable[bone].limitQuat = result;
        g_bonetable[bone].usageFlags |= BONE_HAS_LIMIT_QUAT;
    }
}

void ComputeIkKneeDirections() {
    std::vector<matrix3x4_t> world;
    for (s_ikchain_t& chain : g_compileState.ikChains) {
        // A direction that is already set is kept.
        if (chain.kneeDir != Vector()) continue;
        // Hip, knee and foot: the chain's links when resolved, else the foot
        // bone and its two parents.
        int joints[3] = {chain.link[0].bone, chain.link[1].bone, chain.link[2].bone};
        // One invalid link replaces all three, so resolved links are never mixed with parents
        // found by name. A foot without two ancestors leaves the chain without a direction.
        if (!g_bonetable.IsValidIndex(joints[0]) || !g_bonetable.IsValidIndex(joints[1]) || !g_bonetable.IsValidIndex(joints[2])) {
            joints[2] = FindAnimationBone(chain.boneName);
            joints[1] = joints[2] >= 0 ? g_bonetable[joints[2]].parent : -1;
            joints[0] = joints[1] >= 0 ? g_bonetable[joints[1]].parent : -1;
            if (joints[0] < 0) continue;
        }
        Vector sum;
        for (const s_compiledanim_t& anim : g_animation) {
            if ((anim.animFlags & STUDIO_DELTA) || anim.isHidden) continue;
            for (int f = 0; f < anim.frameCount; ++f) {
                // With no base, bone weights are ignored and the animation's own poses are used.
                GetAnimationBoneToWorld(anim, nullptr, f, world);
                const Vector hip = Mat34_GetOrigin(world[static_cast<size_t>(joints[0])]);
                const Vector knee = Mat34_GetOrigin(world[static_cast<size_t>(joints[1])]);
                const Vector foot = Mat34_GetOrigin(world[static_cast<size_t>(joints[2])]);
                const float full = hip.DistTo(knee) + knee.DistTo(foot);
                const float reach = hip.DistTo(foot);
                // A straight leg has no usable knee side. With two 20-unit bones, full is 40 and a
                // reach above 39.96 is skipped; a reach of 32 passes and weighs 1 - 32/40 = 0.2
                // below.
                if (full <= 0.0f || reach > 0.999f * full) continue;
                Vector offset = knee - (hip + foot) * 0.5f;
                if (offset.Normalize() <= 0.0f) continue;
                // The more bent, the clearer the direction.
                sum += offset * (1.0f - reach / full);
            }
        }
        // The sum is zero when no frame qualified or the directions cancelled, and kneeDir then
        // stays zero.
        if (sum.Normalize() > 0.0f) {
            chain.kneeDir = sum;
            if (g_verbose) Msg("knee %s %f %f %f\n", chain.name, sum.x, sum.y, sum.z);
        } else {
            MdlWarning("ik rules for %s but no clear knee direction\n", chain.name);
        }
    }
}
