/*
 * Gives a jiggle bone its spring, limit and friction attributes on top of those of a joint; the
 * plain procedural bone adds none. The code only declares values and simulates nothing.
 */
#include "elements/model/proceduralbones.h"

#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeProceduralBone, CDmeProceduralBone)
IMPLEMENT_ELEMENT_FACTORY(DmeJiggleBone, CDmeJiggleBone)

void CDmeJiggleBone::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    // All the switches start out false, so a new bone has no behaviour turned on until a file or
    // an editor sets one.
    m_bRigid.Init(this, "rigid", false);
    m_bFlexible.Init(this, "flexible", false);
    m_bBaseSpring.Init(this, "baseSpring", false);
    m_bYawConstrained.Init(this, "yawConstrained", false);
    m_bPitchConstrained.Init(this, "pitchConstrained", false);
    m_bLengthConstrained.Init(this, "lengthConstrained", false);
    m_bAngleConstrained.Init(this, "angleConstrained", false);
    // Length and the yaw, pitch and along stiffnesses are the only numbers given an explicit
    // starting value here.
    m_flLength.Init(this, "length", 10.0f);
    m_flTipMass.Init(this, "tipMass");
    m_flAngleLimit.Init(this, "angleLimit");
    // Limits and switches are independent attributes: setting a yaw range does not set
    // "yawConstrained".
    m_flYawMin.Init(this, "yawMin");
    m_flYawMax.Init(this, "yawMax");
    m_flYawFriction.Init(this, "yawFriction");
    m_flYawBounce.Init(this, "yawBounce");
    m_flYawStiffness.Init(this, "yawStiffness", 100.0f);
    m_flYawDamping.Init(this, "yawDamping");
    m_flPitchStiffness.Init(this, "pitchStiffness", 100.0f);
    m_flPitchDamping.Init(this, "pitchDamping");
    m_flAlongStiffness.Init(this, "alongStiffness", 100.0f);
    m_flAlongDamping.Init(this, "alongDamping");
    m_flPitchMin.Init(this, "pitchMin");
    m_flPitchMax.Init(this, "pitchMax");
    m_flPitchFriction.Init(this, "pitchFriction");
    m_flPitchBounce.Init(this, "pitchBounce");
    // Plain like the rest: read-only and not-saved flags here would keep
    // every file from ever setting the base spring.
    m_flBaseMass.Init(this, "baseMass");
    // The 100 given to the other stiffnesses is not repeated here, so a base spring needs its
    // stiffness set explicitly.
    m_flBaseStiffness.Init(this, "baseStiffness");
    m_flBaseDamping.Init(this, "baseDamping");
    m_flBaseYawMin.Init(this, "baseYawMin");
    m_flBaseYawMax.Init(this, "baseYawMax");
    m_flBaseYawFriction.Init(this, "baseYawFriction");
    m_flBasePitchMin.Init(this, "basePitchMin");
    m_flBasePitchMax.Init(this, "basePitchMax");
    m_flBasePitchFriction.Init(this, "basePitchFriction");
    m_flBaseAlongMin.Init(this, "baseAlongMin");
    m_flBaseAlongMax.Init(this, "baseAlongMax");
    m_flBaseAlongFriction.Init(this, "baseAlongFriction");
}
