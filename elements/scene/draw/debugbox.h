// The debug box drawer: the twelve edges of an oriented box as lines through
// the installed render context (nothing without one). The model-description
// boxes (hitboxes, bounding boxes) draw with it.
#pragma once

#include "foundation/color.h"
#include "foundation/mathlib.h"

class IMaterial;

// The box from minimum to maximum in the frame at origin with angles
// (pitch, yaw, roll in degrees), in colour. A null material uses
// "__utilWireframe", or "__utilWireframeIgnoreZ" with ignoreZ.
void DrawDebugOrientedBox(const Vector& origin, const QAngle& angles, const Vector& minimum, const Vector& maximum,
                          const Color& color, IMaterial* material = nullptr, bool ignoreZ = false);
