/*
 * Binds the members of the model description's list elements to named attributes and answers two
 * queries on them: a bone's weight in a mask, and the sequences in dependency order. Each
 * RegisterAttributes runs its base class first and then ties its own members to their names. The
 * GetListAttribute overrides return the attribute bound here, so they depend on registration
 * having run. Attribute names are also the keys under which files store the values, so renaming
 * one cuts off existing files.
 */
#include "elements/model/mdllists.h"

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "elements/model/bodyparts.h"
#include "elements/model/boxes.h"
#include "elements/model/ikdescription.h"
#include "elements/model/sequences.h"
#include "foundation/strtools.h"

IMPLEMENT_ELEMENT_FACTORY(DmeMdlList, CDmeMdlList)
IMPLEMENT_ELEMENT_FACTORY(DmeBoneWeight, CDmeBoneWeight)
IMPLEMENT_ELEMENT_FACTORY(DmeDefineBone, CDmeDefineBone)
IMPLEMENT_ELEMENT_FACTORY(DmePoseParameter, CDmePoseParameter)
IMPLEMENT_ELEMENT_FACTORY(DmeMaterialGroup, CDmeMaterialGroup)
IMPLEMENT_ELEMENT_FACTORY(DmeHitboxSet, CDmeHitboxSet)
IMPLEMENT_ELEMENT_FACTORY(DmeDefineBoneList, CDmeDefineBoneList)
IMPLEMENT_ELEMENT_FACTORY(DmeBoneMask, CDmeBoneMask)
IMPLEMENT_ELEMENT_FACTORY(DmeSequenceList, CDmeSequenceList)
IMPLEMENT_ELEMENT_FACTORY(DmeMaterialGroupList, CDmeMaterialGroupList)
IMPLEMENT_ELEMENT_FACTORY(DmeHitboxSetList, CDmeHitboxSetList)
IMPLEMENT_ELEMENT_FACTORY(DmeBoneMaskList, CDmeBoneMaskList)
IMPLEMENT_ELEMENT_FACTORY(DmePoseParameterList, CDmePoseParameterList)
IMPLEMENT_ELEMENT_FACTORY(DmeBodyGroupList, CDmeBodyGroupList)
IMPLEMENT_ELEMENT_FACTORY(DmeIncludeModelList, CDmeIncludeModelList)
IMPLEMENT_ELEMENT_FACTORY(DmeElementGroup, CDmeElementGroup)

void CDmeBoneWeight::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_flWeight.Init(this, "weight");
}

void CDmeDefineBone::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    // The parent is kept as a name, not as an element reference, so nothing here ensures that such
    // a bone exists.
    m_sParent.Init(this, "parent");
    m_vTranslation.Init(this, "translation");
    m_qRotation.Init(this, "rotation");
    m_vRealignTranslation.Init(this, "realignTranslation");
    m_qRealignRotation.Init(this, "realignRotation");
    m_sContentsDescription.Init(this, "contentsDescription");
}

void CDmePoseParameter::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_flMin.Init(this, "min");
    m_flMax.Init(this, "max");
    m_bLoop.Init(this, "loop");
    m_flLoopRange.Init(this, "loopRange");
    m_bWrap.Init(this, "wrap");
}

void CDmeMaterialGroup::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    // Holds material names as symbols, where most of the other lists hold elements.
    m_MaterialList.Init(this, "materialList");
}

void CDmeHitboxSet::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_HitboxList.Init(this, "hitboxList");
}

void CDmeDefineBoneList::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_DefineBones.Init(this, "defineBones");
}

void CDmeBoneMask::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_BoneWeightList.Init(this, "boneWeightList");
}

float CDmeBoneMask::GetBoneWeight(const char* boneName) const {
    if (!boneName) boneName = "";
    for (int i = 0; i < m_BoneWeightList.Count(); ++i) {
        const CDmeBoneWeight* entry = m_BoneWeightList[i];
        // The first match wins and empty slots are skipped. With entries "spine" 0.5 and "Spine"
        // 0.0, asking for "SPINE" gives 0.5.
        if (entry && K_StrCompareNoCase(entry->GetName(), boneName) == 0) return entry->m_flWeight.Get();
    }
    // A bone the mask does not mention keeps full weight, so a mask needs entries only for bones
    // that differ from 1.0.
    return 1.0f;
}

void CDmeSequenceList::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Sequences.Init(this, "sequences");
    // A second list beside the sequences; GetListAttribute answers only "sequences", so generic
    // list code does not reach the chains.
    m_IkChainList.Init(this, "ikChainList");
}

void CDmeSequenceList::GetSortedSequences(std::vector<CDmeSequenceBase*>& out) const {
    out.clear();
    out.reserve(size_t(m_Sequences.Count()));
    // Null entries are dropped before sorting, and callers use the pointers unchecked. Positions
    // in the result therefore need not match indices in m_Sequences, which keeps its stored order.
    for (int i = 0; i < m_Sequences.Count(); ++i)
        if (CDmeSequenceBase* sequence = m_Sequences[i]) out.push_back(sequence);
    SortSequencesByDependency(out);
}

void CDmeMaterialGroupList::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_MaterialGroups.Init(this, "materialGroups");
}

void CDmeHitboxSetList::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_HitboxSetList.Init(this, "hitboxSetList");
}

void CDmeBoneMaskList::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    // Held apart from the list, so a walk over "boneMaskList" alone does not visit the default
    // mask.
    m_DefaultBoneMask.Init(this, "defaultBoneMask");
    m_BoneMaskList.Init(this, "boneMaskList");
}

void CDmePoseParameterList::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_PoseParameterList.Init(this, "poseParameterList");
}

void CDmeBodyGroupList::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_BodyGroupList.Init(this, "bodyGroupList");
}

void CDmeIncludeModelList::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_IncludeModels.Init(this, "includeModels");
}

void CDmeElementGroup::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    // Groups contain further groups, which lets them form a tree.
    m_ElementList.Init(this, "elementList");
}
