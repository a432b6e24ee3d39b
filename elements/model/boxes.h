// Drawable boxes: an axis-aligned box given by two corners, and a hitbox, a
// box that follows a bone by name with a surface property, a group number
// and a colour. Both report the shape's empty bounds (not their corners);
// neither tests "visible", the caller decides whether to draw.
#pragma once

#include "elements/scene/elementholders.h"
#include "elements/scene/shape.h"
#include "foundation/color.h"

class CDmeBBox : public CDmeShape {
    DECLARE_ELEMENT(CDmeBBox, CDmeShape)
public:
    // Registers "visible" itself, then the corners of an empty
    // (inverted) box.
    void RegisterAttributes() override;
    // Through the debug box drawer, in green.
    void Draw(const matrix3x4_t& shapeToWorld, CDmeDrawSettings* drawSettings = nullptr) override;

    CDmMemberVar<Vector> m_vMinBounds;
    CDmMemberVar<Vector> m_vMaxBounds;

protected:
    void DrawBox(const matrix3x4_t& shapeToWorld, const Color& color) const;
    void RegisterBoxAttributes();
};

class CDmeHitbox : public CDmeBBox {
    DECLARE_ELEMENT(CDmeHitbox, CDmeBBox)
public:
    // A new hitbox is a zero-size box at the origin.
    void RegisterAttributes() override;
    // Through the debug box drawer, in "renderColor".
    void Draw(const matrix3x4_t& shapeToWorld, CDmeDrawSettings* drawSettings = nullptr) override;

    CDmMemberVar<CUtlSymbolLarge> m_sSurfaceProperty;
    CDmMemberVar<int> m_nGroupId;
    CDmMemberVar<CUtlSymbolLarge> m_sBoneName;
    CDmMemberVar<Color> m_RenderColor;
};
