// Inverse-kinematics description: chains, locks, and rules of four kinds,
// each rule owning its frame range. Locks and rules share their chain with
// copies (never-copy); a copied rule gets its own range (copy-along).
#pragma once

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"
#include "foundation/mathlib.h"

// Locks and rules point at a chain and do not own it, so one chain can serve several of them and
// an edit to it shows in all.
class CDmeIkChain : public CDmElement {
    DECLARE_ELEMENT(CDmeIkChain, CDmElement)
public:
    void RegisterAttributes() override;

    // Held as a name, not as an element reference.
    CDmMemberVar<CUtlSymbolLarge> m_sEndJoint;
    CDmMemberVar<float> m_flHeight;
    CDmMemberVar<float> m_flPad;
    CDmMemberVar<float> m_flFloor;
    CDmMemberVar<Vector> m_vKnee;
    CDmMemberVar<Vector> m_vCenter;
};

// Plain frame numbers; nothing here keeps start before end or checks them against the max fields.
class CDmeIkRange : public CDmElement {
    DECLARE_ELEMENT(CDmeIkRange, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<int> m_nStartFrame;
    CDmMemberVar<int> m_nEndFrame;
    CDmMemberVar<int> m_nMaxStartFrame;
    CDmMemberVar<int> m_nMaxEndFrame;
};

// Unlike a rule, a lock has no frame range and owns nothing, so it needs no release step.
class CDmeIkLock : public CDmElement {
    DECLARE_ELEMENT(CDmeIkLock, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberElement<CDmeIkChain> m_IkChain;
    CDmMemberVar<float> m_flLockPosition;
    CDmMemberVar<float> m_flLockRotation;
};

// Base of the four rule kinds, which differ by element type and by the fields they add.
class CDmeIkRule : public CDmElement {
    DECLARE_ELEMENT(CDmeIkRule, CDmElement)
public:
    void RegisterAttributes() override;
    // Destroys the owned range; a derived rule that overrides this has to call it, or the range is
    // left behind.
    void ReleaseAttributes() override;

    CDmMemberElement<CDmeIkChain> m_IkChain;
    CDmMemberElement<CDmeIkRange> m_Range;  // owned
    // Starts at 1, not 0.
    CDmMemberVar<int> m_nUseType;
};

class CDmeIkTouchRule : public CDmeIkRule {
    DECLARE_ELEMENT(CDmeIkTouchRule, CDmeIkRule)
public:
    void RegisterAttributes() override;

    CDmMemberVar<CUtlSymbolLarge> m_sBoneName;
};

// Adds no attributes: the element type alone tells it from the other rules.
class CDmeIkFootstepRule : public CDmeIkRule {
    DECLARE_ELEMENT(CDmeIkFootstepRule, CDmeIkRule)
};

class CDmeIkAttachmentRule : public CDmeIkRule {
    DECLARE_ELEMENT(CDmeIkAttachmentRule, CDmeIkRule)
public:
    void RegisterAttributes() override;

    CDmMemberVar<CUtlSymbolLarge> m_sAttachmentName;
    CDmMemberVar<float> m_flRadius;
};

// Like the footstep rule, it carries only what CDmeIkRule registers.
class CDmeIkReleaseRule : public CDmeIkRule {
    DECLARE_ELEMENT(CDmeIkReleaseRule, CDmeIkRule)
};
