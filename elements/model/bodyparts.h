// Body groups, body parts and levels of detail: a body group holds body
// parts; a part is blank (the group's empty choice) or a LOD list with one
// LOD per level and the part's eyeballs. A part answers how many LODs it
// has, which is the root (smallest switch metric) and which casts shadows.
#pragma once

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"

class CDmeEyeball;
class CDmeModel;
class CDmeDag;

class CDmeLOD : public CDmElement {
    DECLARE_ELEMENT(CDmeLOD, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<CUtlSymbolLarge> m_sPath;
    CDmMemberElement<CDmeModel> m_Model;
    CDmMemberElement<CDmeDag> m_Skeleton;
    CDmMemberElement<> m_CombinationOperator;  // "DmeCombinationOperator"
    CDmMemberVar<float> m_flSwitchMetric;
    CDmMemberVar<bool> m_bNoFlex;
    CDmMemberVar<bool> m_bIsShadowLOD;
};

class CDmeBodyPart : public CDmElement {
    DECLARE_ELEMENT(CDmeBodyPart, CDmElement)
public:
    virtual int GetLODCount() const { return 0; }
    virtual CDmeLOD* GetRootLOD() const { return nullptr; }
    virtual CDmeLOD* GetShadowLOD() const { return nullptr; }
};

class CDmeBlankBodyPart : public CDmeBodyPart {
    DECLARE_ELEMENT(CDmeBlankBodyPart, CDmeBodyPart)
};

class CDmeLODList : public CDmeBodyPart {
    DECLARE_ELEMENT(CDmeLODList, CDmeBodyPart)
public:
    void RegisterAttributes() override;

    // Entries of "lodList", empty and foreign ones included.
    int GetLODCount() const override { return m_LODs.Count(); }
    // The first LOD with the smallest metric below the largest finite
    // float; a metric of exactly 0 ends the search.
    CDmeLOD* GetRootLOD() const override;
    // The first LOD flagged for shadows.
    CDmeLOD* GetShadowLOD() const override;

    CDmMemberElementArray<CDmeLOD> m_LODs;
    CDmMemberElementArray<CDmeEyeball> m_EyeballList;
};

class CDmeBodyGroup : public CDmElement {
    DECLARE_ELEMENT(CDmeBodyGroup, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberElementArray<CDmeBodyPart> m_BodyParts;
};
