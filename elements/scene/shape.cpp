/*
 * Registers the drawable base type, visible by default, and supplies do-nothing fallbacks: a
 * subclass that overrides no bounds reports a point at the origin, not an invalid box.
 */
#include "elements/scene/shape.h"

#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeShape, CDmeShape)

void CDmeShape::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Visible.Init(this, "visible", true);
}

void CDmeShape::Draw(const matrix3x4_t&, CDmeDrawSettings*) {}

void CDmeShape::GetBoundingSphere(Vector& center, float& radius) const {
    center = Vector(0.0f, 0.0f, 0.0f);
    radius = 0.0f;
}

void CDmeShape::GetBoundingBox(Vector& minimum, Vector& maximum) const {
    minimum = Vector(0.0f, 0.0f, 0.0f);
    maximum = Vector(0.0f, 0.0f, 0.0f);
}
