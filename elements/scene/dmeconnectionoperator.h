// CDmeConnectionOperator copies one attribute value (given by an attribute
// reference, or an entry of an array) to any number of target attributes
// or array entries, converting to each target's type.
#pragma once

#include "elements/scene/dmeattributereference.h"
#include "elements/scene/dmeoperator.h"

class CDmeConnectionOperator : public CDmeOperator {
    DECLARE_ELEMENT(CDmeConnectionOperator, CDmeOperator)
public:
    void RegisterAttributes() override;
    void ReleaseAttributes() override;

    // True when the input's attribute changed since the last resolve.
    bool IsDirty() override;
    void Operate() override;
    void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
    void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;

    CDmeAttributeReference* GetInput() const { return m_Input.GetElement(); }
    void SetInput(CDmElement* element, const char* attributeName, int index = 0);
    // A new reference in the operator's file; false when none could be made.
    bool AddOutput(CDmElement* element, const char* attributeName, int index = 0);
    int GetOutputCount() const { return m_Outputs.Count(); }
    CDmeAttributeReference* GetOutput(int i) const { return m_Outputs[i]; }

private:
    CDmMemberElement<CDmeAttributeReference> m_Input;
    CDmMemberElementArray<CDmeAttributeReference> m_Outputs;
};
