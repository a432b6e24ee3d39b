// Mesh component selections. CDmeComponent gives the kind ("componentType",
// 0 and 1 valid) and whether every component of the kind is selected;
// CDmeSingleIndexedComponent lists the selected indices with a weight each.
#pragma once

#include "datamodel/dmarray.h"
#include "datamodel/element.h"
#include "elements/scene/elementholders.h"

class CDmeComponent : public CDmElement {
    DECLARE_ELEMENT(CDmeComponent, CDmElement)
public:
    void RegisterAttributes() override;

    virtual int Count() const { return 0; }
    // Same kind (out-of-range kinds count as -1), same Count, same
    // "complete"; the entries are not compared.
    virtual bool IsEqual(const CDmeComponent* other) const;
    virtual void Clear();

    int GetComponentType() const { return m_ComponentType.Get(); }
    void SetComponentType(int type) { m_ComponentType.Set(type); }
    bool IsComplete() const { return m_Complete.Get(); }
    void SetComplete(bool complete) { m_Complete.Set(complete); }

protected:
    CDmMemberVar<int> m_ComponentType;
    CDmMemberVar<bool> m_Complete;
};

class CDmeSingleIndexedComponent : public CDmeComponent {
    DECLARE_ELEMENT(CDmeSingleIndexedComponent, CDmeComponent)
public:
    void RegisterAttributes() override;
    // "completeCount" when complete, else the number of entries.
    int Count() const override;
    void Clear() override;

    int GetCompleteCount() const { return m_CompleteCount.Get(); }
    void SetCompleteCount(int count) { m_CompleteCount.Set(count); }
    CDmMemberArray<int>& Components() { return m_Components; }
    CDmMemberArray<float>& Weights() { return m_Weights; }

private:
    CDmMemberVar<int> m_CompleteCount;
    CDmMemberArray<int> m_Components;
    CDmMemberArray<float> m_Weights;
};
