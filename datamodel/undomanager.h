// CUndoManager: the undo history of the data model. Records are grouped
// into undoable operations between the outermost PushUndo and its PopUndo;
// Undo and Redo replay one group. It also keeps the change-notification
// listeners and their scopes. One thread uses it; it takes no lock.
#pragma once

#include <vector>

#include "datamodel/undo.h"
#include "foundation/utlsymbollarge.h"

// One entry of the history listing.
struct UndoInfo_t {
    bool bGroupStart = false;
    const char* pDesc = "";
    const char* pUndo = "";
    const char* pRedo = "";
    int nRecordsInGroup = 1;
};

enum {
    NOTIFY_SOURCE_UNDO = 1,
    NOTIFY_SETDIRTYFLAG = 0x100,
    NOTIFY_CHANGE_MASK = 0xf000,
};

class CUndoManager {
public:
    CUndoManager() = default;
    ~CUndoManager();
    CUndoManager(const CUndoManager&) = delete;
    CUndoManager& operator=(const CUndoManager&) = delete;

    void SetUndoDepth(int depth) { m_nMaxUndoDepth = depth; }
    int GetUndoDepth() const { return m_nMaxUndoDepth; }

    // The enabled bit is the data model's undo-enabled flag.
    bool IsEnabled() const;
    void SetEnabled(bool enabled);
    bool HasUndoData() const { return !m_UndoList.empty(); }
    bool HasRedoData() const { return !m_RedoStack.empty(); }

    void PushUndo(const char* undoDesc, const char* redoDesc, int chainingId = 0);
    void PopUndo();
    void AbortUndo();
    // Takes the record over (null is ignored) and empties the redo stack.
    void AddUndoElement(IUndoElement* record);

    void Undo();
    void Redo();
    void WipeUndo();
    void WipeRedo();
    // Both wipes; afterwards the data model looks for unreferenced elements.
    void WipeUndoAndRedo();

    const char* UndoDesc() const;
    const char* RedoDesc() const;
    CUtlSymbolLarge GetUndoDescInternal(const char* context);
    CUtlSymbolLarge GetRedoDescInternal(const char* context);

    void TraceUndo(bool on) { m_bTrace = on; }
    bool IsTracing() const { return m_bTrace; }
    // Newest record first.
    void GetUndoInfo(std::vector<UndoInfo_t>& list) const;
    int GetNestingDepth() const { return m_nNesting; }

    // Notification listeners and scopes.
    bool InstallNotificationListener(IDmNotify* listener);
    void RemoveNotificationListener(IDmNotify* listener);
    bool IsSuppressingNotify() const { return m_bSuppressNotify; }
    void SetSuppressingNotify(bool suppress) { m_bSuppressNotify = suppress; }
    void PushNotificationScope(const char* reason, int notifySource, int notifyFlags);
    void PopNotificationScope(bool abort = false);
    // The data model ors change bits in while a scope is open.
    void AddNotificationFlags(int flags) { m_nNotifyFlags |= flags; }
    int GetNotificationFlags() const { return m_nNotifyFlags; }

    // Between tests: everything released and back to the start state
    // (keeps the depth limit).
    void Reset();

private:
    void Trace(const char* format, ...) __attribute__((format(printf, 2, 3)));

    std::vector<IUndoElement*> m_UndoList;  // oldest first
    std::vector<IUndoElement*> m_RedoStack; // top last
    std::vector<IDmNotify*> m_Listeners;
    int m_nMaxUndoDepth = 4096;
    int m_nNesting = 0;
    int m_nNotifyNesting = 0;
    CUtlSymbolLarge m_UndoDesc;
    CUtlSymbolLarge m_RedoDesc;
    int m_nNotifySource = 0;
    int m_nNotifyFlags = 0;
    const char* m_pNotifyReason = nullptr;
    int m_nItemsAddedSinceStartOfStream = 0;
    bool m_bStreamStart = false;
    bool m_bTrace = false;
    bool m_bSuppressNotify = false;
    int m_nChainingId = 0;
    int m_nPreviousChainingId = 0;
};

extern CUndoManager* const g_pUndoManager;
