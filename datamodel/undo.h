// The undo seam: the base of undo records, and the scope guards that frame
// an undoable edit or switch recording off for the length of an operation.
// The data model hands every record to AddUndoElement; until an undo
// manager is installed nothing is recorded.
#pragma once

#include "foundation/utlsymbollarge.h"

// One reversible change. The undo manager owns a record once it is added
// and calls these; Release destroys it.
class IUndoElement {
public:
    virtual void Undo() = 0;
    virtual void Redo() = 0;
    virtual const char* UndoDescription() const = 0;
    virtual const char* RedoDescription() const = 0;
    virtual const char* Description() const = 0;
    virtual void Release() = 0;
    virtual bool IsGroupStart() const = 0;
    virtual void SetGroupStart(bool start) = 0;
    virtual ~IUndoElement() = default;
};

// Base of every record: its description (the class name, a static text) and
// the undo and redo descriptions of the group it was recorded in.
class CUndoElement : public IUndoElement {
public:
    explicit CUndoElement(const char* description);

    const char* UndoDescription() const override;
    const char* RedoDescription() const override;
    const char* Description() const override { return m_pDescription; }
    void Release() override { delete this; }
    bool IsGroupStart() const override { return m_bGroupStart; }
    void SetGroupStart(bool start) override { m_bGroupStart = start; }

    CUtlSymbolLarge UndoDescSymbol() const { return m_UndoDesc; }
    CUtlSymbolLarge RedoDescSymbol() const { return m_RedoDesc; }

private:
    const char* m_pDescription;
    CUtlSymbolLarge m_UndoDesc;
    CUtlSymbolLarge m_RedoDesc;
    bool m_bGroupStart = false;
};

// Receives change notifications inside a notification scope.
class IDmNotify {
public:
    virtual void NotifyDataChanged(const char* reason, int notifySource, int notifyFlags) = 0;

protected:
    ~IDmNotify() = default;
};

// Switches undo recording off until released (or destroyed), then restores
// the setting it found, so nested guards unwind in reverse order. It may
// also own an open notification scope and an installed listener, which its
// release closes and removes.
class CUndoSuspendGuard {
public:
    CUndoSuspendGuard();
    // Also opens a notification scope and installs the listener (when not null).
    CUndoSuspendGuard(int notifySource, int notifyFlags, const char* reason, IDmNotify* listener = nullptr);
    ~CUndoSuspendGuard() { Release(); }
    CUndoSuspendGuard(const CUndoSuspendGuard&) = delete;
    CUndoSuspendGuard& operator=(const CUndoSuspendGuard&) = delete;
    // Restores undo, closes the scope, removes the listener; a second call
    // does nothing.
    void Release();

private:
    IDmNotify* m_pNotify = nullptr;
    bool m_bOldUndoEnabled;
    bool m_bReleased = false;
    bool m_bNotificationScopeOpen = false;
};

// A scope around one data-model edit: pushes an undo description and, when
// asked, a notification scope and a listener.
class CUndoScopeGuard {
public:
    explicit CUndoScopeGuard(const char* undoDesc, const char* redoDesc = nullptr, int chainingId = 0);
    CUndoScopeGuard(int notifySource, int notifyFlags, const char* undoDesc, const char* redoDesc = nullptr,
                    IDmNotify* listener = nullptr);
    ~CUndoScopeGuard() { Release(); }
    CUndoScopeGuard(const CUndoScopeGuard&) = delete;
    CUndoScopeGuard& operator=(const CUndoScopeGuard&) = delete;
    // Finishes the undo group, closes the scope, removes the listener; a
    // second call does nothing. Only a group this guard's own start opened
    // is finished: built while undo was off, it leaves the nesting alone.
    void Release();

private:
    IDmNotify* m_pNotify = nullptr;
    bool m_bReleased = false;
    bool m_bNotificationScopeOpen = false;
    bool m_bUndoStarted = false;
};
using UndoScopeGuard = CUndoScopeGuard;
