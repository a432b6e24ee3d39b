// Where boxes and hitboxes draw: a debug drawer of oriented wireframe boxes.
// The default draws through the installed render context, so it does
// nothing while none is installed; tools and tests may install their own.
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

// The installed drawer (null: none, boxes draw nothing); returns the one it
// replaces.
IDebugBoxDrawer* SetDebugBoxDrawer(IDebugBoxDrawer* drawer);
IDebugBoxDrawer* GetDebugBoxDrawer();
