/*
 * Binds the members of the inverse-kinematics elements to named attributes and sets their
 * defaults. Each override calls its base first, so a derived rule has the chain, range and use
 * type of CDmeIkRule before it adds its own fields. Only the rule base also overrides the release
 * step, because it creates an element of its own.
 */
#include "elements/model/ikdescription.h"

#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeIkChain, CDmeIkChain)
IMPLEMENT_ELEMENT_FACTORY(DmeIkRange, CDmeIkRange)
IMPLEMENT_ELEMENT_FACTORY(DmeIkLock, CDmeIkLock)
IMPLEMENT_ELEMENT_FACTORY(DmeIkRule, CDmeIkRule)
IMPLEMENT_ELEMENT_FACTORY(DmeIkTouchRule, CDmeIkTouchRule)
IMPLEMENT_ELEMENT_FACTORY(DmeIkFootstepRule, CDmeIkFootstepRule)
IMPLEMENT_ELEMENT_FACTORY(DmeIkAttachmentRule, CDmeIkAttachmentRule)
IMPLEMENT_ELEMENT_FACTORY(DmeIkReleaseRule, CDmeIkReleaseRule)

void CDmeIkChain::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_sEndJoint.Init(this, "endJoint");
    // The one chain setting with an explicit default; the others are registered without one.
    m_flHeight.Init(this, "height", 18.0f);
    m_flPad.Init(this, "pad");
    m_flFloor.Init(this, "floor");
    m_vKnee.Init(this, "knee");
    m_vCenter.Init(this, "center");
}

void CDmeIkRange::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_nStartFrame.Init(this, "startFrame");
    m_nEndFrame.Init(this, "endFrame");
    m_nMaxStartFrame.Init(this, "maxStartFrame");
    m_nMaxEndFrame.Init(this, "maxEndFrame");
}

void CDmeIkLock::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_IkChain.Init(this, "ikChain", FATTRIB_NEVERCOPY);
    m_flLockPosition.Init(this, "lockPosition");
    m_flLockRotation.Init(this, "lockRotation");
}

void CDmeIkRule::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_IkChain.Init(this, "ikChain", FATTRIB_NEVERCOPY);
    // Creates the range along with the rule; ReleaseAttributes is the matching end.
    m_Range.InitOwned(this, "range");
    m_nUseType.Init(this, "useType", 1);
}

void CDmeIkRule::ReleaseAttributes() {
    // Must run before the base class releases the attributes, while m_Range can still be reached.
    // A range that something else still refers to is left alone.
    m_Range.DestroyOwnedIfUnshared();
    BaseClass::ReleaseAttributes();
}

void CDmeIkTouchRule::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_sBoneName.Init(this, "boneName");
}

void CDmeIkAttachmentRule::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_sAttachmentName.Init(this, "attachmentName");
    m_flRadius.Init(this, "radius");
}
