// Motion extraction: moves the travel of an animation's root bones out of the
// frames and into movement keys, so that the engine moves the entity instead
// of the animation moving the model away from it.
#pragma once

#include "compiler/state/animrecords.h"

// Extracts the components named by the L* bits of motionFlags (LX, LY, LZ,
// LXR, LYR, LZR) from frame startFrame to endFrame (clamped to rangeLimit and
// to the last frame). The motion of the piece is the root's pose at endFrame
// less the reference animation's root pose at referenceFrame. It is removed
// from the frames as it accumulates: evenly per frame by default and with
// LM, following the root's own travel with LQ. Frames after endFrame lose
// the whole piece, so a following piece starts where this one ended. Appends
// one movement key (end frame, flags, speeds, direction, position and angles
// of the piece); fatal past 64 keys. No effect for an empty range or without
// L* bits.
void ExtractMotion(s_compiledanim_t& anim, int motionFlags, int startFrame, int endFrame, int rangeLimit,
                   const s_compiledanim_t& reference, int referenceFrame);
