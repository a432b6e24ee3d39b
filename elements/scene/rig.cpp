/*
 * Registers the two rig element types and binds their members to named attributes; each calls its
 * base class first, so inherited attributes are set up before its own.
 */
#include "elements/scene/rig.h"

#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeRigAnimSetElements, CDmeRigAnimSetElements)
IMPLEMENT_ELEMENT_FACTORY(DmeRig, CDmeRig)

void CDmeRigAnimSetElements::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_AnimationSet.Init(this, "animationSet", "DmeAnimationSet");
    m_ElementList.Init(this, "elementList");
    m_HiddenGroups.Init(this, "hiddenGroups");
}

void CDmeRig::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_AnimSetList.Init(this, "animSetList");
}
