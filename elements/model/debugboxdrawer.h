// Where boxes and hitboxes draw: a debug drawer of oriented wireframe boxes.
// No renderer is part of this program, so none is installed by default and
// drawing then does nothing; tools and tests install their own.
#pragma once

#include "foundation/color.h"
#include "foundation/mathlib.h"

class IDebugBoxDrawer {
public:
    // Makes the debug materials exist; called before every draw, does its
    // work once.
    virtual void EnsureDebugMaterials() = 0;
    // A box from mins to maxs placed at origin, turned by angles (degrees).
    virtual void DrawWireframeBox(const Vector& origin, const QAngle& angles, const Vector& mins, const Vector& maxs,
                                  const Color& color, const char* materialName, bool final) = 0;

protected:
    ~IDebugBoxDrawer() = default;
};

// The installed drawer (null: none); returns the one it replaces.
IDebugBoxDrawer* SetDebugBoxDrawer(IDebugBoxDrawer* drawer);
IDebugBoxDrawer* GetDebugBoxDrawer();
