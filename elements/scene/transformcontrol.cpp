/*
 * Binds a control's shown values and its two channel references to attributes, and reads out its
 * optional frame. The frame is held outside the attributes, so it is freed separately on release,
 * and each accessor falls back to an identity value while there is none.
 */
#include "elements/scene/transformcontrol.h"

#include "datamodel/factory.h"
#include "elements/scene/dmechannel.h"

IMPLEMENT_ELEMENT_FACTORY(DmeTransformControl, CDmeTransformControl)

void CDmeTransformControl::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_ValuePosition.Init(this, "valuePosition", Vector(0.0f, 0.0f, 0.0f));
    m_ValueOrientation.Init(this, "valueOrientation", Quaternion(0.0f, 0.0f, 0.0f, 1.0f));
    m_PositionChannel.Init(this, "positionChannel", "DmeChannel");
    m_OrientationChannel.Init(this, "orientationChannel", "DmeChannel");
}

void CDmeTransformControl::ReleaseAttributes() {
    // After this the accessors give their defaults again.
    m_pFrame.reset();
    BaseClass::ReleaseAttributes();
}

void CDmeTransformControl::GetFrameMatrix(matrix3x4_t& out) const {
    if (m_pFrame) out = m_pFrame->matrix;
    else Mat34_SetIdentity(out);
}
void CDmeTransformControl::GetFrameRotation(Quaternion& out) const {
    // The fallback (0, 0, 0, 1) is the identity rotation, matching the identity matrix above.
    out = m_pFrame ? m_pFrame->rotation : Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
}
void CDmeTransformControl::GetFrameRotation2(Quaternion& out) const {
    out = m_pFrame ? m_pFrame->rotation2 : Quaternion(0.0f, 0.0f, 0.0f, 1.0f);
}
void CDmeTransformControl::GetFramePosition(Vector& out) const {
    out = m_pFrame ? m_pFrame->position : Vector(0.0f, 0.0f, 0.0f);
}

CDmeChannel* CDmeTransformControl::GetOrientationChannel() const {
    // The attribute holds a plain element, so the cast decides: an empty attribute or an element
    // of another class gives null.
    return CastElement<CDmeChannel>(m_OrientationChannel.GetElement());
}

CDmeTransformControl* CastToDmeTransformControl(CDmElement* element) {
    return CastElement<CDmeTransformControl>(element);
}
