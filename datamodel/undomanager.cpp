// The undo manager: groups of records, the redo stack, the trace and the
// notification scopes.
#include "datamodel/undomanager.h"

#include <algorithm>
#include <cstdarg>
#include <cstdio>
#include <memory>
#include <set>
#include <string>

#include "datamodel/datamodel.h"
#include "platform/base/logging.h"

namespace {
// Context texts already warned about, for the life of the process.
std::set<std::string>& WarnedContexts() {
    static std::set<std::string> s;
    return s;
}
// Description texts of the history listing, interned for the life of the process.
const char* InternListingText(const char* text) {
    static std::set<std::string> s;
    // Set nodes never move, so the returned pointer stays valid as more texts are added; a null
    // text becomes the empty one.
    return s.insert(text ? text : "").first->c_str();
}
}  // namespace

CUndoManager::~CUndoManager() {
    // Records may refer to the data model, which outlives the process' end
    // in no fixed order: at exit they are simply dropped.
}

bool CUndoManager::IsEnabled() const { return g_pDataModel->IsUndoEnabled(); }
void CUndoManager::SetEnabled(bool enabled) { g_pDataModel->SetUndoEnabled(enabled); }

void CUndoManager::Trace(const char* format, ...) {
    if (!m_bTrace) return;
    char line[2048];
    va_list args;
    va_start(args, format);
    std::vsnprintf(line, sizeof(line), format, args);
    va_end(args);
    char indent[128];
    // The cap leaves room for the terminator: nesting 3 gives 9 spaces, nesting 50 gives 127
    // rather than 150.
    const int spaces = std::min(3 * m_nNesting, 127);
    std::fill(indent, indent + spaces, ' ');
    indent[spaces] = '\0';
    Msg("%s%s", indent, line);
}

void CUndoManager::PushUndo(const char* undoDesc, const char* redoDesc, int chainingId) {
    // A push made while undo is off isn't counted, and PopUndo skips likewise, so the enabled flag
    // must be the same at a push and at its pop.
    if (!IsEnabled()) return;
    Trace("[%d] Pushing undo '%s'\n", m_nNesting + 1, undoDesc ? undoDesc : "");
    // Only the outermost push sets the descriptions and the chaining id; those of nested pushes
    // are dropped.
    if (m_nNesting++ == 0) {
        m_nPreviousChainingId = m_nChainingId;
        m_nChainingId = chainingId;
        m_UndoDesc = g_pDataModel->GetSymbol(undoDesc ? undoDesc : "");
        // Compares pointers, not texts: the same pointer, or null for both, reuses the symbol just
        // made.
        m_RedoDesc = redoDesc == undoDesc ? m_UndoDesc : g_pDataModel->GetSymbol(redoDesc ? redoDesc : "");
        // The start mark waits for the first record, so a group that records nothing leaves no
        // trace in the list.
        m_bStreamStart = true;
        m_nItemsAddedSinceStartOfStream = 0;
    }
}

void CUndoManager::AddUndoElement(IUndoElement* record) {
    if (!record) return;
    ++m_nItemsAddedSinceStartOfStream;
    // A new edit makes the undone records stale, so they are released before this one is appended.
    WipeRedo();
    Trace("AddUndoElement '%s'\n", record->Description());
    m_UndoList.push_back(record);
    if (m_bStreamStart) {
        record->SetGroupStart(true);
        m_bStreamStart = false;
    }
}

void CUndoManager::PopUndo() {
    if (!IsEnabled()) return;
    Trace("[%d] Popping undo '%s'\n", m_nNesting, g_pDataModel->GetString(m_UndoDesc));
    if (m_nNesting > 0) --m_nNesting;
    if (m_nNesting != 0) return;
    if (m_nItemsAddedSinceStartOfStream > 0) {
        WipeRedo();
        // Two successive groups pushed with id 7 make both ids 7 here. Clearing the newer group's
        // start mark lets one Undo run back through both. Id 0 never chains.
        if (m_nChainingId != 0 && m_nChainingId == m_nPreviousChainingId) {
            // The group just closed joins the one before it.
            for (auto it = m_UndoList.rbegin(); it != m_UndoList.rend(); ++it) {
                if ((*it)->IsGroupStart()) {
                    (*it)->SetGroupStart(false);
                    break;
                }
            }
        }
    }
    m_nItemsAddedSinceStartOfStream = 0;
}

void CUndoManager::AbortUndo() {
    if (!IsEnabled()) return;
    // Read before PopUndo, which zeroes the count when it closes the outermost group.
    const int added = m_nItemsAddedSinceStartOfStream;
    Trace("[%d] Aborting undo '%s'\n", m_nNesting, g_pDataModel->GetString(m_UndoDesc));
    PopUndo();
    // Aborting a nested scope only lowers the nesting; its records stay in the outer group.
    if (m_nNesting == 0 && added > 0) {
        // A group's first record carries the mark unless the group was
        // chained to the one before; an abort undoes only its own records.
        const int first = int(m_UndoList.size()) - added;
        // With 10 records of which 3 were added, index 7 gets the mark, so Undo stops there even
        // if PopUndo has just cleared it for chaining.
        if (first >= 0 && first < int(m_UndoList.size())) m_UndoList[size_t(first)]->SetGroupStart(true);
        Undo();
        // Undo moved the aborted records to the redo stack; releasing them means they can't be
        // redone.
        WipeRedo();
    }
}

void CUndoManager::Undo() {
    PushNotificationScope("CUndoManager::Undo", NOTIFY_SOURCE_UNDO, NOTIFY_SETDIRTYFLAG);
    Trace("Undo\n======\n");
    const bool saved = IsEnabled();
    // While the flag is off PushUndo and PopUndo return at once, so scopes entered during replay
    // leave the nesting and descriptions alone.
    SetEnabled(false);
    while (!m_UndoList.empty()) {
        IUndoElement* record = m_UndoList.back();
        Trace("  %s\n", record->Description());
        record->Undo();
        m_RedoStack.push_back(record);
        m_UndoList.pop_back();
        // Records are undone newest first, and the start mark is on the group's oldest, so the
        // group ends up on the redo stack with its marked record on top.
        if (record->IsGroupStart()) break;
    }
    Trace("======\n\n");
    // Keeps the next group from chaining to the one that now ends the list, even if it is pushed
    // with the same id.
    m_nChainingId = 0;
    SetEnabled(saved);
    PopNotificationScope(false);
}

void CUndoManager::Redo() {
    PushNotificationScope("CUndoManager::Redo", NOTIFY_SOURCE_UNDO, NOTIFY_SETDIRTYFLAG);
    Trace("Redo\n======\n");
    const bool saved = IsEnabled();
    SetEnabled(false);
    while (!m_RedoStack.empty()) {
        IUndoElement* record = m_RedoStack.back();
        m_RedoStack.pop_back();
        Trace("  %s\n", record->Description());
        record->Redo();
        m_UndoList.push_back(record);
        // The mark is on the first record redone, so the group ends where the next marked record
        // shows on top. With d, S2, b, S1 on the stack (S1 on top, S1 and S2 marked), one call
        // redoes S1 and b.
        if (!m_RedoStack.empty() && m_RedoStack.back()->IsGroupStart()) break;
    }
    Trace("======\n\n");
    m_nChainingId = 0;
    SetEnabled(saved);
    PopNotificationScope(false);
}

void CUndoManager::WipeRedo() {
    if (m_RedoStack.empty()) return;
    const bool saved = IsEnabled();
    SetEnabled(false);
    Trace("WipeRedo '%s'\n", g_pDataModel->GetString(m_UndoDesc));
    // Releasing may destroy elements that the records hold; a record that
    // releases more records re-enters nothing here, the stack is taken first.
    std::vector<IUndoElement*> records;
    records.swap(m_RedoStack);
    for (IUndoElement* record : records) record->Release();
    SetEnabled(saved);
}

void CUndoManager::WipeUndo() {
    const bool saved = IsEnabled();
    SetEnabled(false);
    Trace("WipeUndo '%s'\n", g_pDataModel->GetString(m_UndoDesc));
    std::vector<IUndoElement*> records;
    records.swap(m_UndoList);
    for (IUndoElement* record : records) record->Release();
    // If the wipe happens inside an open group, its PopUndo then finds no matching id and chains
    // to nothing.
    m_nPreviousChainingId = 0;
    SetEnabled(saved);
}

void CUndoManager::WipeUndoAndRedo() {
    WipeUndo();
    WipeRedo();
    g_pDataModel->MarkUnreferencedMayExist();
}

const char* CUndoManager::UndoDesc() const {
    return m_UndoList.empty() ? "" : m_UndoList.back()->UndoDescription();
}
const char* CUndoManager::RedoDesc() const {
    return m_RedoStack.empty() ? "" : m_RedoStack.back()->RedoDescription();
}

CUtlSymbolLarge CUndoManager::GetUndoDescInternal(const char* context) {
    if (m_nNesting > 0) return m_UndoDesc;
    const char* text = context ? context : "";
    // The insert succeeds only for a text not seen before, so each context is warned about once.
    if (WarnedContexts().insert(text).second)
        Warning("CUndoManager::GetUndoDescInternal:  undoable operation missing CUndoScopeGuard in "
                "application\nContext( %s )\n",
                text);
    return g_pDataModel->GetSymbol(text);
}

CUtlSymbolLarge CUndoManager::GetRedoDescInternal(const char* context) {
    // Gives the outermost group's text; outside a group it falls back to the context without the
    // warning of its undo counterpart.
    if (m_nNesting > 0) return m_RedoDesc;
    return g_pDataModel->GetSymbol(context ? context : "");
}

void CUndoManager::GetUndoInfo(std::vector<UndoInfo_t>& list) const {
    int inGroup = 0;
    // Walked newest first; a group's count is known once its start is met.
    for (auto it = m_UndoList.rbegin(); it != m_UndoList.rend(); ++it) {
        const IUndoElement* record = *it;
        UndoInfo_t info;
        info.bGroupStart = record->IsGroupStart();
        // Interned copies keep the listing readable after the records themselves are released.
        info.pDesc = InternListingText(record->Description());
        info.pUndo = InternListingText(record->UndoDescription());
        info.pRedo = InternListingText(record->RedoDescription());
        info.nRecordsInGroup = 1;
        list.push_back(info);
        ++inGroup;
        if (info.bGroupStart) {
            // Only the start record's entry gets the group size: a group of three lists as 1, 1,
            // 3. Entries are appended; the caller's list isn't cleared.
            list.back().nRecordsInGroup = inGroup;
            inGroup = 0;
        }
    }
}

bool CUndoManager::InstallNotificationListener(IDmNotify* listener) {
    // Refusing duplicates means one removal is enough; true tells the caller that this call did
    // the installing.
    if (!listener || std::find(m_Listeners.begin(), m_Listeners.end(), listener) != m_Listeners.end()) return false;
    m_Listeners.push_back(listener);
    return true;
}

void CUndoManager::RemoveNotificationListener(IDmNotify* listener) {
    auto it = std::find(m_Listeners.begin(), m_Listeners.end(), listener);
    if (it != m_Listeners.end()) m_Listeners.erase(it);
}

void CUndoManager::PushNotificationScope(const char* reason, int notifySource, int notifyFlags) {
    if (m_nNotifyNesting++ == 0) {
        // The pointer is kept, not the text, so the reason must stay valid until the outermost
        // scope closes.
        m_pNotifyReason = reason;
        m_nNotifySource = notifySource;
        m_nNotifyFlags = notifyFlags;
    }
}

void CUndoManager::PopNotificationScope(bool abort) {
    if (m_nNotifyNesting <= 0) return;
    // Only the pop that closes the outermost scope notifies, so the abort argument of an inner pop
    // has no effect.
    if (--m_nNotifyNesting != 0) return;
    // The dirty flag 0x100 lies outside the mask 0xf000, so a scope opened with it alone stays
    // silent unless change bits were added meanwhile.
    if (!abort && !m_bSuppressNotify && (m_nNotifyFlags & NOTIFY_CHANGE_MASK)) {
        // A listener may remove itself while notified.
        const std::vector<IDmNotify*> listeners = m_Listeners;
        // Since a copy is walked, a listener removed by another during the loop is still called
        // and must live until the loop ends.
        for (IDmNotify* listener : listeners) listener->NotifyDataChanged(m_pNotifyReason, m_nNotifySource, m_nNotifyFlags);
    }
    m_nNotifySource = 0;
    m_nNotifyFlags = 0;
}

void CUndoManager::Reset() {
    // The wipes go first, so whatever the releases leave in the counters and flags is cleared
    // below; the data model's enabled flag ends as it was found.
    WipeUndo();
    WipeRedo();
    m_Listeners.clear();
    m_nNesting = 0;
    m_nNotifyNesting = 0;
    m_UndoDesc = CUtlSymbolLarge();
    m_RedoDesc = CUtlSymbolLarge();
    m_nNotifySource = 0;
    m_nNotifyFlags = 0;
    m_pNotifyReason = nullptr;
    m_nItemsAddedSinceStartOfStream = 0;
    m_bStreamStart = false;
    m_bTrace = false;
    m_bSuppressNotify = false;
    m_nChainingId = 0;
    m_nPreviousChainingId = 0;
}

// Never destroyed, like the data model whose records it holds.
CUndoManager* const g_pUndoManager = new CUndoManager;
