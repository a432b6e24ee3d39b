/*
 * Searches the data model's reference records backwards, from an element to the attributes that
 * point at it. Both lookups hand a visitor to one shared walk, which passes over stale or
 * ownerless attributes; the visitor filters by name, owner type or file and decides whether the
 * walk goes on.
 */
#include "elements/scene/referencelookups.h"

#include "datamodel/datamodel.h"
#include "elements/scene/dag.h"

namespace {
// Walks the referring attributes of an element; stale ones are skipped.
template <class Visit>
void ForEachReferringAttribute(const CDmElement* element, Visit&& visit) {
    // With a null element the visitor never runs, so the visitors may use the element without a
    // test of their own.
    if (!element) return;
    for (DmAttributeReferenceIterator_t it = g_pDataModel->FirstAttributeReferencingElement(element->GetHandle());
         it != DMATTRIBUTE_REFERENCE_ITERATOR_INVALID; it = g_pDataModel->NextAttributeReferencingElement(it)) {
        CDmAttribute* attribute = g_pDataModel->GetAttribute(it);
        if (!attribute || !attribute->GetOwner()) continue;
        // The visitor returns true to continue and false to stop.
        if (!visit(attribute)) return;
    }
}

bool IsChannel(const CDmElement* element) {
    // Looked up on each call, because the symbol may not exist yet on an earlier one.
    const CUtlSymbolLarge channel = g_pDataModel->FindSymbol("DmeChannel");
    // Until the channel class is installed its elements are plain elements
    // carrying the type name.
    return channel.IsValid() && (element->GetType() == channel || element->IsA(channel));
}
}  // namespace

CDmeDag* FindReferringDag(const CDmElement* element, CUtlSymbolLarge attributeName) {
    CDmeDag* found = nullptr;
    ForEachReferringAttribute(element, [&](CDmAttribute* attribute) {
        if (attributeName.IsValid() && attribute->GetNameSymbol() != attributeName) return true;
        // An owner that is not a dag casts to null, and the walk then goes on to the next
        // attribute.
        found = CastElement<CDmeDag>(attribute->GetOwner());
        return found == nullptr;
    });
    return found;
}

bool FindReferringChannels(std::vector<CDmElement*>& out, const CDmElement* element, CUtlSymbolLarge attributeName,
                           bool sameFileOnly) {
    ForEachReferringAttribute(element, [&](CDmAttribute* attribute) {
        CDmElement* owner = attribute->GetOwner();
        if (!IsChannel(owner)) return true;
        if (attributeName.IsValid() && attribute->GetNameSymbol() != attributeName) return true;
        if (sameFileOnly && owner->GetFileId() != element->GetFileId()) return true;
        out.push_back(owner);
        return true;
    });
    return !out.empty();
}
