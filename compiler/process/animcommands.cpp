// The animation command pass: root lock, weight lists, the processing
// commands of each animation in script order, own motion, loop start and
// loop closure, then the sequence bone weights.
#include "compiler/process/animations.h"
#include "compiler/process/animcommandtypes.h"
#include "compiler/process/animlimits.h"
#include "compiler/process/motion.h"

#include <algorithm>
#include <cmath>
#include <cstring>

namespace {

using Poses = std::vector<s_bone_t>;

int BoneCount() { return g_bonetable.Count(); }

Quaternion ToQuat(const RadianEuler& e) {
    Quaternion q;
    RadianEuler_ToQuat(e, q);
    return q;
}

RadianEuler ToEuler(const Quaternion& q) {
    RadianEuler e;
    Quat_ToRadianEuler(q, e);
    return e;
}

// Every frame holds one pose per final bone, so that commands can index
// bones freely.
void SizeFrames(s_compiledanim_t& anim) {
    // A count below 1 becomes 1, so commands may read frames[0] without a test. The pass calls
    // this again after each command, because a command may have changed the number of frames.
    if (anim.frameCount < 1) anim.frameCount = 1;
    anim.frames.resize(static_cast<size_t>(anim.frameCount));
    for (Poses& frame : anim.frames) frame.resize(static_cast<size_t>(BoneCount()));
}

// format must contain one %s, for the name. Callers use the result as an index without looking at
// it, so a missing bone has to end the compile here.
int RequireBone(const char* name, const char* format) {
    const int bone = FindAnimationBone(name);
    if (bone < 0) MdlError(format, name);
    return bone;
}

// Weight of a ramp over the frames (a, d) rising on [a, b], full on [b, c],
// falling on [c, d], smoothed with s * s * (3 - 2s).
float RampWeight(float f, float a, float b, float c, float d) {
    // At or beyond the ends the weight is 0, unless the frame also lies on the full part. That
    // covers ramps without a rise or fall: with (0, 0, 10, 15) frame 0 gets 1, not 0.
    if (f <= a || f >= d) return (f >= b && f <= c) ? 1.0f : 0.0f;
    if (f >= b && f <= c) return 1.0f;
    // With (0, 10, 20, 30), frame 2 gives s = 0.2 and frame 28 gives (28 - 30) / (20 - 30) = 0.2
    // as well, so both weigh 0.104 after smoothing. The tests on b > a and c < d keep the divisors
    // from being 0.
    float s = f < b ? (b > a ? (f - a) / (b - a) : 1.0f) : (c < d ? (f - d) / (c - d) : 1.0f);
    s = Clamp(s, 0.0f, 1.0f);
    return Clamp(s * s * (3.0f - 2.0f * s), 0.0f, 1.0f);
}

// Writes the world matrices of all bones of one frame back into local poses.
void SetFrameFromWorld(s_compiledanim_t& anim, int frame, const std::vector<matrix3x4_t>& world) {
    for (int b = 0; b < BoneCount(); ++b) SetBoneFromWorld(anim, frame, b, world);
}

// Null when the parameter names no animation. The result can be the very animation being edited,
// so a command has to finish reading it, or copy it, before it changes any frame.
s_compiledanim_t* AnimParam(const s_animcmdparam_t& p) {
    return g_animation.IsValidIndex(p.anim) ? &g_animation[p.anim] : nullptr;
}

// Difference of each frame against one reference frame (types 2 and 13).
// "subtract" takes the change after the reference (ref^-1 * q), the
// pre-subtract form the change before it (q * ref^-1).
void SubtractFrame(s_compiledanim_t& anim, const Poses& reference, bool after) {
    // reference must not be one of anim's own frames: once that frame had been reduced to no
    // change, the frames after it would have nothing subtracted. The order flag matters for
    // rotation only; positions are plain differences.
    for (Poses& frame : anim.frames) {
        for (int b = 0; b < BoneCount(); ++b) {
            s_bone_t& pose = frame[static_cast<size_t>(b)];
            const s_bone_t& ref = reference[static_cast<size_t>(b)];
            pose.pos -= ref.pos;
            const Quaternion inverse = Quat_Conjugate(ToQuat(ref.rot));
            Quaternion q = after ? Quat_Multiply(inverse, ToQuat(pose.rot)) : Quat_Multiply(ToQuat(pose.rot), inverse);
            Quat_Normalize(q);
            pose.rot = ToEuler(q);
        }
    }
}

// Applies a model-space move (translation and turn about z) to the root bones
// of every frame.
void MoveRoots(s_compiledanim_t& anim, const Vector& offset, float yawRadians) {
    matrix3x4_t move;
    RadianEuler_ToMat34(RadianEuler(0.0f, 0.0f, yawRadians), move);
    Mat34_SetOrigin(move, offset);
    for (Poses& frame : anim.frames) {
        for (int b = 0; b < BoneCount(); ++b) {
            // Other bones are stored relative to their parents, so they follow the roots without
            // being touched.
            if (g_bonetable[b].parent >= 0) continue;
            matrix3x4_t moved;
            // move stands on the left, so it acts in model space and turns a root about the model
            // origin, not about the root itself.
            Mat34_Concat(move, BoneLocalMatrix(frame[static_cast<size_t>(b)]), moved);
            frame[static_cast<size_t>(b)] = PoseFromMatrix(moved);
        }
    }
}

// Parameters: p[0] the other animation, p[1] the axis flags, p[2] the frame of this animation,
// p[3] the frame of the other, p[4] an optional bone name in place of the root bone. Without a
// valid other animation nothing happens.
void Align(s_compiledanim_t& anim, const s_animcmd_t& cmd) {
    const s_compiledanim_t* other = AnimParam(cmd.p[0]);
    if (!other) return;
    int bone = g_compileState.rootBoneIndex;
    if (!cmd.p[4].text.empty()) bone = RequireBone(cmd.p[4].text.c_str(), "unable to find bone %s to alignbone\n");
    const int flags = cmd.p[1].i;
    std::vector<matrix3x4_t> mine, theirs;
    GetAnimationBoneToWorld(anim, nullptr, cmd.p[2].i, mine);
    GetAnimationBoneToWorld(*other, nullptr, cmd.p[3].i, theirs);
    if (!g_bonetable.IsValidIndex(bone)) return;
    const Vector from = Mat34_GetOrigin(mine[static_cast<size_t>(bone)]);
    const Vector to = Mat34_GetOrigin(theirs[static_cast<size_t>(bone)]);
    float yaw = 0.0f;
    // Only the turn about z is matched. A bone facing 30 degrees here and 90 in the other
    // animation turns the roots by 60.
    if (flags & STUDIO_ZR) {
        QAngle a, c;
        Mat34_ToAngles(mine[static_cast<size_t>(bone)], a);
        Mat34_ToAngles(theirs[static_cast<size_t>(bone)], c);
        yaw = (c.y - a.y) * DEG_TO_RAD;
    }
    // Turn about the aligned bone, then move it onto the target.
    matrix3x4_t turn;
    RadianEuler_ToMat34(RadianEuler(0.0f, 0.0f, yaw), turn);
    // MoveRoots turns about the model origin, which carries the aligned bone from `from` to
    // `turned`; the offset has to start from there.
    const Vector turned = Mat34_VectorRotate(turn, from);
    Vector offset;
    const int axes[3] = {STUDIO_X, STUDIO_Y, STUDIO_Z};
    // An axis without its flag gets back what the turn moved, so the bone stays put on it. With
    // from (10, 0, 0) and a 90 degree turn, turned is (0, 10, 0), and with no axis flags the
    // offset is (10, -10, 0).
    for (int i = 0; i < 3; ++i) offset[i] = (flags & axes[i]) ? to[i] - turned[i] : from[i] - turned[i];
    MoveRoots(anim, offset, yaw);
}

// Blends the end of the loop into its start: half of the mismatch between
// the first and the last frame is taken out over the last `tail` frames, half
// over the first `head` frames (all of it on one side when the other is 0).
void FixupLoop(s_compiledanim_t& anim, int tail, int head) {
    tail = std::abs(tail);
    head = std::abs(head);
    const int last = anim.frameCount - 1;
    // A single frame has no seam, and with both lengths 0 there is nowhere to spread the
    // correction.
    if (last < 1 || (tail == 0 && head == 0)) return;
    const float tailShare = head == 0 ? 1.0f : (tail == 0 ? 0.0f : 0.5f);
    const float headShare = 1.0f - tailShare;
    // Both ends are copied because the loop overwrites them, frame 0 first, while later frames
    // still need the original mismatch.
    const Poses first = anim.frames[0];
    const Poses end = anim.frames[static_cast<size_t>(last)];
    for (int f = 0; f <= last; ++f) {
        float endWeight = 0.0f, startWeight = 0.0f;
        // With last = 10 and tail = head = 4, endWeight is 0.25 at frame 8 and 0.5 at frame 10,
        // and startWeight is 0.5 at frame 0. Frames 0 and 10 then both land halfway between the
        // two original positions.
        if (tail > 0 && f >= last - tail) endWeight = tailShare * static_cast<float>(f - (last - tail)) / tail;
        if (head > 0 && f <= head) startWeight = headShare * static_cast<float>(head - f) / head;
        if (endWeight == 0.0f && startWeight == 0.0f) continue;
        for (int b = 0; b < BoneCount(); ++b) {
            s_bone_t& pose = anim.frames[static_cast<size_t>(f)][static_cast<size_t>(b)];
            const Vector mismatch = end[static_cast<size_t>(b)].pos - first[static_cast<size_t>(b)].pos;
            pose.pos = pose.pos - mismatch * endWeight + mismatch * startWeight;
            // Rotation mismatch as first^-1 * end.
            Quaternion delta = Quat_Multiply(Quat_Conjugate(ToQuat(first[static_cast<size_t>(b)].rot)),
                                             ToQuat(end[static_cast<size_t>(b)].rot));
            Quat_Normalize(delta);
            Quaternion q = ToQuat(pose.rot);
            // The tail takes the mismatch out, hence the conjugate, and the head puts it in,
            // matching the signs used for the position above.
            if (endWeight > 0.0f) Quat_MultiplyScaled(q, Quat_Conjugate(delta), endWeight, q);
            if (startWeight > 0.0f) Quat_MultiplyScaled(q, delta, startWeight, q);
            pose.rot = ToEuler(q);
        }
    }
}

// Turns the root bones so that the travel from the first to the last frame
// points along the heading (degrees about z); no travel, no turn.
void RotateTo(s_compiledanim_t& anim, float headingDegrees) {
    // Falls back to bone 0 when the stored root index is not valid.
    const int root = g_bonetable.IsValidIndex(g_compileState.rootBoneIndex) ? g_compileState.rootBoneIndex : 0;
    if (anim.frames.size() < 2 || !g_bonetable.IsValidIndex(root)) return;
    const Vector travel = anim.frames.back()[static_cast<size_t>(root)].pos - anim.frames[0][static_cast<size_t>(root)].pos;
    // Height does not count: a purely vertical move has no heading and leaves the animation alone.
    if (travel.x == 0.0f && travel.y == 0.0f) return;
    const float current = atan2f(travel.y, travel.x);
    // The turn is the difference of the headings. Travel along +x (0 degrees) with a heading of 90
    // turns the roots by 90 degrees; travel already along +y turns them by none.
    MoveRoots(anim, Vector(), headingDegrees * DEG_TO_RAD - current);
}

// Frame f becomes the scaled change from frame f - 1 (frame 0: from the last
// frame for a loop, none otherwise).
void Derivative(s_compiledanim_t& anim, float scale) {
    // Works from a copy, since frame f needs frame f - 1 as it was before that frame became a
    // difference.
    const std::vector<Poses> old = anim.frames;
    const int count = anim.frameCount;
    for (int f = 0; f < count; ++f) {
        // In a ten-frame loop frame 0 is measured from frame 9. Without looping it is measured
        // from itself, which gives no change.
        const int previous = f > 0 ? f - 1 : ((anim.animFlags & STUDIO_LOOPING) ? count - 1 : 0);
        for (int b = 0; b < BoneCount(); ++b) {
            const s_bone_t& now = old[static_cast<size_t>(f)][static_cast<size_t>(b)];
            const s_bone_t& before = old[static_cast<size_t>(previous)][static_cast<size_t>(b)];
            s_bone_t& pose = anim.frames[static_cast<size_t>(f)][static_cast<size_t>(b)];
            pose.pos = (now.pos - before.pos) * scale;
            Quaternion delta = Quat_Multiply(Quat_Conjugate(ToQuat(before.rot)), ToQuat(now.rot));
            Quat_Normalize(delta);
            Quat_Scale(delta, scale, delta);
            pose.rot = ToEuler(delta);
        }
    }
}

// Delta animation that grows from nothing at frame 0 to the change between
// frame 0 and the last frame, linearly (0x10) or with an ease curve (0x50).
void RampDelta(s_compiledanim_t& anim, int mode) {
    // Two frames are the least that hold a change, and the test also keeps the division by last
    // from being a division by 0.
    if (anim.frameCount < 2) MdlError("%s too short for splinedelta\n", anim.name);
    anim.animFlags |= STUDIO_DELTA;
    // Only the first and last poses count. The frames between them are replaced by the ramp, so
    // their own motion is lost.
    const Poses first = anim.frames[0];
    const Poses end = anim.frames.back();
    const int last = anim.frameCount - 1;
    for (int f = 0; f <= last; ++f) {
        float s = static_cast<float>(f) / last;
        // The curve leaves 0, 0.5 and 1 where they are and flattens both ends: frame 1 of 5 goes
        // from 0.25 to about 0.156.
        if (mode == 0x50) s = s * s * (3.0f - 2.0f * s);
        for (int b = 0; b < BoneCount(); ++b) {
            s_bone_t& pose = anim.frames[static_cast<size_t>(f)][static_cast<size_t>(b)];
            pose.pos = (end[static_cast<size_t>(b)].pos - first[static_cast<size_t>(b)].pos) * s;
            Quaternion delta = Quat_Multiply(Quat_Conjugate(ToQuat(first[static_cast<size_t>(b)].rot)),
                                             ToQuat(end[static_cast<size_t>(b)].rot));
            Quat_Normalize(delta);
            Quat_Scale(delta, s, delta);
            pose.rot = ToEuler(delta);
        }
    }
}

// Each bone keeps its own world-space change since frame 0, applied on top
// of the other animation's world pose (its frame `frame`, or the same frame
// wrapped for the loop form).
void WorldSpaceBlend(s_compiledanim_t& anim, const s_compiledanim_t& other, int frame, bool loop) {
    std::vector<matrix3x4_t> start, now, base, result(static_cast<size_t>(BoneCount()));
    // World poses of this animation are taken before any frame is written; start in particular
    // comes from frame 0, which is the first to be overwritten.
    GetAnimationBoneToWorld(anim, nullptr, 0, start);
    std::vector<std::vector<matrix3x4_t>> worlds(static_cast<size_t>(anim.frameCount));
    for (int f = 0; f < anim.frameCount; ++f) GetAnimationBoneToWorld(anim, nullptr, f, worlds[static_cast<size_t>(f)]);
    for (int f = 0; f < anim.frameCount; ++f) {
        const int otherCount = std::max(other.frameCount, 1);
        // A ten-frame animation gives its frame 3 for frame 23 in the loop form. otherCount is at
        // least 1, so the remainder is defined even for an empty animation.
        GetAnimationBoneToWorld(other, nullptr, loop ? f % otherCount : frame, base);
        for (int b = 0; b < BoneCount(); ++b) {
            matrix3x4_t inverseStart, change;
            Mat34_InvertOrthonormal(start[static_cast<size_t>(b)], inverseStart);
            // The change is now * start^-1, a world-space move that goes on the left of the base
            // pose. At frame 0 it is the identity, so the result there is the base pose itself.
            Mat34_Concat(worlds[static_cast<size_t>(f)][static_cast<size_t>(b)], inverseStart, change);
            Mat34_Concat(change, base[static_cast<size_t>(b)], result[static_cast<size_t>(b)]);
        }
        SetFrameFromWorld(anim, f, result);
    }
}

// MatchAnimation whose correction fades in and out over the frame ramp
// (a, b, c, d).
void MatchBlend(s_compiledanim_t& anim, const s_compiledanim_t& other, const s_animcmd_t& cmd) {
    if (other.frames.empty()) return;
    for (int b = 0; b < BoneCount(); ++b) {
        // Bones that the weight list leaves out keep their own rotation.
        if (anim.boneWeight[b] <= 0.0f) continue;
        // The correction comes from frame 0 of both animations and is worked out before the frame
        // loop can change frame 0. Where the ramp gives frame 0 full weight, it ends up with the
        // other animation's rotation. Positions are not corrected.
        Quaternion delta = Quat_Multiply(Quat_Conjugate(ToQuat(anim.frames[0][static_cast<size_t>(b)].rot)),
                                         ToQuat(other.frames[0][static_cast<size_t>(b)].rot));
        Quat_Normalize(delta);
        for (int f = 0; f < anim.frameCount; ++f) {
            const float w = RampWeight(static_cast<float>(f), static_cast<float>(cmd.p[1].i), static_cast<float>(cmd.p[2].i),
                                       static_cast<float>(cmd.p[3].i), static_cast<float>(cmd.p[4].i));
            if (w <= 0.0f) continue;
            s_bone_t& pose = anim.frames[static_cast<size_t>(f)][static_cast<size_t>(b)];
            Quaternion q;
            Quat_MultiplyScaled(ToQuat(pose.rot), delta, w, q);
            pose.rot = ToEuler(q);
        }
    }
}

// The bone follows the new parent as if it were its child: its pose relative
// to the new parent at the first frame of the range is kept over the range,
// blended in and out over the ramp; without a range, over every frame.
void LocalHierarchy(s_compiledanim_t& anim, const s_animcmd_t& cmd) {
    const int bone = FindAnimationBone(cmd.p[0].text.c_str());
    const int parent = FindAnimationBone(cmd.p[1].text.c_str());
    if (bone < 0) MdlError("anim '%s' references unknown bone '%s' in localhierarchy\n", anim.name, cmd.p[0].text.c_str());
    if (parent < 0) MdlError("anim '%s' references unknown bone '%s' in localhierarchy\n", anim.name, cmd.p[1].text.c_str());
    // All four ramp values have to be negative to mean "no range"; one value of 0 or more makes it
    // a ramp.
    const bool whole = cmd.p[2].i < 0 && cmd.p[3].i < 0 && cmd.p[4].i < 0 && cmd.p[5].i < 0;
    // The reference is p[3], where the ramp reaches full weight, not p[2], where it starts to
    // rise. At that frame the followed pose equals the bone's own, so reaching full weight does
    // not shift the bone there.
    const int referenceFrame = whole ? 0 : Clamp(cmd.p[3].i, 0, anim.frameCount - 1);
    std::vector<matrix3x4_t> world;
    GetAnimationBoneToWorld(anim, nullptr, referenceFrame, world);
    matrix3x4_t inverseParent, relative;
    Mat34_InvertOrthonormal(world[static_cast<size_t>(parent)], inverseParent);
    Mat34_Concat(inverseParent, world[static_cast<size_t>(bone)], relative);
    for (int f = 0; f < anim.frameCount; ++f) {
        const float w = whole ? 1.0f
                              : RampWeight(static_cast<float>(f), static_cast<float>(cmd.p[2].i), static_cast<float>(cmd.p[3].i),
                                           static_cast<float>(cmd.p[4].i), static_cast<float>(cmd.p[5].i));
        if (w <= 0.0f) continue;
        // Read anew for each frame, so the bone follows wherever the new parent is at that moment.
        GetAnimationBoneToWorld(anim, nullptr, f, world);
        matrix3x4_t followed;
        Mat34_Concat(world[static_cast<size_t>(parent)], relative, followed);
        Quaternion q0, q1;
        Vector p0, p1;
        Mat34_ToQuaternionAndOrigin(world[static_cast<size_t>(bone)], q0, p0);
        Mat34_ToQuaternionAndOrigin(followed, q1, p1);
        Quaternion q;
        Quat_Slerp(q0, q1, w, q);
        Quat_Normalize(q);
        // Only this bone's matrix is replaced; rotation and position are blended apart, so a
        // weight of 0.5 gives a proper rotation halfway between the two poses.
        Quat_ToMat34WithOrigin(q, Lerp(w, p0, p1), world[static_cast<size_t>(bone)]);
        SetBoneFromWorld(anim, f, bone, world);
    }
}

// Unpacks the parameters of one command and hands them to its operation. lastWalkFrame is carried
// from command to command and holds the frame at which the last extracted stretch of motion ended.
// Operations that read another animation get a full copy, because it may be the one being edited
// in place. A reference to no valid animation is passed over silently, while an unknown bone name
// is fatal.
void RunCommand(s_compiledanim_t& anim, const s_animcmd_t& cmd, int& lastWalkFrame) {
    switch (cmd.cmd) {
    case CMD_WEIGHTS:
        ApplyWeightList(anim, cmd.p[0].i);
        break;
    case CMD_SUBTRACT: {
        const s_compiledanim_t* other = AnimParam(cmd.p[0]);
        if (!other || other->frames.empty()) break;
        anim.animFlags |= STUDIO_DELTA;
        // The frame is brought into range instead of being refused: frame 50 of a 30-frame
        // animation means frame 29.
        const int frame = Clamp(cmd.p[1].i, 0, static_cast<int>(other->frames.size()) - 1);
        Poses reference = other->frames[static_cast<size_t>(frame)];  // a copy: other may be this animation
        // An animation with a higher index has not been through SizeFrames yet, so the pose is
        // brought to one entry per final bone before SubtractFrame indexes it.
        reference.resize(static_cast<size_t>(BoneCount()));
        SubtractFrame(anim, reference, (cmd.p[2].i & 0x10) != 0);
        break;
    }
    case CMD_AO:
        Align(anim, cmd);
        break;
    case CMD_MATCH:
        if (const s_compiledanim_t* other = AnimParam(cmd.p[0])) {
            const s_compiledanim_t copy = *other;
            MatchAnimation(anim, copy);
        }
        break;
    case CMD_FIXUP:
        FixupLoop(anim, cmd.p[0].i, cmd.p[1].i);
        break;
    case CMD_ANGLE:
        RotateTo(anim, cmd.p[0].f);
        break;
    case CMD_MOTION:
        // Successive commands continue each other: with ends 10 and 20, the first call gets frames
        // 0 and 10 and the second 10 and 20.
        ExtractMotion(anim, cmd.p[0].i, lastWalkFrame, cmd.p[2].i, cmd.p[2].i, anim, lastWalkFrame);
        lastWalkFrame = cmd.p[2].i;
        break;
    case CMD_REFMOTION:
        if (const s_compiledanim_t* other = AnimParam(cmd.p[4])) {
            const s_compiledanim_t copy = *other;
            ExtractMotion(anim, cmd.p[0].i, lastWalkFrame, cmd.p[2].i, cmd.p[3].i, copy, cmd.p[5].i);
        }
        // Moves on even when the reference animation is missing, so the next motion command starts
        // after this stretch either way.
        lastWalkFrame = cmd.p[2].i;
        break;
    case CMD_DERIVATIVE:
        Derivative(anim, cmd.p[0].f);
        break;
    case CMD_NOANIMATION:
        ClearAnimation(anim, false);
        break;
    case CMD_LINEARDELTA:
        RampDelta(anim, cmd.p[0].i);
        break;
    case CMD_COMPRESS:
        CompressFrames(anim, cmd.p[0].i);
        break;
    case CMD_NUMFRAMES:
        SetFrameCount(anim, cmd.p[0].i);
        break;
    case CMD_COUNTERROTATE: {
        const int bone = RequireBone(cmd.p[0].text.c_str(), "unable to find bone %s to counterrotate\n");
        const QAngle angles(cmd.p[2].f, cmd.p[3].f, cmd.p[4].f);
        // p[1] says whether the script gave angles; null selects the other mode of
        // CounterRotateBone.
        CounterRotateBone(anim, bone, cmd.p[1].i ? &angles : nullptr);
        break;
    }
    case CMD_WORLDSPACEBLEND:
        if (const s_compiledanim_t* other = AnimParam(cmd.p[0])) {
            const s_compiledanim_t copy = *other;
            WorldSpaceBlend(anim, copy, cmd.p[1].i, cmd.p[2].i != 0);
        }
        break;
    case CMD_MATCHBLEND:
        if (const s_compiledanim_t* other = AnimParam(cmd.p[0])) {
            const s_compiledanim_t copy = *other;
            MatchBlend(anim, copy, cmd);
        }
        break;
    case CMD_LOCALHIERARCHY:
        LocalHierarchy(anim, cmd);
        break;
    case CMD_FORCEBONEPOSROT:
        ForceBonePosRot(anim, cmd, RequireBone(cmd.p[0].text.c_str(), "unable to find bone %s to foceboneposrot\n"));
        break;
    case CMD_REVERSE:
        ReverseFrames(anim);
        break;
    case CMD_APPEND:
        if (const s_compiledanim_t* other = AnimParam(cmd.p[0])) {
            const s_compiledanim_t copy = *other;
            AppendAnimation(anim, copy);
        }
        break;
    case CMD_BONEDRIVER:
        DriveBone(anim, cmd, RequireBone(cmd.p[0].text.c_str(), "unable to find bone %s\n"));
        break;
    case CMD_NOANIM_KEEPDURATION:
        // Only sets flags; frames and frame count stay as they are, whereas CMD_NOANIMATION goes
        // through ClearAnimation.
        anim.animFlags |= STUDIO_DELTA | STUDIO_ALLZEROS;
        break;
    case CMD_SCALEBONELEN:
        ScaleBoneLength(anim, RequireBone(cmd.p[0].text.c_str(), "unable to find bone %s to scalebonelen\n"), cmd.p[1].f);
        break;
    case CMD_CAMINSPECTBONEAVG:
        CameraInspectAverage(anim);
        break;
    case CMD_PUPPETROOT:
        if (const s_compiledanim_t* other = AnimParam(cmd.p[0])) {
            const s_compiledanim_t copy = *other;
            CopyPuppetRoot(anim, copy, RequireBone(cmd.p[1].text.c_str(), "unable to find bone %s to puppetroot\n"));
        }
        break;
    default:
        break;  // IK rules are read by the IK pass; unknown types do nothing
    }
}

// Fills the lists in three steps: a starting value per bone, then the weights the script names,
// then inheritance, where a negative weight means "take the parent's". List 0 is the default list
// that ProcessAnimationCommands applies to each animation, so one is added when the script defines
// none.
void ResolveWeightLists() {
    if (g_weightlist.IsEmpty()) std::strcpy(g_weightlist.Append().name, "default");
    const int boneCount = BoneCount();
    for (int i = 0; i < g_weightlist.Count(); ++i) {
        s_weightlist_t& list = g_weightlist[i];
        for (int b = 0; b < boneCount; ++b) {
            if (g_bonetable[b].parent < 0) {
                // Roots weigh 1 in the default list and 0 in the others, which therefore affect
                // only the bones they or the default list give a weight.
                list.weight[b] = i == 0 ? 1.0f : 0.0f;
                list.posweight[b] = i == 0 ? 1.0f : 0.0f;
            } else if (i == 0) {
                list.weight[b] = -1.0f;
            } else {
                // List 0 already has its named weights at this point but has not inherited yet.
                // Bones it does not name are copied as -1, so they take the weight of their parent
                // in this list, not in list 0.
                list.weight[b] = g_weightlist[0].weight[b];
                list.posweight[b] = g_weightlist[0].posweight[b];
            }
        }
        for (int e = 0; e < list.numbones; ++e) {
            const int bone = FindAnimationBone(list.boneName[e]);
            if (bone < 0) {
                // A name without a final bone only costs a warning; the rest of the list still
                // applies.
                MdlWarning("unknown bone reference '%s' in weightlist '%s'\n", list.boneName[e], list.name);
                continue;
            }
            list.weight[bone] = list.boneWeight[e];
            list.posweight[bone] = list.bonePosWeight[e];
        }
    }
    for (s_weightlist_t& list : g_weightlist) {
        // Runs upwards and relies on parents having lower indices than their children, so a chain
        // settles in one pass. With root 1, spine 0.5 and two unnamed bones below the spine, both
        // get 0.5.
        for (int b = 0; b < boneCount; ++b) {
            const int parent = g_bonetable[b].parent;
            if (list.weight[b] < 0.0f && parent >= 0) {
                list.weight[b] = list.weight[parent];
                list.posweight[b] = list.posweight[parent];
            }
        }
    }
}

// A bone's weight in a sequence is the largest it has in any of the sequence's animations: 0 in
// one and 0.7 in another gives 0.7. A sequence without valid animations keeps 0 for every bone.
void MergeSequenceWeights() {
    const int boneCount = BoneCount();
    for (s_seqrecord_t& seq : g_sequence) {
        seq.boneWeight.assign(static_cast<size_t>(boneCount), 0.0f);
        for (int a : seq.animations) {
            if (!g_animation.IsValidIndex(a)) continue;
            for (int b = 0; b < boneCount; ++b)
                seq.boneWeight[static_cast<size_t>(b)] = std::max(seq.boneWeight[static_cast<size_t>(b)], g_animation[a].boneWeight[b]);
        }
        if (!(seq.flags & 0x4000)) continue;
        // Runs downwards so that a raised parent raises its own parent in turn. If only a hand has
        // weight, the arm, the spine and the root above it all become 1.
        for (int b = boneCount - 1; b >= 0; --b) {
            const int parent = g_bonetable[b].parent;
            if (parent < 0) continue;
            if (seq.boneWeight[static_cast<size_t>(b)] != 0.0f && seq.boneWeight[static_cast<size_t>(parent)] == 0.0f)
                seq.boneWeight[static_cast<size_t>(parent)] = 1.0f;
            for (int a : seq.animations) {
                if (!g_animation.IsValidIndex(a)) continue;
                s_compiledanim_t& anim = g_animation[a];
                // Just enough to be nonzero. This writes to the animation itself, after the merge
                // above, so the present sequence does not pick the value up but a later sequence
                // using the same animation does.
                if (anim.boneWeight[b] != 0.0f && anim.boneWeight[parent] == 0.0f) anim.boneWeight[parent] = 0.001f;
            }
        }
    }
}

}  // namespace

void ProcessAnimations() {
    BuildAnimationFramePoses();
    ProcessAnimationCommands();
    ComputeLimitRotations();
    ComputeIkKneeDirections();
}

// Runs the animations in index order. A command that refers to a lower index sees that animation
// finished, while one that refers to a higher index sees frames its own commands have not touched.
// The root bone and the weight lists have to be settled before the loop, because the steps inside
// it use them.
void ProcessAnimationCommands() {
    g_compileState.rootBoneIndex = 0;
    if (g_compileState.rootBoneName[0]) {
        const int root = FindAnimationBone(g_compileState.rootBoneName);
        // An unknown root name leaves bone 0 as the root, without a message.
        if (root >= 0) g_compileState.rootBoneIndex = root;
    }
    ResolveWeightLists();

    for (int i = 0; i < g_animation.Count(); ++i) {
        s_compiledanim_t& anim = g_animation[i];
        SizeFrames(anim);
        LockRootMotion(anim);
        // The default weights go in before the script's commands, so that a weight command can put
        // another list in their place.
        ApplyWeightList(anim, 0);
        int lastWalkFrame = 0;
        if (anim.fudgeLoop) FudgeLoop(anim);
        for (int c = 0; c < anim.commandCount && c < MAXSTUDIOANIMCMDS; ++c) {
            RunCommand(anim, anim.commands[c], lastWalkFrame);
            // Restores one pose per bone in each frame before the next command indexes them.
            SizeFrames(anim);
        }
        // Whatever the motion commands left over, from lastWalkFrame on, is extracted here with
        // the animation's own flags, after the commands have given the frames their shape.
        if (anim.motionFlags) {
            const int last = anim.frameCount - 1;
            int end = last;
            if (!(anim.animFlags & STUDIO_LOOPING)) {
                const int rollback = static_cast<int>(anim.motionRollback * anim.fps);
                // A non-looping animation may stop short of its last frame. With last = 60, 30 fps
                // and a rollback of 0.5 seconds, end is 45; if motion was already extracted up to
                // frame 50, end is 51 instead. The inner min keeps it from passing the last frame.
                end = std::max(last - rollback, std::min(lastWalkFrame + 1, last));
            }
            ExtractMotion(anim, anim.motionFlags, lastWalkFrame, end, last, anim, lastWalkFrame);
        }
        ApplyLoopStart(anim);
        // Comes after ApplyLoopStart, so closure works on the frames in the order that step leaves
        // them.
        if (!(anim.animFlags & STUDIO_NO_LOOP_CLOSURE)) CloseLoop(anim);
    }
    // Waits until all animations are done, since a sequence may combine any of them and weight
    // commands change the values being merged.
    MergeSequenceWeights();
}
