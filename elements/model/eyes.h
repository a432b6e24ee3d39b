// The eye and mouth description of a model: eyeballs, eyelids with their
// three flex targets, mouths, and the settings shared by the eyeballs. They
// hold attributes only; the DMX model road turns them into the compiler's
// eyeballs, eyelid flex controllers and mouths.
#pragma once

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"
#include "foundation/mathlib.h"

class CDmeEyeball : public CDmElement {
    DECLARE_ELEMENT(CDmeEyeball, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<float> m_flRadius;
    CDmMemberVar<float> m_flYawAngle;  // "angle", degrees
    CDmMemberVar<float> m_flIrisScale;
    CDmMemberVar<CUtlSymbolLarge> m_sMaterialName;
    CDmMemberVar<CUtlSymbolLarge> m_sParentBoneName;
    CDmMemberVar<Vector> m_vPosition;
};

class CDmeEyelid : public CDmElement {
    DECLARE_ELEMENT(CDmeEyelid, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<bool> m_bUpper;  // false: a lower lid
    CDmMemberVar<CUtlSymbolLarge> m_sLowererFlex;
    CDmMemberVar<float> m_flLowererHeight;
    CDmMemberVar<CUtlSymbolLarge> m_sNeutralFlex;
    CDmMemberVar<float> m_flNeutralHeight;
    CDmMemberVar<CUtlSymbolLarge> m_sRaiserFlex;
    CDmMemberVar<float> m_flRaiserHeight;
    CDmMemberVar<CUtlSymbolLarge> m_sRightEyeballName;
    CDmMemberVar<CUtlSymbolLarge> m_sLeftEyeballName;
};

class CDmeMouth : public CDmElement {
    DECLARE_ELEMENT(CDmeMouth, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<int> m_nMouthNumber;
    CDmMemberVar<CUtlSymbolLarge> m_sFlexControllerName;
    CDmMemberVar<CUtlSymbolLarge> m_sBoneName;
    CDmMemberVar<Vector> m_vForward;
};

// Nothing reads it; files may contain it.
class CDmeEyeballGlobals : public CDmElement {
    DECLARE_ELEMENT(CDmeEyeballGlobals, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<Vector> m_vEyePosition;
    CDmMemberVar<float> m_flMaximumEyeDeflection;
};
