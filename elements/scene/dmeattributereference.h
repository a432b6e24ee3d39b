// CDmeAttributeReference names one attribute of one element, or one entry
// of an array attribute, for operators that read or write attributes given
// by reference. The attribute's handle is cached and dropped whenever the
// naming attributes change.
#pragma once

#include "datamodel/attribute.h"
#include "datamodel/element.h"
#include "elements/scene/elementholders.h"

class CDmeAttributeReference : public CDmElement {
    DECLARE_ELEMENT(CDmeAttributeReference, CDmElement)
public:
    void RegisterAttributes() override;
    void NotifyAttributeChanged(CDmAttribute* attribute) override;

    // Finds the named attribute again and caches it; null when the element
    // is missing, the name empty or not an attribute of the element.
    CDmAttribute* ResolveAttribute();
    // The cached attribute, else ResolveAttribute.
    CDmAttribute* GetAttribute();
    // The referenced value and its type: a scalar attribute's value (the
    // index is ignored), or the entry at "index" of an array with the
    // element type. Null without an attribute or with an index out of range.
    const void* GetReferencedValue(DmAttributeType_t& type);

    bool SetReference(CDmElement* element, const char* attributeName, int index = 0);
    CDmElement* GetReferencedElement() const { return m_Element.GetElement(); }
    int GetIndex() const { return m_Index.Get(); }

private:
    CDmMemberElement<CDmElement> m_Element;
    CDmMemberVar<CUtlSymbolLarge> m_AttributeName;
    CDmMemberVar<int> m_Index;
    DmAttributeHandle_t m_hAttribute = DMATTRIBUTE_HANDLE_INVALID;
};

// The value and type an attribute holds at an index: a scalar's own value,
// or the array entry at the index with the element type; null out of range.
const void* GetAttributeValueAtIndex(CDmAttribute* attribute, int index, DmAttributeType_t& type);
