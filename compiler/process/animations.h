// The animation pass of post-processing: every final animation gets its
// frames expressed on the final bones, then its processing commands run in
// script order, loops are closed, its own root motion is extracted and the
// bone weights of each sequence are merged from its animations.
//
// Frames are edited in place: frames[f][b] is final bone b at frame f,
// position and Euler rotation (radians) in the bone's parent space.
#pragma once

#include "compiler/state/compilestate.h"

#include <vector>

// The whole pass, run once by the post-processing driver after the final
// bone table and its bind pose exist: BuildAnimationFramePoses, then
// ProcessAnimationCommands, then the $limitrotation alignments and the knee
// directions of IK chains that read the final frames.
void ProcessAnimations();

// Fills frames and frameCount of every final animation from its source
// animation. A final bone that its source has no node for takes its bind
// pose (localMatrix); the animation's adjustAngles turn its root bones.
void BuildAnimationFramePoses();

// The command pass over every animation, then the sequence bone weights.
void ProcessAnimationCommands();

// Index of the final bone for a name from a script command or a source
// (prefix stripping and $renamebone applied, compared without regard to
// case); -1 when there is none.
int FindAnimationBone(const char* name);

// Bone-to-world of every final bone at one frame; the frame wraps for a
// looping animation and is clamped otherwise. With a base animation, bones
// whose boneWeight is not above 0 take the base's pose of the same frame.
void GetAnimationBoneToWorld(const s_compiledanim_t& animation, const s_compiledanim_t* base, int frame,
                             std::vector<matrix3x4_t>& boneToWorld);

// Per-command operations; each changes the animation in place.
void LockRootMotion(s_compiledanim_t& anim);
void ApplyWeightList(s_compiledanim_t& anim, int list);
void FudgeLoop(s_compiledanim_t& anim);
void CompressFrames(s_compiledanim_t& anim, int n);
void SetFrameCount(s_compiledanim_t& anim, int n);
void ClearAnimation(s_compiledanim_t& anim, bool keepDuration);
// angles: degrees (pitch, yaw, roll); null takes the animation's adjustAngles
// on top of the bone's bind pose.
void CounterRotateBone(s_compiledanim_t& anim, int bone, const QAngle* angles);
void SetBoneFromWorld(s_compiledanim_t& anim, int frame, int bone, const std::vector<matrix3x4_t>& boneToWorld);
void MatchAnimation(s_compiledanim_t& anim, const s_compiledanim_t& other);
void ReverseFrames(s_compiledanim_t& anim);
void AppendAnimation(s_compiledanim_t& anim, const s_compiledanim_t& other);
void CopyPuppetRoot(s_compiledanim_t& anim, const s_compiledanim_t& other, int sourceBone);
void DriveBone(s_compiledanim_t& anim, const s_animcmd_t& command, int bone);
void ScaleBoneLength(s_compiledanim_t& anim, int bone, float scale);
void ForceBonePosRot(s_compiledanim_t& anim, const s_animcmd_t& command, int bone);
void CameraInspectAverage(s_compiledanim_t& anim);
void ApplyLoopStart(s_compiledanim_t& anim);
void CloseLoop(s_compiledanim_t& anim);

// The position and Euler rotation (radians) of a rotation-and-translation
// matrix.
s_bone_t PoseFromMatrix(const matrix3x4_t& matrix);
