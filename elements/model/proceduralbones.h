// Bones the engine moves by rule instead of by animation. A procedural bone
// is a joint with nothing of its own; a jiggle bone carries the spring
// parameters of a jiggling tip and base. Attributes only; the DMX model road
// reads them into the compiler's jiggle-bone table.
#pragma once

#include "elements/scene/elementholders.h"
#include "elements/scene/joint.h"

class CDmeProceduralBone : public CDmeJoint {
    DECLARE_ELEMENT(CDmeProceduralBone, CDmeJoint)
};

// Every attribute, the base ones included, is plain: saved and settable,
// so a file can carry each value of the base spring.
class CDmeJiggleBone : public CDmeProceduralBone {
    DECLARE_ELEMENT(CDmeJiggleBone, CDmeProceduralBone)
public:
    void RegisterAttributes() override;

    CDmMemberVar<bool> m_bRigid;
    CDmMemberVar<bool> m_bFlexible;
    CDmMemberVar<bool> m_bBaseSpring;
    CDmMemberVar<bool> m_bYawConstrained;
    CDmMemberVar<bool> m_bPitchConstrained;
    CDmMemberVar<bool> m_bLengthConstrained;
    CDmMemberVar<bool> m_bAngleConstrained;
    CDmMemberVar<float> m_flLength;
    CDmMemberVar<float> m_flTipMass;
    CDmMemberVar<float> m_flAngleLimit;
    CDmMemberVar<float> m_flYawMin;
    CDmMemberVar<float> m_flYawMax;
    CDmMemberVar<float> m_flYawFriction;
    CDmMemberVar<float> m_flYawBounce;
    CDmMemberVar<float> m_flYawStiffness;
    CDmMemberVar<float> m_flYawDamping;
    CDmMemberVar<float> m_flPitchStiffness;
    CDmMemberVar<float> m_flPitchDamping;
    CDmMemberVar<float> m_flAlongStiffness;
    CDmMemberVar<float> m_flAlongDamping;
    CDmMemberVar<float> m_flPitchMin;
    CDmMemberVar<float> m_flPitchMax;
    CDmMemberVar<float> m_flPitchFriction;
    CDmMemberVar<float> m_flPitchBounce;
    CDmMemberVar<float> m_flBaseMass;
    CDmMemberVar<float> m_flBaseStiffness;
    CDmMemberVar<float> m_flBaseDamping;
    CDmMemberVar<float> m_flBaseYawMin;
    CDmMemberVar<float> m_flBaseYawMax;
    CDmMemberVar<float> m_flBaseYawFriction;
    CDmMemberVar<float> m_flBasePitchMin;
    CDmMemberVar<float> m_flBasePitchMax;
    CDmMemberVar<float> m_flBasePitchFriction;
    CDmMemberVar<float> m_flBaseAlongMin;
    CDmMemberVar<float> m_flBaseAlongMax;
    CDmMemberVar<float> m_flBaseAlongFriction;
};
