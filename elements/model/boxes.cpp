/*
 * Registers boxes and hitboxes and draws both through the installed debug box drawer. The two Draw
 * methods differ only in the colour they pass to DrawBox, and neither uses the draw settings.
 */
#include "elements/model/boxes.h"

#include <cfloat>

#include "datamodel/factory.h"
#include "elements/model/debugboxdrawer.h"

IMPLEMENT_ELEMENT_FACTORY(DmeBBox, CDmeBBox)
IMPLEMENT_ELEMENT_FACTORY(DmeHitbox, CDmeHitbox)

void CDmeBBox::RegisterBoxAttributes() {
    // Skips the shape's registration on purpose: the box adds "visible"
    // itself, in its own order.
    CDmElement::RegisterAttributes();
    m_Visible.Init(this, "visible", true);
    // The minimum starts above the maximum, so the first point merged in by per-axis min and max
    // would become both corners.
    m_vMinBounds.Init(this, "minBounds", Vector(FLT_MAX, FLT_MAX, FLT_MAX));
    m_vMaxBounds.Init(this, "maxBounds", Vector(-FLT_MAX, -FLT_MAX, -FLT_MAX));
}

void CDmeBBox::RegisterAttributes() { RegisterBoxAttributes(); }

void CDmeBBox::DrawBox(const matrix3x4_t& shapeToWorld, const Color& color) const {
    IDebugBoxDrawer* drawer = GetDebugBoxDrawer();
    if (!drawer) return;
    drawer->EnsureDebugMaterials();
    QAngle angles;
    Vector origin;
    // The drawer takes angles and an origin instead of a matrix, so the transform is split first.
    Mat34_ToAngles(shapeToWorld, angles, origin);
    drawer->DrawWireframeBox(origin, angles, m_vMinBounds.Get(), m_vMaxBounds.Get(), color, "__utilVertexColor", false);
}

void CDmeBBox::Draw(const matrix3x4_t& shapeToWorld, CDmeDrawSettings*) { DrawBox(shapeToWorld, Color(0, 192, 0, 0)); }

void CDmeHitbox::RegisterAttributes() {
    RegisterBoxAttributes();
    m_sSurfaceProperty.Init(this, "surfaceProperty");
    m_nGroupId.Init(this, "groupId");
    m_sBoneName.Init(this, "boneName");
    m_RenderColor.Init(this, "renderColor", Color(255, 255, 255, 64));
    // The shared registration has just left the corners inverted; these two calls must follow it
    // to give the zero-size box.
    m_vMinBounds.Set(Vector(0, 0, 0));
    m_vMaxBounds.Set(Vector(0, 0, 0));
}

void CDmeHitbox::Draw(const matrix3x4_t& shapeToWorld, CDmeDrawSettings*) {
    DrawBox(shapeToWorld, m_RenderColor.Get());
}
