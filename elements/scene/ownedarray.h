// Destroying the elements an element array owns, in a Release hook.
#pragma once

#include <vector>

#include "datamodel/datamodel.h"
#include "elements/scene/elementholders.h"

// Empties the array and destroys each of its elements that nothing but this
// array refers to (no other attribute, handle or file root). An element
// shared with another owner stays alive for that owner.
template <class E>
void DestroyOwnedArrayIfUnshared(CDmMemberElementArray<E>& array) {
    const CDmAttribute* attribute = array.GetAttribute();
    if (!attribute || array.Count() == 0) return;
    const std::vector<DmElementHandle_t> handles(array.Handles().begin(), array.Handles().end());
    std::vector<DmElementHandle_t> unshared;
    for (DmElementHandle_t h : handles) {
        const DmElementReference_t* ref = g_pDataModel->GetElement(h) ? g_pDataModel->GetReferenceRecord(h) : nullptr;
        if (!ref || ref->m_nRefCount[0] || ref->m_nRefCount[1] || ref->m_nRefCount[2]) continue;
        bool only = true;
        for (DmAttributeHandle_t referrer : ref->m_Referrers) only &= g_pDataModel->GetAttribute(referrer) == attribute;
        if (only) unshared.push_back(h);
    }
    array.RemoveAll();
    for (DmElementHandle_t h : unshared)
        if (g_pDataModel->GetElement(h)) g_pDataModel->DestroyElement(h);
}
