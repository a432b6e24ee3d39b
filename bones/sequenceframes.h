// Pose parameters and frame counts of a compiled model's sequences, read
// from its sequence, animation and pose-parameter records. Every record is
// checked against the file's bytes before it is read: a CStudioHdr over a
// hostile file answers the defaults, never a read outside the file.
#pragma once

#include "bones/studiohdr_view.h"

constexpr int kMaxStudioPoseParameters = 24;

// All 24 slots 0.5; a pose parameter of the model whose range spans zero
// (start < 0 < end, either way round) gets the normalised place of zero,
// -start / (end - start).
void GetDefaultPoseParameters(const CStudioHdr* studioHdr, float poseParameters[kMaxStudioPoseParameters]);

// The last frame (frame count - 1) of the sequence at the pose parameters:
// the blend grid's corners around the sequence's place on each blend axis,
// their animations' last frames weighted bilinearly, rounded to the nearest
// frame. 0 for an unknown sequence or one whose records do not lie in the
// file.
int GetSequenceLastFrame(const CStudioHdr* studioHdr, int sequence,
                         const float poseParameters[kMaxStudioPoseParameters]);
