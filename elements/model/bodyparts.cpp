/*
 * Registers the attributes of body groups, their parts and levels of detail, and searches a LOD
 * list for its root and shadow levels. Both searches read the switch metric or shadow flag from
 * the LODs on each call, so nothing is cached and an edited LOD counts from the next call on.
 */
#include "elements/model/bodyparts.h"

#include <cfloat>

#include "datamodel/factory.h"
#include "elements/model/eyes.h"
#include "elements/scene/dag.h"
#include "elements/scene/model.h"

IMPLEMENT_ELEMENT_FACTORY(DmeLOD, CDmeLOD)
IMPLEMENT_ELEMENT_FACTORY(DmeBodyPart, CDmeBodyPart)
IMPLEMENT_ELEMENT_FACTORY(DmeBlankBodyPart, CDmeBlankBodyPart)
IMPLEMENT_ELEMENT_FACTORY(DmeLODList, CDmeLODList)
IMPLEMENT_ELEMENT_FACTORY(DmeBodyGroup, CDmeBodyGroup)

void CDmeLOD::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_sPath.Init(this, "path");
    m_Model.Init(this, "model");
    m_Skeleton.Init(this, "skeleton");
    // This holder names no element class in its declaration, so the expected type is given here as
    // a string.
    m_CombinationOperator.Init(this, "combinationOperator", "DmeCombinationOperator");
    m_flSwitchMetric.Init(this, "switchMetric");
    m_bNoFlex.Init(this, "noFlex");
    m_bIsShadowLOD.Init(this, "isShadowLOD");
}

void CDmeLODList::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_LODs.Init(this, "lodList");
    m_EyeballList.Init(this, "eyeballList");
}

CDmeLOD* CDmeLODList::GetRootLOD() const {
    float best = FLT_MAX;
    CDmeLOD* chosen = nullptr;
    for (int i = 0; i < m_LODs.Count(); ++i) {
        CDmeLOD* lod = m_LODs[i];
        if (!lod) continue;
        const float metric = lod->m_flSwitchMetric.Get();
        // The strict comparison keeps the earlier LOD on a tie. Metrics 20, 0, 10 choose the
        // second entry and leave the third unread.
        if (metric < best) {
            best = metric;
            chosen = lod;
            if (metric == 0.0f) break;
        }
    }
    return chosen;
}

CDmeLOD* CDmeLODList::GetShadowLOD() const {
    for (int i = 0; i < m_LODs.Count(); ++i)
        if (CDmeLOD* lod = m_LODs[i]; lod && lod->m_bIsShadowLOD.Get()) return lod;
    return nullptr;
}

void CDmeBodyGroup::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_BodyParts.Init(this, "bodyPartList");
}
