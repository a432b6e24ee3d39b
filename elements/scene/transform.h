// CDmeTransform: the local transform of a dag, a position and an
// orientation. Every change is passed on to the elements that refer to the
// transform, so the dag holding it hears of each move.
#pragma once

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"
#include "foundation/mathlib.h"

class CDmeTransform : public CDmElement {
    DECLARE_ELEMENT(CDmeTransform, CDmElement)
public:
    void RegisterAttributes() override;
    void NotifyAttributeChanged(CDmAttribute* attribute) override;

    // The matrix of the orientation and position. The quaternion is used as
    // stored, not normalised, so a file's values give the same matrix here
    // as wherever else they are read.
    void GetMatrix(matrix3x4_t& out) const;
    // Sets position and orientation from a rotation-and-translation matrix.
    void SetMatrix(const matrix3x4_t& matrix);

    const Vector& GetPosition() const { return m_Position.Get(); }
    const Quaternion& GetOrientation() const { return m_Orientation.Get(); }
    void SetPosition(const Vector& position) { m_Position.Set(position); }
    void SetOrientation(const Quaternion& orientation) { m_Orientation.Set(orientation); }

private:
    CDmMemberVar<Vector> m_Position;
    CDmMemberVar<Quaternion> m_Orientation;
};

// The matrix of an orientation and a position by the same formula.
void TransformMatrixOf(const Quaternion& q, const Vector& p, matrix3x4_t& out);
