// CDmeShape: the base of everything a scene-graph node can draw (meshes,
// attachments, model previews, boxes). It carries visibility and three
// operations the drawable classes override: draw, bounding sphere and
// bounding box. The base draws nothing and reports an empty bound at the
// origin; callers decide whether to draw a hidden shape.
#pragma once

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"
#include "foundation/mathlib.h"

class CDmeDrawSettings;

class CDmeShape : public CDmElement {
    DECLARE_ELEMENT(CDmeShape, CDmElement)
public:
    void RegisterAttributes() override;

    // shapeToWorld: rotation in columns 0 to 2, translation in column 3.
    virtual void Draw(const matrix3x4_t& shapeToWorld, CDmeDrawSettings* drawSettings = nullptr);
    virtual void GetBoundingSphere(Vector& center, float& radius) const;
    virtual void GetBoundingBox(Vector& minimum, Vector& maximum) const;

    bool IsVisible() const { return m_Visible.Get(); }
    void SetVisible(bool visible) { m_Visible.Set(visible); }

protected:
    CDmMemberVar<bool> m_Visible;
};
