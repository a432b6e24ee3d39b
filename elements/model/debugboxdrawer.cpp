/*
 * Holds the current debug box drawer and supplies the default one, which forwards boxes to the
 * render context's debug drawing. Callers fetch the drawer for each draw, so a replacement takes
 * effect with the next box.
 */
#include "elements/model/debugboxdrawer.h"

#include <cstring>

#include "elements/scene/draw/debugbox.h"
#include "elements/scene/draw/drawstate.h"

namespace {

// Boxes through the installed render context (nothing without one), with
// the shared debug material of the name.
class CRenderContextBoxDrawer final : public IDebugBoxDrawer {
public:
    void EnsureDebugMaterials() override { InitDebugRenderMaterials(); }
    void DrawWireframeBox(const Vector& origin, const QAngle& angles, const Vector& mins, const Vector& maxs,
                          const Color& color, const char* materialName, bool final) override {
        DrawDebugOrientedBox(origin, angles, mins, maxs, color, DebugMaterial(materialName), false);
    }

private:
    // Null (the plain wireframe) for a name that is no debug material.
    static IMaterial* DebugMaterial(const char* name) {
        struct Entry {
            const char* name;
            SharedDrawMaterial material;
        };
        static constexpr Entry kMaterials[] = {
            {"__utilWireframe", SharedDrawMaterial::UtilWireframe},
            {"__utilWireframeIgnoreZ", SharedDrawMaterial::UtilWireframeIgnoreZ},
            {"__utilVertexColor", SharedDrawMaterial::UtilVertexColor},
            {"__utilVertexColorIgnoreZ", SharedDrawMaterial::UtilVertexColorIgnoreZ},
        };
        // Names are matched with regard to case. "__utilVertexColor", the name the boxes pass,
        // finds the third row, while "__utilvertexcolor" would give null.
        if (!name) return nullptr;
        for (const Entry& entry : kMaterials)
            if (!std::strcmp(entry.name, name)) return EnsureSharedDrawMaterial(entry.material);
        return nullptr;
    }
};

CRenderContextBoxDrawer g_RenderContextBoxDrawer;
// The pointer starts at the built-in drawer, so boxes can draw without any set-up call.
IDebugBoxDrawer* g_pDebugBoxDrawer = &g_RenderContextBoxDrawer;

}  // namespace

IDebugBoxDrawer* SetDebugBoxDrawer(IDebugBoxDrawer* drawer) {
    IDebugBoxDrawer* previous = g_pDebugBoxDrawer;
    // Only the pointer is kept: the caller still owns the drawer and must keep it alive while it
    // is installed. Passing the returned pointer back restores the earlier state, even when it is
    // null.
    g_pDebugBoxDrawer = drawer;
    return previous;
}

IDebugBoxDrawer* GetDebugBoxDrawer() { return g_pDebugBoxDrawer; }
