// Rig elements: CDmeRig is a dag that lists, per animation set, the
// elements the rig added (CDmeRigAnimSetElements) with the control groups
// it hides.
#pragma once

#include "datamodel/dmarray.h"
#include "elements/scene/dag.h"

class CDmeRigAnimSetElements : public CDmElement {
    DECLARE_ELEMENT(CDmeRigAnimSetElements, CDmElement)
public:
    void RegisterAttributes() override;

    CDmElement* GetAnimationSet() const { return m_AnimationSet.GetElement(); }
    void SetAnimationSet(CDmElement* set) { m_AnimationSet.Set(set); }
    CDmMemberElementArray<>& ElementList() { return m_ElementList; }
    CDmMemberArray<CUtlSymbolLarge>& HiddenGroups() { return m_HiddenGroups; }

private:
    CDmMemberElement<> m_AnimationSet;
    CDmMemberElementArray<> m_ElementList;
    CDmMemberArray<CUtlSymbolLarge> m_HiddenGroups;
};

class CDmeRig : public CDmeDag {
    DECLARE_ELEMENT(CDmeRig, CDmeDag)
public:
    void RegisterAttributes() override;

    CDmMemberElementArray<CDmeRigAnimSetElements>& AnimSetList() { return m_AnimSetList; }

private:
    CDmMemberElementArray<CDmeRigAnimSetElements> m_AnimSetList;
};
