#include "elements/model/boneflexdrivers.h"

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "foundation/strtools.h"

IMPLEMENT_ELEMENT_FACTORY(DmeBoneFlexDriverControl, CDmeBoneFlexDriverControl)
IMPLEMENT_ELEMENT_FACTORY(DmeBoneFlexDriver, CDmeBoneFlexDriver)
IMPLEMENT_ELEMENT_FACTORY(DmeBoneFlexDriverList, CDmeBoneFlexDriverList)

namespace {
// The first entry of class E whose named string equals `name` without
// regard to case, else a new E (named `name`) appended in the owner's file.
// Entries that do not resolve to an E are skipped and stay.
template <class E>
E* FindOrCreateEntry(CDmElement* owner, CDmMemberElementArray<E>& array, CDmMemberVar<CUtlSymbolLarge> E::*key,
                     const char* name) {
    if (!name) name = "";
    for (int i = 0; i < array.Count(); ++i) {
        E* entry = array[i];
        if (entry && K_StrCompareNoCase((entry->*key).GetString(), name) == 0) return entry;
    }
    const DmElementHandle_t made = g_pDataModel->CreateElement(E::GetStaticTypeSymbol(), "", owner->GetFileId());
    E* entry = GetElement<E>(made);
    if (!entry) {
        // Made but of another class (a factory replaced by another): it
        // would otherwise leak.
        if (made != DMELEMENT_HANDLE_INVALID) g_pDataModel->DestroyElement(made);
        return nullptr;
    }
    (entry->*key).Set(name);
    if (array.InsertBefore(array.Count(), entry) < 0) {
        g_pDataModel->DestroyElement(made);
        return nullptr;
    }
    return entry;
}
}  // namespace

void CDmeBoneFlexDriverControl::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_sFlexControllerName.Init(this, "flexControllerName");
    m_nBoneComponent.Init(this, "boneComponent");
    m_flMin.Init(this, "min", 0.0f);
    m_flMax.Init(this, "max", 1.0f);
}

void CDmeBoneFlexDriver::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_sBoneName.Init(this, "boneName");
    m_eControlList.Init(this, "controlList");
}

CDmeBoneFlexDriverControl* CDmeBoneFlexDriver::FindOrCreateControl(const char* flexControllerName) {
    return FindOrCreateEntry(this, m_eControlList, &CDmeBoneFlexDriverControl::m_sFlexControllerName,
                             flexControllerName);
}

void CDmeBoneFlexDriverList::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_eBoneFlexDriverList.Init(this, "boneFlexDriverList");
}

CDmeBoneFlexDriver* CDmeBoneFlexDriverList::FindOrCreateDriver(const char* boneName) {
    return FindOrCreateEntry(this, m_eBoneFlexDriverList, &CDmeBoneFlexDriver::m_sBoneName, boneName);
}
