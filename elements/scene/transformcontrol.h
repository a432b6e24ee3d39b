// CDmeTransformControl: what an animation set uses to drive a dag's
// transform through a position and an orientation channel, with the
// values it shows. A control may hold a frame (a matrix, two rotations and
// a position); without one the frame accessors give the identity.
#pragma once

#include <memory>

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"
#include "foundation/mathlib.h"

class CDmeChannel;

struct TransformControlFrame {
    matrix3x4_t matrix;
    Quaternion rotation;
    Quaternion rotation2;
    Vector position;
};

class CDmeTransformControl : public CDmElement {
    DECLARE_ELEMENT(CDmeTransformControl, CDmElement)
public:
    void RegisterAttributes() override;
    void ReleaseAttributes() override;

    void GetFrameMatrix(matrix3x4_t& out) const;
    void GetFrameRotation(Quaternion& out) const;
    void GetFrameRotation2(Quaternion& out) const;
    void GetFramePosition(Vector& out) const;
    bool HasFrame() const { return m_pFrame != nullptr; }
    void SetFrame(const TransformControlFrame& frame) { m_pFrame = std::make_unique<TransformControlFrame>(frame); }

    const Vector& GetValuePosition() const { return m_ValuePosition.Get(); }
    const Quaternion& GetValueOrientation() const { return m_ValueOrientation.Get(); }
    void SetValuePosition(const Vector& v) { m_ValuePosition.Set(v); }
    void SetValueOrientation(const Quaternion& q) { m_ValueOrientation.Set(q); }
    // The channel elements as they stand, whatever their type.
    CDmElement* GetPositionChannelElement() const { return m_PositionChannel.GetElement(); }
    CDmElement* GetOrientationChannelElement() const { return m_OrientationChannel.GetElement(); }
    // "orientationChannel" when it holds a channel; null otherwise.
    CDmeChannel* GetOrientationChannel() const;

private:
    CDmMemberVar<Vector> m_ValuePosition;
    CDmMemberVar<Quaternion> m_ValueOrientation;
    CDmMemberElement<> m_PositionChannel;
    CDmMemberElement<> m_OrientationChannel;
    std::unique_ptr<TransformControlFrame> m_pFrame;
};

// The element when it is a transform control, else null.
CDmeTransformControl* CastToDmeTransformControl(CDmElement* element);
