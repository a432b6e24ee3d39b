/*
 * Finds the operators that an operator depends on by matching attributes: a candidate counts as a
 * feeder when one of its outputs is among the inputs. Candidates come from the owners of the input
 * attributes and from the elements that refer to those owners. Each feeder's own feeders are
 * gathered before it is appended, which gives a valid run order. The free functions do the reverse
 * lookup, from an element to the operators that refer to it.
 */
#include "elements/scene/dmeoperator.h"

#include "datamodel/attribute.h"
#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "elements/scene/dmeattributereference.h"

IMPLEMENT_ABSTRACT_ELEMENT(DmeOperator, CDmeOperator)

// Feeder chains come from files; past this depth the walk stops instead of
// exhausting the stack.
static constexpr int kMaxGatherDepth = 1024;

void CDmeOperator::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_nUserData = -1;
}

const char* CDmeOperator::GetOperatorName() {
    const char* name = GetName();
    return name ? name : "";
}

void CDmeOperator::GatherInputOperators(CUtlVector<CDmeOperator*>& out) {
    CUtlVector<CDmeOperator*> active;
    GatherInputOperatorsGuarded(out, active);
}

void CDmeOperator::GatherInputOperatorsGuarded(CUtlVector<CDmeOperator*>& out, CUtlVector<CDmeOperator*>& active) {
    // The active list holds the path from the starting operator down to this one. When A and B
    // feed each other, a walk from A reaches A again below B, returns here, and the result is A,
    // then B.
    if (active.Count() >= kMaxGatherDepth || active.Find(this) >= 0) return;
    active.AddToTail(this);

    CUtlVector<CDmAttribute*> inputs;
    GetInputAttributes(inputs);
    CUtlVector<CDmeOperator*> candidates;
    CUtlVector<CDmElement*> visited;
    for (CDmAttribute* input : inputs) {
        if (!input) continue;
        CDmElement* owner = input->GetOwner();
        if (!owner) continue;
        // An input owned by another operator names its candidate directly. For any other owner, or
        // for this operator's own attributes, the writer has to be found through the references to
        // the owner.
        if (owner != static_cast<CDmElement*>(this)) {
            if (CDmeOperator* op = CastElement<CDmeOperator>(owner)) {
                candidates.AddToTail(op);
                continue;
            }
        }
        if (visited.Find(owner) >= 0) continue;
        visited.AddToTail(owner);
        for (DmAttributeReferenceIterator_t it = g_pDataModel->FirstAttributeReferencingElement(owner->GetHandle());
             it != DMATTRIBUTE_REFERENCE_ITERATOR_INVALID; it = g_pDataModel->NextAttributeReferencingElement(it)) {
            CDmAttribute* referrer = g_pDataModel->GetAttribute(it);
            CDmElement* o = referrer ? referrer->GetOwner() : nullptr;
            if (!o) continue;
            CDmeOperator* op = CastElement<CDmeOperator>(o);
            // This allows one step in between: the referrer may be a helper element that an
            // operator refers to.
            if (!op) op = FindReferencingOperator(o);
            if (op && candidates.Find(op) < 0) candidates.AddToTail(op);
        }
    }

    CUtlVector<CDmAttribute*> outputs;
    for (CDmeOperator* candidate : candidates) {
        if (out.Find(candidate) >= 0) continue;
        outputs.RemoveAll();
        candidate->GetOutputAttributes(outputs);
        bool feeds = false;
        // Referring to the owner is not enough; the candidate must write an attribute that is read
        // here.
        for (CDmAttribute* a : outputs)
            if (a && inputs.Find(a) >= 0) feeds = true;
        if (!feeds) continue;
        candidate->GatherInputOperatorsGuarded(out, active);
        // The recursion may already have appended the candidate through a cycle, hence the second
        // search.
        if (out.Find(candidate) < 0) out.AddToTail(candidate);
    }
    active.FindAndRemove(this);
}

CDmeOperator* FindReferencingOperator(const CDmElement* element, CUtlSymbolLarge attributeName) {
    if (!element) return nullptr;
    for (DmAttributeReferenceIterator_t it = g_pDataModel->FirstAttributeReferencingElement(element->GetHandle());
         it != DMATTRIBUTE_REFERENCE_ITERATOR_INVALID; it = g_pDataModel->NextAttributeReferencingElement(it)) {
        CDmAttribute* referrer = g_pDataModel->GetAttribute(it);
        if (!referrer) continue;
        CDmeOperator* op = CastElement<CDmeOperator>(referrer->GetOwner());
        if (!op) continue;
        // An invalid symbol switches the name filter off.
        if (attributeName.IsValid() && referrer->GetNameSymbol() != attributeName) continue;
        return op;
    }
    return nullptr;
}

void GatherReferencingOperators(CDmElement* element, CUtlVector<CDmeOperator*>& out) {
    if (!element) return;
    for (DmAttributeReferenceIterator_t it = g_pDataModel->FirstAttributeReferencingElement(element->GetHandle());
         it != DMATTRIBUTE_REFERENCE_ITERATOR_INVALID; it = g_pDataModel->NextAttributeReferencingElement(it)) {
        CDmAttribute* referrer = g_pDataModel->GetAttribute(it);
        CDmElement* o = referrer ? referrer->GetOwner() : nullptr;
        if (!o) continue;
        CDmeOperator* op = CastElement<CDmeOperator>(o);
        // Here the step in between is taken for attribute references and no other kind of element.
        if (!op && CastElement<CDmeAttributeReference>(o)) op = FindReferencingOperator(o);
        if (!op || out.Find(op) >= 0) continue;
        op->GatherInputOperators(out);
        if (out.Find(op) < 0) out.AddToTail(op);
    }
}
