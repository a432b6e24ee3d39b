// Undo records of attribute renames, additions and removals and of element
// creation and destruction.
#include "datamodel/undorecords.h"

namespace {

// A hidden element's own references do not count as referrers.
void AttachOutgoing(CDmElement* e, bool attach) {
    // Only the two element types carry references, so attributes of other types are passed over.
    for (CDmAttribute* a = e->FirstAttribute(); a; a = a->NextAttribute()) {
        if (a->GetType() == AT_ELEMENT) {
            attach ? a->OnAttachValue(a->GetValueElementHandle()) : a->OnDetachValue(a->GetValueElementHandle());
        } else if (a->GetType() == AT_ELEMENT_ARRAY) {
            // An array is walked entry by entry: an element listed twice is detached twice when
            // hiding and attached twice when restoring, which keeps the two calls balanced.
            for (DmElementHandle_t h : a->GetValue<CUtlVector<DmElementHandle_t>>())
                attach ? a->OnAttachValue(h) : a->OnDetachValue(h);
        }
    }
}

// The element of a handle whether hidden or not; the handle is left visible.
CDmElement* Reveal(DmElementHandle_t handle) {
    // The order matters: a hidden handle resolves to null, so the lookup finds the element only
    // after the handle is marked valid.
    g_pDataModel->MarkHandleValid(handle);
    return g_pDataModel->GetElement(handle);
}

}  // namespace

// A handle that is hidden already resolves to null here, so a second call returns without
// detaching the references again.
void HideElementForUndo(DmElementHandle_t handle) {
    CDmElement* e = g_pDataModel->GetElement(handle);
    if (!e) return;
    if (!e->IsDeletedByUndo()) {
        e->SetStateBit(DMESTATE_DELETED_BY_UNDO, true);
        AttachOutgoing(e, false);
        // The element is told while its handle still resolves; the handle goes invalid only after
        // this.
        e->HiddenByUndo();
    }
    g_pDataModel->MarkHandleInvalid(handle);
    g_pDataModel->AddChangeFlags(DM_CHANGE_TOPOLOGICAL);
}

// Reverses HideElementForUndo. For an element that was not hidden, the state bit skips the
// attaching and the notification, so its references are not counted twice.
void RestoreElementFromUndo(DmElementHandle_t handle) {
    CDmElement* e = Reveal(handle);
    if (!e) return;
    if (e->IsDeletedByUndo()) {
        e->SetStateBit(DMESTATE_DELETED_BY_UNDO, false);
        AttachOutgoing(e, true);
        e->RestoredByUndo();
    }
    g_pDataModel->AddChangeFlags(DM_CHANGE_TOPOLOGICAL);
}

void DestroyElementHeldByUndo(DmElementHandle_t handle) {
    CDmElement* e = Reveal(handle);
    if (!e) return;
    if (e->IsDeletedByUndo()) {
        // Destruction detaches the element's references once more.
        e->SetStateBit(DMESTATE_DELETED_BY_UNDO, false);
        AttachOutgoing(e, true);
    }
    CUndoSuspendGuard suspend;
    g_pDataModel->DestroyElement(handle);
}

// Rename ------------------------------------------------------------------------------------------

CUndoAttributeRenameElement::CUndoAttributeRenameElement(CDmAttribute* attribute, CUtlSymbolLarge oldName,
                                                         CUtlSymbolLarge newName)
    : CUndoAttributeElementBase("CUndoAttributeRenameElement", attribute), m_OldName(oldName), m_NewName(newName) {}

// Looks the attribute up by the name it bears before this step, not by the name stored in the
// base, because the two differ in one of the directions. Does nothing when the owner is hidden or
// no attribute has that name.
void CUndoAttributeRenameElement::Rename(CUtlSymbolLarge from, CUtlSymbolLarge to) {
    CDmElement* owner = g_pDataModel->GetElement(m_hOwner);
    CDmAttribute* a = owner ? owner->FindAttribute(from) : nullptr;
    if (a) a->SetName(g_pDataModel->GetString(to));
}
void CUndoAttributeRenameElement::Undo() { Rename(m_NewName, m_OldName); }
void CUndoAttributeRenameElement::Redo() { Rename(m_OldName, m_NewName); }
const char* CUndoAttributeRenameElement::FormattedDescription() const {
    static char s_Line[256];
    std::snprintf(s_Line, sizeof(s_Line), "%s: '%s' -> '%s'", Description(), g_pDataModel->GetString(m_OldName),
                  g_pDataModel->GetString(m_NewName));
    return s_Line;
}

// Add / remove ------------------------------------------------------------------------------------

CUndoAttributeAddRemove::CUndoAttributeAddRemove(CDmAttribute* attribute, bool isRemoval)
    : CUndoAttributeElementBase("CUndoAttributeAddRemove", attribute),
      m_bIsRemoval(isRemoval),
      m_Type(attribute->GetType()),
      m_nFlags(attribute->GetFlags()),
      m_pKept(isRemoval ? attribute : nullptr) {}

CUndoAttributeAddRemove::~CUndoAttributeAddRemove() {
    // Only a removal record owns an attribute; an addition leaves this null because the attribute
    // belongs to its element.
    if (m_pKept) {
        CUndoSuspendGuard suspend;
        CDmAttribute::DestroyAttribute(m_pKept);
    }
}

void CUndoAttributeAddRemove::Add() {
    CDmElement* owner = g_pDataModel->GetElement(m_hOwner);
    // An attribute that already has this name is left as it is, so adding twice neither duplicates
    // it nor changes its flags.
    if (!owner || owner->FindAttribute(m_AttributeName)) return;
    CDmAttribute* a = owner->AddAttribute(AttributeName(), m_Type);
    // The type bits are masked out because AddAttribute has already been given the type.
    if (a) a->AddFlag(m_nFlags & ~FATTRIB_TYPEMASK);
}

void CUndoAttributeAddRemove::Remove() {
    CDmElement* owner = g_pDataModel->GetElement(m_hOwner);
    if (CDmAttribute* a = owner ? owner->FindAttribute(m_AttributeName) : nullptr) {
        // Read-only is cleared first so that the flag cannot stand in the way of the removal.
        a->RemoveFlag(FATTRIB_READONLY);
        owner->RemoveAttributeByPtr(a);
    }
}

// Undoing a removal adds and undoing an addition removes; Redo picks the opposite branch.
void CUndoAttributeAddRemove::Undo() { m_bIsRemoval ? Add() : Remove(); }
void CUndoAttributeAddRemove::Redo() { m_bIsRemoval ? Remove() : Add(); }

const char* CUndoAttributeAddRemove::FormattedDescription() const {
    static char s_Line[256];
    std::snprintf(s_Line, sizeof(s_Line), "%s: %s '%s'", Description(), m_bIsRemoval ? "remove" : "add",
                  AttributeName());
    return s_Line;
}

// Elements ----------------------------------------------------------------------------------------

CUndoCreateElement::CUndoCreateElement(DmElementHandle_t handle)
    : CUndoElement("CUndoCreateElement"), m_hElement(handle) {
    g_pDataModel->AddElementRef(m_hElement, DMREF_STRONG);
}
CUndoCreateElement::~CUndoCreateElement() {
    // The record gives up its own reference before it decides the element's fate. A visible
    // element is left to the model.
    g_pDataModel->ReleaseElementRef(m_hElement, DMREF_STRONG);
    // Released while undone: nothing brings the element back any more.
    if (!g_pDataModel->GetElement(m_hElement)) DestroyElementHeldByUndo(m_hElement);
}
void CUndoCreateElement::Undo() { HideElementForUndo(m_hElement); }
void CUndoCreateElement::Redo() { RestoreElementFromUndo(m_hElement); }

CUndoDestroyElement::CUndoDestroyElement(DmElementHandle_t handle)
    : CUndoElement("CUndoDestroyElement"), m_hElement(handle) {
    g_pDataModel->AddElementRef(m_hElement, DMREF_STRONG);
    // Hiding comes after the reference is taken, so the record already holds the element when it
    // disappears from view.
    HideElementForUndo(m_hElement);
}
CUndoDestroyElement::~CUndoDestroyElement() {
    g_pDataModel->ReleaseElementRef(m_hElement, DMREF_STRONG);
    // Still hidden means the destruction was never undone or was redone, so it becomes final here.
    // After an Undo the handle resolves and the element lives on.
    if (!g_pDataModel->GetElement(m_hElement)) DestroyElementHeldByUndo(m_hElement);
}
void CUndoDestroyElement::Undo() { RestoreElementFromUndo(m_hElement); }
void CUndoDestroyElement::Redo() { HideElementForUndo(m_hElement); }
