/*
 * Registers the attributes of eyeballs, eyelids, mouths and the model-wide eye settings. These
 * elements are plain data: they refer to bones, flexes, materials and each other by name, and
 * nothing here checks that a name exists.
 */
#include "elements/model/eyes.h"

#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeEyeball, CDmeEyeball)
IMPLEMENT_ELEMENT_FACTORY(DmeEyelid, CDmeEyelid)
IMPLEMENT_ELEMENT_FACTORY(DmeMouth, CDmeMouth)
IMPLEMENT_ELEMENT_FACTORY(DmeEyeballGlobals, CDmeEyeballGlobals)

void CDmeEyeball::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_flRadius.Init(this, "radius", 0.5f);
    // The attribute is called "angle" although the member says yaw, so lookups by name must use
    // "angle".
    m_flYawAngle.Init(this, "angle", 2.0f);
    m_flIrisScale.Init(this, "irisScale", 1.0f);
    m_sMaterialName.Init(this, "materialName");
    m_sParentBoneName.Init(this, "parentBoneName");
    m_vPosition.Init(this, "position");
}

void CDmeEyelid::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_bUpper.Init(this, "upper", false);
    // The lowerer, neutral and raiser positions each pair a flex name with a height; keep the two
    // together when adding or reordering.
    m_sLowererFlex.Init(this, "lowererFlex");
    m_flLowererHeight.Init(this, "lowererHeight");
    m_sNeutralFlex.Init(this, "neutralFlex");
    m_flNeutralHeight.Init(this, "neutralHeight");
    m_sRaiserFlex.Init(this, "raiserFlex");
    m_flRaiserHeight.Init(this, "raiserHeight");
    m_sRightEyeballName.Init(this, "rightEyeballName");
    m_sLeftEyeballName.Init(this, "leftEyeballName");
}

void CDmeMouth::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_nMouthNumber.Init(this, "mouthNumber");
    m_sFlexControllerName.Init(this, "flexControllerName");
    m_sBoneName.Init(this, "boneName");
    m_vForward.Init(this, "forward");
}

void CDmeEyeballGlobals::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_vEyePosition.Init(this, "eyePosition");
    m_flMaximumEyeDeflection.Init(this, "maximumEyeDeflection", 90.0f);
}
