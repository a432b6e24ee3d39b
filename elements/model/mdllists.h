// List elements of a model description: skins (material groups), hitbox
// sets, defined bones, bone masks, pose parameters, sequences, body groups,
// included models and element groups, with the entry classes only these
// lists hold. Most lists derive from CDmeMdlList, which names the attribute
// that holds the list so that an editor can treat every list alike.
#pragma once

#include <vector>

#include "datamodel/dmarray.h"
#include "datamodel/element.h"
#include "elements/scene/elementholders.h"
#include "foundation/mathlib.h"
#include "foundation/utlvector.h"

class CDmeHitbox;
class CDmeSequenceBase;
class CDmeIkChain;
class CDmeBodyGroup;

class CDmeMdlList : public CDmElement {
    DECLARE_ELEMENT(CDmeMdlList, CDmElement)
public:
    // The attribute that holds the list; null for the base.
    virtual CDmAttribute* GetListAttribute() { return nullptr; }
};

// The element's own name is the bone it weights.
class CDmeBoneWeight : public CDmElement {
    DECLARE_ELEMENT(CDmeBoneWeight, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<float> m_flWeight;
};

class CDmeDefineBone : public CDmElement {
    DECLARE_ELEMENT(CDmeDefineBone, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<CUtlSymbolLarge> m_sParent;
    CDmMemberVar<Vector> m_vTranslation;
    CDmMemberVar<QAngle> m_qRotation;
    CDmMemberVar<Vector> m_vRealignTranslation;
    CDmMemberVar<QAngle> m_qRealignRotation;
    CDmMemberVar<CUtlSymbolLarge> m_sContentsDescription;
};

class CDmePoseParameter : public CDmElement {
    DECLARE_ELEMENT(CDmePoseParameter, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberVar<float> m_flMin;
    CDmMemberVar<float> m_flMax;
    CDmMemberVar<bool> m_bLoop;
    CDmMemberVar<float> m_flLoopRange;
    CDmMemberVar<bool> m_bWrap;
};

class CDmeMaterialGroup : public CDmeMdlList {
    DECLARE_ELEMENT(CDmeMaterialGroup, CDmeMdlList)
public:
    void RegisterAttributes() override;
    CDmAttribute* GetListAttribute() override { return m_MaterialList.GetAttribute(); }

    CDmMemberArray<CUtlSymbolLarge> m_MaterialList;
};

class CDmeHitboxSet : public CDmeMdlList {
    DECLARE_ELEMENT(CDmeHitboxSet, CDmeMdlList)
public:
    void RegisterAttributes() override;
    CDmAttribute* GetListAttribute() override { return m_HitboxList.GetAttribute(); }

    CDmMemberElementArray<CDmeHitbox> m_HitboxList;
};

class CDmeDefineBoneList : public CDmeMdlList {
    DECLARE_ELEMENT(CDmeDefineBoneList, CDmeMdlList)
public:
    void RegisterAttributes() override;
    CDmAttribute* GetListAttribute() override { return m_DefineBones.GetAttribute(); }

    CDmMemberElementArray<CDmeDefineBone> m_DefineBones;
};

class CDmeBoneMask : public CDmeMdlList {
    DECLARE_ELEMENT(CDmeBoneMask, CDmeMdlList)
public:
    void RegisterAttributes() override;
    CDmAttribute* GetListAttribute() override { return m_BoneWeightList.GetAttribute(); }

    // The weight of the first entry named like the bone (without regard to
    // case); 1.0 when none is.
    float GetBoneWeight(const char* boneName) const;

    CDmMemberElementArray<CDmeBoneWeight> m_BoneWeightList;
};

class CDmeSequenceList : public CDmeMdlList {
    DECLARE_ELEMENT(CDmeSequenceList, CDmeMdlList)
public:
    void RegisterAttributes() override;
    CDmAttribute* GetListAttribute() override { return m_Sequences.GetAttribute(); }

    // The sequences in dependency order (see SortSequencesByDependency);
    // entries that are no sequence are left out.
    void GetSortedSequences(std::vector<CDmeSequenceBase*>& out) const;

    CDmMemberElementArray<CDmeSequenceBase> m_Sequences;
    CDmMemberElementArray<CDmeIkChain> m_IkChainList;
};

class CDmeMaterialGroupList : public CDmeMdlList {
    DECLARE_ELEMENT(CDmeMaterialGroupList, CDmeMdlList)
public:
    void RegisterAttributes() override;
    CDmAttribute* GetListAttribute() override { return m_MaterialGroups.GetAttribute(); }

    CDmMemberElementArray<CDmeMaterialGroup> m_MaterialGroups;
};

class CDmeHitboxSetList : public CDmeMdlList {
    DECLARE_ELEMENT(CDmeHitboxSetList, CDmeMdlList)
public:
    void RegisterAttributes() override;
    CDmAttribute* GetListAttribute() override { return m_HitboxSetList.GetAttribute(); }

    CDmMemberElementArray<CDmeHitboxSet> m_HitboxSetList;
};

class CDmeBoneMaskList : public CDmeMdlList {
    DECLARE_ELEMENT(CDmeBoneMaskList, CDmeMdlList)
public:
    void RegisterAttributes() override;
    CDmAttribute* GetListAttribute() override { return m_BoneMaskList.GetAttribute(); }

    CDmMemberElement<CDmeBoneMask> m_DefaultBoneMask;
    CDmMemberElementArray<CDmeBoneMask> m_BoneMaskList;
};

// Not a CDmeMdlList, but answers the same question.
class CDmePoseParameterList : public CDmElement {
    DECLARE_ELEMENT(CDmePoseParameterList, CDmElement)
public:
    void RegisterAttributes() override;
    virtual CDmAttribute* GetListAttribute() { return m_PoseParameterList.GetAttribute(); }

    CDmMemberElementArray<CDmePoseParameter> m_PoseParameterList;
};

class CDmeBodyGroupList : public CDmElement {
    DECLARE_ELEMENT(CDmeBodyGroupList, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberElementArray<CDmeBodyGroup> m_BodyGroupList;
};

class CDmeIncludeModelList : public CDmElement {
    DECLARE_ELEMENT(CDmeIncludeModelList, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberArray<CUtlSymbolLarge> m_IncludeModels;
};

// Holds element groups only.
class CDmeElementGroup : public CDmElement {
    DECLARE_ELEMENT(CDmeElementGroup, CDmElement)
public:
    void RegisterAttributes() override;

    CDmMemberElementArray<CDmeElementGroup> m_ElementList;
};
