// Bone-side results that read the final animation frames: the
// `$limitrotation` alignment of a bone and the knee direction of IK chains.
#pragma once

#include "compiler/state/compilestate.h"

#include <string>

// One `$limitrotation` entry: the bone, and whether only its bind pose counts.
struct s_limitrotation_t {
    std::string boneName;
    bool bindPoseOnly = false;
};

// Entries of the script, in script order (emptied by ResetProcessState).
void AddLimitRotation(const s_limitrotation_t& entry);
int LimitRotationCount();

// For each entry: limitQuat = the bone's bind rotation, or with frames to
// read, the normalised sum of its average rotation over every animation that
// is no delta and has more than 3 frames; sets BONE_HAS_LIMIT_QUAT. An
// unknown bone is fatal.
void ComputeLimitRotations();

// Every IK chain whose knee direction is zero gets the normalised, bend-
// weighted average offset of its knee from the hip-foot midpoint over the
// frames of every animation that is neither a delta nor hidden.
void ComputeIkKneeDirections();
