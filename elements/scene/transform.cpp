#include "elements/scene/transform.h"

#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeTransform, CDmeTransform)

void CDmeTransform::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Position.Init(this, "position", Vector(0.0f, 0.0f, 0.0f), FATTRIB_HAS_CALLBACK);
    m_Orientation.Init(this, "orientation", Quaternion(0.0f, 0.0f, 0.0f, 1.0f), FATTRIB_HAS_CALLBACK);
}

// Only moves of this transform are passed on. The call also arrives for the
// element attributes through which this transform refers to another one;
// passing those on as well would loop forever between two transforms that
// refer to each other.
void CDmeTransform::NotifyAttributeChanged(CDmAttribute* attribute) {
    BaseClass::NotifyAttributeChanged(attribute);
    if (attribute && (attribute == m_Position.GetAttribute() || attribute == m_Orientation.GetAttribute()))
        NotifyElementReferrers(GetHandle(), attribute);
}

void TransformMatrixOf(const Quaternion& q, const Vector& p, matrix3x4_t& out) {
    const float x = q.x, y = q.y, z = q.z, w = q.w;
    out[0][0] = 1.0f - 2.0f * y * y - 2.0f * z * z;
    out[0][1] = 2.0f * x * y - 2.0f * w * z;
    out[0][2] = 2.0f * x * z + 2.0f * w * y;
    out[0][3] = p.x;
    out[1][0] = 2.0f * x * y + 2.0f * w * z;
    out[1][1] = 1.0f - 2.0f * x * x - 2.0f * z * z;
    out[1][2] = 2.0f * y * z - 2.0f * w * x;
    out[1][3] = p.y;
    out[2][0] = 2.0f * x * z - 2.0f * w * y;
    out[2][1] = 2.0f * y * z + 2.0f * w * x;
    out[2][2] = 1.0f - 2.0f * x * x - 2.0f * y * y;
    out[2][3] = p.z;
}

void CDmeTransform::GetMatrix(matrix3x4_t& out) const { TransformMatrixOf(GetOrientation(), GetPosition(), out); }

void CDmeTransform::SetMatrix(const matrix3x4_t& matrix) {
    Quaternion q;
    Vector p;
    Mat34_ToQuaternionAndOrigin(matrix, q, p);
    SetPosition(p);
    SetOrientation(q);
}
