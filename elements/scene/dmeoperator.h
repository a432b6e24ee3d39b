// CDmeOperator: the element base of every operator (channels, constraints,
// combination, connection and flex-rule operators). No element of this
// exact type is made; subclasses say what they read and write, and the
// element framework runs them in dependency order. The lookups below find
// the operators that feed an operator or that refer to an element.
#pragma once

#include <cstdint>

#include "datamodel/element.h"
#include "datamodel/framework.h"
#include "foundation/utlvector.h"

class CDmeOperator : public IDmeOperator, public CDmElement {
    DECLARE_ELEMENT(CDmeOperator, CDmElement)
public:
    void RegisterAttributes() override;

    // The element's dirty flag.
    bool IsDirty() override { return CDmElement::IsDirty(); }
    void Operate() override {}
    // The element's name ("" when it has none).
    const char* GetOperatorName() override;
    void GetInputAttributes(CUtlVector<CDmAttribute*>&) override {}
    void GetOutputAttributes(CUtlVector<CDmAttribute*>&) override {}
    void SetUserData(intptr_t data) override { m_nUserData = int32_t(data); }
    intptr_t GetUserData() override { return m_nUserData; }

    // Appends the operators whose outputs this operator reads, feeders
    // before the operators they feed, each once. Operators that feed each
    // other in a cycle are gathered once; the walk does not loop.
    virtual void GatherInputOperators(CUtlVector<CDmeOperator*>& out);

private:
    void GatherInputOperatorsGuarded(CUtlVector<CDmeOperator*>& out, CUtlVector<CDmeOperator*>& active);

    int32_t m_nUserData = -1;
};

// The first operator with an attribute referring to the element (of that
// name when the symbol is valid); null when none.
CDmeOperator* FindReferencingOperator(const CDmElement* element, CUtlSymbolLarge attributeName = CUtlSymbolLarge());

// Appends the operators that refer to the element, directly or through an
// attribute reference, each after its own input operators and each once.
void GatherReferencingOperators(CDmElement* element, CUtlVector<CDmeOperator*>& out);
