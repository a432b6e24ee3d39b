// The per-animation operations of the command pass. Each works on frames
// that hold one pose per final bone (the pass sizes them before each call).
#include "compiler/process/animations.h"
#include "compiler/process/animcommandtypes.h"

#include <algorithm>
#include <cmath>

namespace {

// Edits the frames of one compiled animation in place: locking or closing its motion, resampling
// and reordering frames, and posing single bones. The operations share the layout
// frames[frame][bone], with the bone index taken from g_bonetable and a parent of -1 marking a
// root, and those that change the length keep frameCount equal to frames.size(). Poses are
// relative to the parent bone, so world-space work first builds matrices with
// GetAnimationBoneToWorld and then converts the result back, as CounterRotateBone does through
// SetBoneFromWorld. A second animation is read through PoseOrNull, because its frames may not
// cover the same range.
int BoneCount() { return g_bonetable.Count(); }

// Indexes without a check, so the frame and the bone must both exist. It returns a reference, and
// callers write poses through it.
s_bone_t& Pose(s_compiledanim_t& anim, int frame, int bone) {
    return anim.frames[static_cast<size_t>(frame)][static_cast<size_t>(bone)];
}

// The checked counterpart of Pose for an animation that may have fewer frames or bones. A negative
// bone also gives null, since the cast turns it into a huge index.
const s_bone_t* PoseOrNull(const s_compiledanim_t& anim, int frame, int bone) {
    if (frame < 0 || static_cast<size_t>(frame) >= anim.frames.size()) return nullptr;
    const auto& poses = anim.frames[static_cast<size_t>(frame)];
    return static_cast<size_t>(bone) < poses.size() ? &poses[static_cast<size_t>(bone)] : nullptr;
}

// A count equal to MAXSTUDIOANIMFRAMES still passes. Callers check before they grow the frames, so
// the error comes ahead of the allocation.
void CheckFrameLimit(const s_compiledanim_t& anim, long count) {
    if (count > MAXSTUDIOANIMFRAMES) {
        MdlError("animation %s would have %ld frames, more than %d\n", anim.name, count, MAXSTUDIOANIMFRAMES);
    }
}

// Growing repeats the last pose and shrinking cuts from the end: 3 frames resized to 5 get two
// copies of frame 2. With no frames to repeat, default poses for the whole bone table are used.
void Resize(s_compiledanim_t& anim, int count) {
    CheckFrameLimit(anim, count);
    // Taken as a copy, because resize may move the frames that back() refers to.
    const std::vector<s_bone_t> last = anim.frames.empty() ? std::vector<s_bone_t>(static_cast<size_t>(BoneCount()))
                                                           : anim.frames.back();
    anim.frames.resize(static_cast<size_t>(count), last);
    anim.frameCount = count;
}

Quaternion ToQuat(const RadianEuler& e) {
    Quaternion q;
    RadianEuler_ToQuat(e, q);
    return q;
}

}  // namespace

// Holds the root components named by the motion flags at their frame 0 value, so that travel no
// longer shows in the poses. Child bones are skipped: their poses are relative to a parent and
// follow the root.
void LockRootMotion(s_compiledanim_t& anim) {
    if (anim.frames.empty() || !(anim.motionFlags & 0x3F)) return;
    for (int b = 0; b < BoneCount(); ++b) {
        if (g_bonetable[b].parent >= 0) continue;
        const s_bone_t first = Pose(anim, 0, b);
        for (int f = 1; f < anim.frameCount; ++f) {
            s_bone_t& pose = Pose(anim, f, b);
            for (int i = 0; i < 3; ++i) {
                // Shifting STUDIO_X and STUDIO_XR by i relies on the bits for x, y and z being
                // consecutive.
                if (anim.motionFlags & (STUDIO_X << i)) pose.pos[i] = first.pos[i];
                if (anim.motionFlags & (STUDIO_XR << i)) pose.rot[i] = first.rot[i];
            }
        }
    }
}

// Replaces the weights of the animation rather than multiplying them, so the last list applied
// wins. An index outside the table leaves them unchanged.
void ApplyWeightList(s_compiledanim_t& anim, int list) {
    if (!g_weightlist.IsValidIndex(list)) return;
    const s_weightlist_t& weights = g_weightlist[list];
    for (int b = 0; b < BoneCount(); ++b) {
        anim.boneWeight[b] = weights.weight[b];
        anim.bonePosWeight[b] = weights.posweight[b];
    }
}

// Adds one closing frame, and needs at least one frame to start from. Positions go on by the
// average step per frame, while rotations return to frame 0. A bone at x = 0, 10, 20 has moved 20
// in 2 steps, so the new frame gets 20 + 20 / 2 = 30.
void FudgeLoop(s_compiledanim_t& anim) {
    CheckFrameLimit(anim, static_cast<long>(anim.frameCount) + 1);
    const int count = anim.frameCount;
    std::vector<s_bone_t> added = anim.frames[static_cast<size_t>(count - 1)];
    // One frame has no travel to continue: the closing frame repeats it.
    if (count > 1) {
        for (int b = 0; b < BoneCount(); ++b) {
            const Vector first = Pose(anim, 0, b).pos;
            const Vector last = Pose(anim, count - 1, b).pos;
            added[static_cast<size_t>(b)].pos = last + (last - first) / static_cast<float>(count - 1);
            added[static_cast<size_t>(b)].rot = Pose(anim, 0, b).rot;
        }
    }
    anim.frames.push_back(std::move(added));
    anim.frameCount = count + 1;
}

// Keeps frames 0, n, 2n and so on, and lowers fps by the same factor so that the playing time
// stays about the same. With 10 frames at 30 fps and n = 3, frames 0, 3, 6 and 9 remain and play
// at 10 fps.
void CompressFrames(s_compiledanim_t& anim, int n) {
    if (n < 1) MdlError("compress %d in animation %s: the step must be at least 1\n", n, anim.name);
    int kept = 0;
    for (long i = 0; i * n < anim.frameCount; ++i, ++kept) {
        // Works in place because the source index i * n is never below i, so no frame is
        // overwritten before it has been read.
        anim.frames[static_cast<size_t>(i)] = anim.frames[static_cast<size_t>(i * n)];
    }
    anim.frames.resize(static_cast<size_t>(kept));
    anim.frameCount = kept;
    anim.fps /= static_cast<float>(n);
}

void SetFrameCount(s_compiledanim_t& anim, int n) {
    if (n < 1) MdlError("numframes %d in animation %s: the count must be at least 1\n", n, anim.name);
    Resize(anim, n);
}

// With keepDuration the flags alone change, and frames, range and weights stay. Otherwise the
// animation shrinks to one frame of default poses with zero weight on the bones.
void ClearAnimation(s_compiledanim_t& anim, bool keepDuration) {
    anim.animFlags |= STUDIO_DELTA | STUDIO_ALLZEROS;
    if (keepDuration) return;
    anim.frameCount = 1;
    anim.startFrame = 0;
    anim.endFrame = 1;
    anim.frames.resize(1);
    anim.frames[0].assign(static_cast<size_t>(BoneCount()), s_bone_t{});
    for (int b = 0; b < BoneCount(); ++b) {
        anim.boneWeight[b] = 0.0f;
        anim.bonePosWeight[b] = 0.0f;
    }
}

// Stores the world matrix of one bone as a pose relative to its parent. Children keep their own
// relative poses and therefore move along with the bone. The parent's matrix must hold no scale,
// or the orthonormal inverse would be wrong.
void SetBoneFromWorld(s_compiledanim_t& anim, int frame, int bone, const std::vector<matrix3x4_t>& boneToWorld) {
    if (anim.frameCount < 1 || !g_bonetable.IsValidIndex(bone)) return;
    // Wraps the frame into range from either side. With 10 frames, -1 becomes (-1 + 10) % 10 = 9
    // and 10 becomes 0.
    frame = ((frame % anim.frameCount) + anim.frameCount) % anim.frameCount;
    const int parent = g_bonetable[bone].parent;
    if (parent < 0) {
        Pose(anim, frame, bone) = PoseFromMatrix(boneToWorld[static_cast<size_t>(bone)]);
        return;
    }
    matrix3x4_t inverseParent, local;
    Mat34_InvertOrthonormal(boneToWorld[static_cast<size_t>(parent)], inverseParent);
    Mat34_Concat(inverseParent, boneToWorld[static_cast<size_t>(bone)], local);
    Pose(anim, frame, bone) = PoseFromMatrix(local);
}

// Gives the bone the same world rotation in every frame while its world position stays. The
// rotation comes from the angles passed in, or with null from the bone's boneToPose turned by the
// animation's adjust angles.
void CounterRotateBone(s_compiledanim_t& anim, int bone, const QAngle* angles) {
    matrix3x4_t rotation;
    if (angles) {
        Mat34_FromAngles(*angles, rotation);
    } else {
        // QAngle takes pitch, yaw, roll in degrees, while adjustAngles holds roll, pitch, yaw in
        // radians, hence the order y, z, x.
        const QAngle adjust(anim.adjustAngles.y * RAD_TO_DEG, anim.adjustAngles.z * RAD_TO_DEG, anim.adjustAngles.x * RAD_TO_DEG);
        matrix3x4_t adjustMatrix;
        Mat34_FromAngles(adjust, adjustMatrix);
        Mat34_Concat(adjustMatrix, g_bonetable[bone].boneToPose, rotation);
    }
    const s_compiledanim_t* base = g_animation.IsEmpty() ? nullptr : &g_animation[0];
    // The first animation serves as the base for the world matrices, but it must not be its own
    // base when it is the one being changed.
    if (base == &anim) base = nullptr;
    std::vector<matrix3x4_t> world;
    for (int f = 0; f < anim.frameCount; ++f) {
        GetAnimationBoneToWorld(anim, base, f, world);
        matrix3x4_t turned = rotation;
        Mat34_SetOrigin(turned, Mat34_GetOrigin(world[static_cast<size_t>(bone)]));
        // The turned matrix must be in the array before the call, since SetBoneFromWorld reads the
        // bone's new transform from there.
        world[static_cast<size_t>(bone)] = turned;
        SetBoneFromWorld(anim, f, bone, world);
    }
}

// Turns each weighted bone so that its frame 0 rotation equals that of the other animation. Later
// frames get the same correction and keep their motion relative to frame 0; positions stay. A bone
// that lacks a pose on either side is skipped.
void MatchAnimation(s_compiledanim_t& anim, const s_compiledanim_t& other) {
    for (int b = 0; b < BoneCount(); ++b) {
        const s_bone_t* mine = PoseOrNull(anim, 0, b);
        const s_bone_t* theirs = PoseOrNull(other, 0, b);
        if (!mine || !theirs || anim.boneWeight[b] <= 0.0f) continue;
        // Computed before the loop, which overwrites frame 0. For frame 0 the product is mine *
        // inverse(mine) * theirs, which leaves theirs.
        Quaternion delta = Quat_Multiply(Quat_Invert(ToQuat(mine->rot)), ToQuat(theirs->rot));
        Quat_Normalize(delta);
        for (int f = 0; f < anim.frameCount; ++f) {
            s_bone_t& pose = Pose(anim, f, b);
            Quaternion q = Quat_Multiply(ToQuat(pose.rot), delta);
            Quat_Normalize(q);
            Quat_ToRadianEuler(q, pose.rot);
        }
    }
}

// Swaps from both ends towards the middle. With 5 frames, 0 and 4 trade places, then 1 and 3, and
// frame 2 stays.
void ReverseFrames(s_compiledanim_t& anim) {
    for (int c = 0; c < anim.frameCount / 2; ++c) {
        std::swap(anim.frames[static_cast<size_t>(c)], anim.frames[static_cast<size_t>(anim.frameCount - 1 - c)]);
    }
}

// Resize first fills the new frames with the last pose of this animation, so a bone without a pose
// in the other one holds still there.
void AppendAnimation(s_compiledanim_t& anim, const s_compiledanim_t& other) {
    const int oldCount = anim.frameCount;
    Resize(anim, oldCount + other.frameCount);
    for (int k = 0; k < other.frameCount; ++k) {
        for (int b = 0; b < BoneCount(); ++b) {
            if (const s_bone_t* pose = PoseOrNull(other, k, b)) Pose(anim, oldCount + k, b) = *pose;
        }
    }
}

// Takes the poses of the other animation for the bones except sourceBone, which keeps its own. A
// shorter animation repeats: with 4 frames in it, frame 9 reads frame 9 % 4 = 1.
void CopyPuppetRoot(s_compiledanim_t& anim, const s_compiledanim_t& other, int sourceBone) {
    if (other.frameCount < 1) return;
    for (int f = 0; f < anim.frameCount; ++f) {
        for (int b = 0; b < BoneCount(); ++b) {
            if (b == sourceBone) continue;
            if (const s_bone_t* pose = PoseOrNull(other, f % other.frameCount, b)) Pose(anim, f, b) = *pose;
        }
    }
}

// Pulls one position component towards a fixed value, either outright when p[7] is set or with a
// weight that rises from a to b, holds to c and falls to d. For range 0 10 20 30, frame 5 gives s
// = 0.5 and w = 0.5, so a component of 4 driven to 8 becomes 6. Outside the range the weight is 0
// and the component stays.
void DriveBone(s_compiledanim_t& anim, const s_animcmd_t& command, int bone) {
    const int axis = Clamp(command.p[1].i, 0, 2);
    const float value = command.p[2].f;
    const float a = static_cast<float>(command.p[3].i), b = static_cast<float>(command.p[4].i);
    const float c = static_cast<float>(command.p[5].i), d = static_cast<float>(command.p[6].i);
    for (int f = 0; f < anim.frameCount; ++f) {
        float& component = Pose(anim, f, bone).pos[axis];
        if (command.p[7].i) {
            component = value;
            continue;
        }
        const float t = static_cast<float>(f);
        float w = 0.0f;
        // Tested first so that b and c themselves get full weight. With a equal to b the rising
        // branch is not reached, so its division has no zero divisor.
        if (t >= b && t <= c) {
            w = 1.0f;
        } else if (t > a && t < b) {
            const float s = Clamp((t - a) / (b - a), 0.0f, 1.0f);
            w = s * s * (3.0f - 2.0f * s);
        } else if (t > c && t < d) {
            const float s = Clamp((t - d) / (c - d), 0.0f, 1.0f);
            w = s * s * (3.0f - 2.0f * s);
        }
        w = Clamp(w, 0.0f, 1.0f);
        component = component + (value - component) * w;
    }
}

// Scales the bone's offset from its parent. Children keep their own offsets and shift with the
// bone; for a root, its distance from the origin changes.
void ScaleBoneLength(s_compiledanim_t& anim, int bone, float scale) {
    for (int f = 0; f < anim.frameCount; ++f) Pose(anim, f, bone).pos *= scale;
}

// Applies its parts in a fixed order: the copied pose first, then the given position, then the
// given rotation, so explicit values override the copy. A negative range bound means the start or
// the end of the animation. With 10 frames, range 2 5 changes frames 2, 3 and 4.
void ForceBonePosRot(s_compiledanim_t& anim, const s_animcmd_t& command, int bone) {
    int first = 0, end = anim.frameCount;
    if (command.f2) {
        first = command.r1 < 0 ? 0 : std::min(command.r1, anim.frameCount);
        end = command.r2 < 0 ? anim.frameCount : std::min(command.r2, anim.frameCount);
    }
    const int copyFrame = Clamp(command.c1, 0, anim.frameCount - 1);
    // Copied by value before the loop, because the source frame may lie inside the range that is
    // being changed.
    const s_bone_t copied = Pose(anim, copyFrame, bone);
    const int parent = g_bonetable[bone].parent;
    std::vector<matrix3x4_t> world;
    // The range is [first, end): end may be the frame count itself.
    for (int f = first; f < end; ++f) {
        s_bone_t& pose = Pose(anim, f, bone);
        if (command.f3) pose = copied;
        if (parent >= 0 && (command.f4 || (command.p[5].i && !command.f1))) GetAnimationBoneToWorld(anim, nullptr, f, world);
        if (command.p[1].i) {
            const Vector position(command.p[2].f, command.p[3].f, command.p[4].f);
            // A world position is brought into the parent's space. For a root both spaces are the
            // same, so it is stored as given.
            pose.pos = (command.f4 && parent >= 0) ? Mat34_VectorITransform(world[static_cast<size_t>(parent)], position) : position;
        }
        if (command.p[5].i) {
            const RadianEuler rotation(command.p[6].f * DEG_TO_RAD, command.p[7].f * DEG_TO_RAD, command.p[8].f * DEG_TO_RAD);
            if (command.f1 || parent < 0) {
                pose.rot = rotation;
            } else {
                // The wanted world rotation is multiplied by the inverse of the parent's rotation.
                // Only the rotation is taken from the result, so the position set above survives.
                matrix3x4_t worldRotation, inverseParent, local;
                RadianEuler_ToMat34(rotation, worldRotation);
                Mat34_InvertOrthonormal(world[static_cast<size_t>(parent)], inverseParent);
                Mat34_SetOrigin(inverseParent, Vector());
                Mat34_Concat(inverseParent, worldRotation, local);
                pose.rot = PoseFromMatrix(local).rot;
            }
        }
    }
}

// Moves camera_target in x and y from the average of the listed bones back to its own path as the
// animation plays. Bones that do not exist drop out of the average, and z is untouched.
void CameraInspectAverage(s_compiledanim_t& anim) {
    const int target = FindAnimationBone("camera_target");
    if (target < 0) return;
    const char* const names[] = {"head_0", "pelvis", "ball_L", "ball_R"};
    int bones[4];
    for (int i = 0; i < 4; ++i) bones[i] = FindAnimationBone(names[i]);
    const float exponent = -logf(0.2f) * 1.4427f;
    std::vector<matrix3x4_t> world;
    for (int f = 0; f < anim.frameCount; ++f) {
        GetAnimationBoneToWorld(anim, nullptr, f, world);
        float x = 0.0f, y = 0.0f;
        int found = 0;
        for (int bone : bones) {
            if (bone < 0) continue;
            x += world[static_cast<size_t>(bone)][0][3];
            y += world[static_cast<size_t>(bone)][1][3];
            ++found;
        }
        if (!found) continue;
        x /= found, y /= found;
        // This is the share of the target's own position that is kept. Frame 0 gives 0, the pure
        // average. Halfway, 0.5 to the power of about 2.32 gives 0.2. It stays below 1, since f
        // does not reach frameCount.
        const float w = powf(static_cast<float>(f) / anim.frameCount, exponent);
        s_bone_t& pose = Pose(anim, f, target);
        pose.pos.x = x + (pose.pos.x - x) * w;
        pose.pos.y = y + (pose.pos.y - y) * w;
    }
}

// Rotates a closed loop so that it begins at another frame. A percentage, when set, takes
// precedence over the frame number.
void ApplyLoopStart(s_compiledanim_t& anim) {
    const int count = anim.frameCount;
    if (count < 2 || (anim.loopStartFrame == 0 && anim.loopStartPercent == 0.0f)) return;
    int start = anim.loopStartFrame;
    // In double: 40% of 5 frames must give frame 2, which float rounding misses.
    if (anim.loopStartPercent != 0.0f) start = static_cast<int>(static_cast<double>(anim.loopStartPercent) * 0.01 * count);
    // Wraps once in either direction: with 5 frames, -1 becomes 4 and 5 becomes 0. Values further
    // out reach the error below.
    if (start < 0) start += count;
    else if (start >= count) start -= count;
    if (start < 0 || start >= count) {
        MdlError("loopstart (%d) out of range for animation %s (%d)", start, anim.name, count);
    }
    // The last frame repeats the first so that the loop stays closed.
    std::vector<std::vector<s_bone_t>> rotated(static_cast<size_t>(count));
    // The modulus is count - 1 because the last frame duplicates the first and must not appear
    // inside the loop. With 5 frames and start 2 the new order is 2, 3, 0, 1, and then 2 again to
    // close it.
    for (int j = 0; j < count - 1; ++j) rotated[static_cast<size_t>(j)] = anim.frames[static_cast<size_t>((j + start) % (count - 1))];
    rotated[static_cast<size_t>(count - 1)] = anim.frames[static_cast<size_t>(start)];
    anim.frames = std::move(rotated);
}

// Makes the last frame equal to the first, component by component. It tests the LX to LZR bits,
// where LockRootMotion tests X to ZR. Two frames are the least that leave a first and a last to
// compare.
void CloseLoop(s_compiledanim_t& anim) {
    if (!(anim.animFlags & STUDIO_LOOPING) || anim.frameCount < 2) return;
    const int last = anim.frameCount - 1;
    // Components named by the motion flags are left as they are on every
    // bone, not only on roots: they carry the loop's travel.
    const int skipped = anim.motionFlags;
    for (int b = 0; b < BoneCount(); ++b) {
        const s_bone_t& first = Pose(anim, 0, b);
        s_bone_t& end = Pose(anim, last, b);
        for (int i = 0; i < 3; ++i) {
            if (!(skipped & (STUDIO_LX << i))) end.pos[i] = first.pos[i];
            if (!(skipped & (STUDIO_LXR << i))) end.rot[i] = first.rot[i];
        }
    }
}
