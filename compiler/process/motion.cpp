// Motion extraction: the root's travel over a frame range becomes one
// movement key and is taken out of the frames (see motion.h).
#include "compiler/process/motion.h"

#include "compiler/state/compilestate.h"

#include <algorithm>
#include <vector>

namespace {

// At least one of these bits must be set for anything to be extracted; the linear and quadratic
// bits only choose how the travel is spread over the frames.
constexpr int LINEAR_MOTION_BITS = STUDIO_LX | STUDIO_LY | STUDIO_LZ | STUDIO_LXR | STUDIO_LYR | STUDIO_LZR;

// Clamps the frame into the animation, so frame 50 of a 20-frame animation reads frame 19. Null
// when there are no frames or the pose has no such bone.
const s_bone_t* RootPose(const s_compiledanim_t& anim, int frame, int bone) {
    if (anim.frames.empty()) return nullptr;
    frame = Clamp(frame, 0, static_cast<int>(anim.frames.size()) - 1);
    const auto& poses = anim.frames[static_cast<size_t>(frame)];
    return static_cast<size_t>(bone) < poses.size() ? &poses[static_cast<size_t>(bone)] : nullptr;
}

}  // namespace

void ExtractMotion(s_compiledanim_t& anim, int motionFlags, int startFrame, int endFrame, int rangeLimit,
                   const s_compiledanim_t& reference, int referenceFrame) {
    if (!(motionFlags & LINEAR_MOTION_BITS) || anim.frameCount < 1 || g_bonetable.IsEmpty()) return;
    const int last = anim.frameCount - 1;
    // The smallest bound wins: an end of 40 with a limit of 30 in a 25-frame animation becomes
    // frame 24.
    endFrame = std::min(std::min(endFrame, rangeLimit), last);
    startFrame = Clamp(startFrame, 0, last);
    if (endFrame <= startFrame) return;

    int rootBone = g_compileState.rootBoneIndex;
    // Travel is measured on a bone without a parent; if the configured one is invalid or has a
    // parent, bone 0 stands in.
    if (!g_bonetable.IsValidIndex(rootBone) || g_bonetable[rootBone].parent >= 0) rootBone = 0;
    const s_bone_t* refPose = RootPose(reference, referenceFrame, rootBone);
    const s_bone_t* endPose = RootPose(anim, endFrame, rootBone);
    if (!refPose || !endPose) return;

    // The piece: flagged components only, taken before any frame changes
    // (the reference may be this animation).
    Vector travel;
    RadianEuler turn;
    const int posBits[3] = {STUDIO_LX, STUDIO_LY, STUDIO_LZ};
    const int rotBits[3] = {STUDIO_LXR, STUDIO_LYR, STUDIO_LZR};
    for (int i = 0; i < 3; ++i) {
        if (motionFlags & posBits[i]) travel[i] = endPose->pos[i] - refPose->pos[i];
        if (motionFlags & rotBits[i]) turn[i] = endPose->rot[i] - refPose->rot[i];
    }
    const bool turns = turn.x != 0.0f || turn.y != 0.0f || turn.z != 0.0f;
    const Vector refPos = refPose->pos;

    // Share of the piece reached at each frame.
    const int span = endFrame - startFrame;
    std::vector<float> share(static_cast<size_t>(anim.frameCount), 1.0f);
    const float travelSqr = travel.LengthSqr();
    for (int f = 0; f < anim.frameCount; ++f) {
        // For a range from 10 to 20, frames before 10 get 0, frame 15 gets 0.5, and frame 20 and
        // later get 1.
        float s = f < startFrame ? 0.0f : (f >= endFrame ? 1.0f : static_cast<float>(f - startFrame) / span);
        if ((motionFlags & STUDIO_QUADRATIC_MOTION) && travelSqr > 0.0f && f >= startFrame && f < endFrame) {
            const s_bone_t* pose = RootPose(anim, f, rootBone);
            Vector along = pose->pos - refPos;
            Vector flagged;
            for (int i = 0; i < 3; ++i)
                if (motionFlags & posBits[i]) flagged[i] = along[i];
            // Projects the root's progress onto the whole travel: at 25 units along a travel of
            // 100 the share is 0.25. Clamping holds overshoot and backward steps to the range. A
            // piece that only turns has no travel to divide by and keeps the even share.
            s = Clamp(flagged.Dot(travel) / travelSqr, 0.0f, 1.0f);
        }
        share[static_cast<size_t>(f)] = s;
    }

    for (int f = startFrame; f < anim.frameCount; ++f) {
        const float s = share[static_cast<size_t>(f)];
        if (s == 0.0f) continue;
        for (int b = 0; b < g_bonetable.Count(); ++b) {
            // Only parentless bones are changed; the others are stored relative to their parent
            // and follow it.
            if (g_bonetable[b].parent >= 0) continue;
            s_bone_t& pose = anim.frames[static_cast<size_t>(f)][static_cast<size_t>(b)];
            if (!turns) {
                // Without a turn a plain subtraction is enough and leaves the rotation untouched.
                pose.pos -= travel * s;
                continue;
            }
            matrix3x4_t moved;
            RadianEuler_ToMat34(RadianEuler(turn.x * s, turn.y * s, turn.z * s), moved);
            Mat34_SetOrigin(moved, travel * s);
            matrix3x4_t inverse, result;
            Mat34_InvertOrthonormal(moved, inverse);
            // Applying the inverse on the left expresses the pose relative to the moved and turned
            // frame, which corrects position and rotation together.
            Mat34_Concat(inverse, BoneLocalMatrix(pose), result);
            QAngle angles;
            Vector origin;
            Mat34_ToAngles(result, angles, origin);
            pose.pos = origin;
            // The angles come back in degrees as pitch, yaw, roll, while the pose wants radians as
            // roll, pitch, yaw, hence the z, x, y order.
            pose.rot = RadianEuler(angles.z * DEG_TO_RAD, angles.x * DEG_TO_RAD, angles.y * DEG_TO_RAD);
        }
    }

    // Tested before the count is raised, so the key is never written past the array.
    if (anim.movementKeyCount >= MAXSTUDIOMOVEKEYS) {
        MdlError("too many movement keys in animation %s (max %d)\n", anim.name, MAXSTUDIOMOVEKEYS);
    }
    s_linearmove_t& key = anim.movementKeys[anim.movementKeyCount++];
    key = s_linearmove_t{};
    key.endFrame = endFrame;
    key.flags = motionFlags & (LINEAR_MOTION_BITS | STUDIO_LINEAR | STUDIO_QUADRATIC_MOTION);
    key.position = travel;
    key.angles = turn;
    key.direction = travel.Normalized();
    const float seconds = anim.fps > 0.0f ? static_cast<float>(span) / anim.fps : 0.0f;
    // 60 units over 30 frames at 30 fps give 60 units per second; an fps of 0 gives speed 0
    // instead of a division by zero.
    const float speed = seconds > 0.0f ? travel.Length() / seconds : 0.0f;
    key.startSpeed = speed;
    key.endSpeed = speed;
    if ((motionFlags & STUDIO_QUADRATIC_MOTION) && seconds > 0.0f) {
        // Speeds at the two ends from the first and the last frame step.
        const float frameSeconds = seconds / span;
        const float length = travel.Length();
        // The range spans at least one frame, so startFrame + 1 and endFrame - 1 are valid
        // indices. With a length of 60, a share of 0.1 after the first step and 30 fps, the start
        // speed is 6 units in 1/30 second, or 180 per second.
        key.startSpeed = length * share[static_cast<size_t>(startFrame + 1)] / frameSeconds;
        key.endSpeed = length * (1.0f - share[static_cast<size_t>(endFrame - 1)]) / frameSeconds;
    }
}
