#include "datamodel/framework.h"

#include <cstring>

#include "datamodel/datamodel.h"
#include "datamodel/element.h"
#include "platform/base/logging.h"

static CDmElementFramework s_ElementFramework;
CDmElementFramework* const g_pDmElementFramework = &s_ElementFramework;

// Doubling, not a fixed step: every element created joins the list, and a
// fixed step would copy the whole list again every few creations.
CDmElementFramework::CDmElementFramework() : m_DirtyElements(0, 256) {}

void* CDmElementFramework::QueryInterface(const char* interfaceName) {
    return interfaceName && std::strcmp(interfaceName, DMELEMENTFRAMEWORK_VERSION) == 0 ? this : nullptr;
}

void CDmElementFramework::SetOperators(const CUtlVector<IDmeOperator*>& operators) { m_Graph.Reset(operators); }

void CDmElementFramework::AddElementToDirtyList(DmElementHandle_t handle) { m_DirtyElements.AddToTail(handle); }

void CDmElementFramework::RemoveCleanElementsFromDirtyList() {
    for (int i = m_DirtyElements.Count(); --i >= 0;) {
        const CDmElement* e = g_pDataModel->GetElement(m_DirtyElements[i]);
        if (e && !e->IsDirty()) m_DirtyElements.FastRemove(i);
    }
}

void CDmElementFramework::EditApply() {
    m_Phase = PH_EDIT_APPLY;
    if (g_pDataModel->MayHaveUnreferencedElements()) g_pDataModel->RemoveUnreferencedElements();
}

// Resolve hooks may dirty more elements; the list is walked by index so
// those are resolved too.
void CDmElementFramework::Resolve(bool clearDirty) {
    for (int i = 0; i < m_DirtyElements.Count(); ++i) {
        CDmElement* e = g_pDataModel->GetElement(m_DirtyElements[i]);
        if (!e) continue;
        e->ResolveElement();
        if (clearDirty) {
            e->MarkDirty(false);
            for (CDmAttribute* a = e->FirstAttribute(); a; a = a->NextAttribute()) a->RemoveFlag(FATTRIB_MODIFIED);
        }
    }
    if (clearDirty) m_DirtyElements.RemoveAll();
}

void CDmElementFramework::ReturnToEdit() {
    if (m_Phase != PH_EDIT) return;
    EditApply();
    m_Phase = PH_EDIT_RESOLVE;
    Resolve(false);
    m_Phase = PH_EDIT;
}

void CDmElementFramework::Operate(bool resolveAfter) {
    if (m_Phase != PH_EDIT) return;
    EditApply();
    m_Phase = PH_EDIT_RESOLVE;
    Resolve(false);

    m_Phase = PH_DEPENDENCY;
    if (!m_Graph.CullAndSortOperators()) Warning("Operator cycle found during dependency graph traversal!\n");

    m_Phase = PH_OPERATE;
    // A copy: an operator may hand the framework a new operator list.
    m_RunningOperators = m_Graph.GetSortedOperators();
    for (int i = 0; i < m_RunningOperators.Count(); ++i) m_RunningOperators[i]->Operate();
    m_RunningOperators.RemoveAll();

    if (resolveAfter) {
        m_Phase = PH_OPERATE_RESOLVE;
        Resolve(true);
        m_Phase = PH_OUTPUT;
    }
    g_pDataModel->ClearChangeFlags();
    // Back to editing, so later loads and edits are not refused.
    m_Phase = PH_EDIT;
}

void CDmElementFramework::ResolveDirtyElements() {
    if (m_Phase != PH_EDIT) return;
    m_Phase = PH_OPERATE_RESOLVE;
    Resolve(true);
    m_Phase = PH_OUTPUT;
    m_Phase = PH_EDIT;
}

void CDmElementFramework::Reset() {
    m_Graph.Cleanup();
    m_RunningOperators.Purge();
    m_DirtyElements.RemoveAll();
    m_Phase = PH_EDIT;
}
