/*
 * Turns an element, an attribute name and an index into an attribute or a pointer to its value.
 * GetAttribute tries the cached handle first and falls back to ResolveAttribute, which searches by
 * name and refills the cache. Changes to the element or name drop the handle, so the next use
 * searches again.
 */
#include "elements/scene/dmeattributereference.h"

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeAttributeReference, CDmeAttributeReference)

void CDmeAttributeReference::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Element.Init(this, "element", FATTRIB_HAS_CALLBACK | FATTRIB_NEVERCOPY);
    m_AttributeName.Init(this, "attribute", "", FATTRIB_HAS_CALLBACK | FATTRIB_TOPOLOGICAL);
    m_Index.Init(this, "index", 0, FATTRIB_TOPOLOGICAL);
    m_hAttribute = DMATTRIBUTE_HANDLE_INVALID;
}

void CDmeAttributeReference::NotifyAttributeChanged(CDmAttribute* attribute) {
    // The index isn't checked here: the handle stands for the whole attribute, and the index is
    // read afresh at each use.
    if (attribute == m_Element.GetAttribute() || attribute == m_AttributeName.GetAttribute())
        m_hAttribute = DMATTRIBUTE_HANDLE_INVALID;
}

bool CDmeAttributeReference::SetReference(CDmElement* element, const char* attributeName, int index) {
    m_Element.Set(element);
    m_AttributeName.Set(attributeName ? attributeName : "");
    m_Index.Set(index);
    m_hAttribute = DMATTRIBUTE_HANDLE_INVALID;
    // True means the attribute was found; whether the index lies inside an array isn't tested.
    return GetAttribute() != nullptr;
}

CDmAttribute* CDmeAttributeReference::ResolveAttribute() {
    // Cleared first, so that a failed search leaves no handle to an earlier attribute.
    m_hAttribute = DMATTRIBUTE_HANDLE_INVALID;
    CDmElement* element = m_Element.GetElement();
    const CUtlSymbolLarge name = m_AttributeName.Get();
    if (!element || !name.IsValid() || !*g_pDataModel->GetString(name)) return nullptr;
    CDmAttribute* attribute = element->FindAttribute(name);
    if (!attribute) return nullptr;
    m_hAttribute = attribute->GetHandle(true);
    return attribute;
}

CDmAttribute* CDmeAttributeReference::GetAttribute() {
    if (CDmAttribute* cached = g_pDataModel->GetAttribute(m_hAttribute)) return cached;
    return ResolveAttribute();
}

const void* CDmeAttributeReference::GetReferencedValue(DmAttributeType_t& type) {
    return GetAttributeValueAtIndex(GetAttribute(), m_Index.Get(), type);
}

const void* GetAttributeValueAtIndex(CDmAttribute* attribute, int index, DmAttributeType_t& type) {
    if (!attribute) return nullptr;
    // The type is meaningful only with a non-null result: it stays untouched without an attribute
    // and is the array's type when the index is out of range.
    type = attribute->GetType();
    if (!attribute->IsArray()) return attribute->GetValueUntyped();
    CDmGenericArrayRef array(attribute);
    const void* entry = array.ElementPointer(index);
    if (!entry) return nullptr;
    type = ArrayTypeToValueType(type);
    return entry;
}
