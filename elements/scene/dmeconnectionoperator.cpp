/*
 * Evaluates an operator that reads the value behind one owned input reference and writes it
 * through each output reference that resolves to an attribute. The operator holds references, not
 * values, so an input or output that does not resolve is skipped rather than treated as an error.
 * The two attribute lists report the same attributes that Operate reads and writes.
 */
#include "elements/scene/dmeconnectionoperator.h"

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeConnectionOperator, CDmeConnectionOperator)

void CDmeConnectionOperator::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Input.InitOwned(this, "input");
    m_Outputs.Init(this, "outputs");
}

// References that a copy of the operator shares (outputs are not copied
// along) stay for the copy; only references nothing else uses go.
void CDmeConnectionOperator::ReleaseAttributes() {
    m_Input.DestroyOwnedIfUnshared();
    // The handles are copied first because RemoveAll empties the array. The reference counts are
    // read only after it, so this operator's own hold on an output no longer counts.
    CUtlVector<DmElementHandle_t> outputs;
    for (int i = 0; i < m_Outputs.Count(); ++i) outputs.AddToTail(m_Outputs.GetHandle(i));
    m_Outputs.RemoveAll();
    for (DmElementHandle_t handle : outputs) {
        const DmElementReference_t* ref = g_pDataModel->GetReferenceRecord(handle);
        if (!ref || !g_pDataModel->GetElement(handle)) continue;
        if (ref->m_nRefCount[0] || ref->m_nRefCount[1] || ref->m_nRefCount[2] || !ref->m_Referrers.empty()) continue;
        g_pDataModel->DestroyElement(handle);
    }
    BaseClass::ReleaseAttributes();
}

void CDmeConnectionOperator::SetInput(CDmElement* element, const char* attributeName, int index) {
    if (CDmeAttributeReference* input = m_Input.GetElement()) input->SetReference(element, attributeName, index);
}

bool CDmeConnectionOperator::AddOutput(CDmElement* element, const char* attributeName, int index) {
    CDmeAttributeReference* output = CreateTypedElement<CDmeAttributeReference>("output", GetFileId());
    if (!output) return false;
    output->SetReference(element, attributeName, index);
    // A refused append would leave the new reference with no holder, so it is destroyed here.
    if (m_Outputs.AddToTail(output) < 0) {
        g_pDataModel->DestroyElement(output->GetHandle());
        return false;
    }
    return true;
}

bool CDmeConnectionOperator::IsDirty() {
    CDmeAttributeReference* input = m_Input.GetElement();
    CDmAttribute* attribute = input ? input->GetAttribute() : nullptr;
    return attribute && attribute->IsFlagSet(FATTRIB_MODIFIED);
}

void CDmeConnectionOperator::Operate() {
    CDmeAttributeReference* input = m_Input.GetElement();
    if (!input) return;
    DmAttributeType_t type = AT_UNKNOWN;
    const void* value = input->GetReferencedValue(type);
    // Without a value to read, the targets keep what they had.
    if (!value) return;
    for (int i = 0; i < m_Outputs.Count(); ++i) {
        CDmeAttributeReference* output = m_Outputs[i];
        CDmAttribute* target = output ? output->GetAttribute() : nullptr;
        if (!target) continue;
        // For an array target only the entry at the reference's index is written. The input's type
        // goes along with the value so that the target can convert it.
        if (target->IsArray()) GetAttributeOp(target->GetType())->SetArrayValue(target, output->GetIndex(), type, value);
        else target->SetValueFromType(type, value);
    }
}

void CDmeConnectionOperator::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) {
    CDmeAttributeReference* input = m_Input.GetElement();
    if (CDmAttribute* attribute = input ? input->GetAttribute() : nullptr) attrs.AddToTail(attribute);
}

// Reports the whole attribute even when the reference picks a single array entry.
void CDmeConnectionOperator::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) {
    for (int i = 0; i < m_Outputs.Count(); ++i) {
        CDmeAttributeReference* output = m_Outputs[i];
        if (CDmAttribute* attribute = output ? output->GetAttribute() : nullptr) attrs.AddToTail(attribute);
    }
}
