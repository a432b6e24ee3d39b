/*
 * Stores mesh component selections and compares them by summary rather than by entry. The base
 * IsEqual calls the virtual Count, so a derived selection supplies its own size to the shared
 * comparison.
 */
#include "elements/scene/component.h"

#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeComponent, CDmeComponent)
IMPLEMENT_ELEMENT_FACTORY(DmeSingleIndexedComponent, CDmeSingleIndexedComponent)

void CDmeComponent::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_ComponentType.Init(this, "componentType", -1);
    m_Complete.Init(this, "complete", false);
}

namespace {
// Kinds 5 and -7 both become -1 and so compare as equal.
int NormalisedKind(int kind) { return kind == 0 || kind == 1 ? kind : -1; }
}  // namespace

bool CDmeComponent::IsEqual(const CDmeComponent* other) const {
    return other && NormalisedKind(GetComponentType()) == NormalisedKind(other->GetComponentType()) &&
           Count() == other->Count() && IsComplete() == other->IsComplete();
}

void CDmeComponent::Clear() { m_Complete.Set(false); }

void CDmeSingleIndexedComponent::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_CompleteCount.Init(this, "completeCount", 0);
    m_Components.Init(this, "components");
    m_Weights.Init(this, "weights");
}

int CDmeSingleIndexedComponent::Count() const { return IsComplete() ? GetCompleteCount() : m_Components.Count(); }

void CDmeSingleIndexedComponent::Clear() {
    // Resets the complete flag, so that Count goes back to reading the list, which is emptied
    // below, and gives 0. The component type is kept.
    BaseClass::Clear();
    m_CompleteCount.Set(0);
    m_Components.Edit().RemoveAll();
    m_Weights.Edit().RemoveAll();
}
