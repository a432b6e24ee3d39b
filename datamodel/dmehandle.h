// Handle members that hold a reference on the element they name. A
// CDmeHandle<T> holds a kind-0 reference and accepts only elements of class
// T; a CDmStrongHandle holds a strong reference that keeps its element alive
// through the purge of unreferenced elements.
#pragma once

#include <vector>

#include "datamodel/datamodel.h"

template <class T = CDmElement, int Kind = DMREF_HANDLE>
class CDmeHandle {
public:
    CDmeHandle() = default;
    explicit CDmeHandle(DmElementHandle_t handle) { Set(handle); }
    explicit CDmeHandle(T* element) { Set(element); }
    CDmeHandle(const CDmeHandle& other) { Set(other.m_hElement); }
    CDmeHandle& operator=(const CDmeHandle& other) {
        if (this != &other) Set(other.m_hElement);
        return *this;
    }
    ~CDmeHandle() { Set(DMELEMENT_HANDLE_INVALID); }

    // Keeps the handle only when it names an element of class T.
    void Set(DmElementHandle_t handle) {
        if (handle == m_hElement) return;
        if (handle != DMELEMENT_HANDLE_INVALID && !GetElement<T>(handle)) handle = DMELEMENT_HANDLE_INVALID;
        if (m_hElement != DMELEMENT_HANDLE_INVALID) g_pDataModel->ReleaseElementRef(m_hElement, Kind);
        m_hElement = handle;
        if (m_hElement != DMELEMENT_HANDLE_INVALID) g_pDataModel->AddElementRef(m_hElement, Kind);
    }
    void Set(T* element) { Set(element ? element->GetHandle() : DMELEMENT_HANDLE_INVALID); }
    void Reset() { Set(DMELEMENT_HANDLE_INVALID); }

    DmElementHandle_t GetHandle() const { return m_hElement; }
    T* Get() const { return GetElement<T>(m_hElement); }
    T* operator->() const { return Get(); }
    explicit operator bool() const { return Get() != nullptr; }
    bool operator==(const CDmeHandle& o) const { return m_hElement == o.m_hElement; }

private:
    DmElementHandle_t m_hElement = DMELEMENT_HANDLE_INVALID;
};

using CDmStrongHandle = CDmeHandle<CDmElement, DMREF_STRONG>;

// A vector of strong handles; Purge releases them last first.
class CDmStrongHandleVector {
public:
    ~CDmStrongHandleVector() { Purge(); }
    void AddToTail(DmElementHandle_t handle) {
        if (!g_pDataModel->GetElement(handle)) return;
        g_pDataModel->AddElementRef(handle, DMREF_STRONG);
        m_Handles.push_back(handle);
    }
    int Count() const { return int(m_Handles.size()); }
    DmElementHandle_t operator[](int i) const { return m_Handles[size_t(i)]; }
    void Purge() {
        for (size_t i = m_Handles.size(); i-- > 0;) g_pDataModel->ReleaseElementRef(m_Handles[i], DMREF_STRONG);
        m_Handles.clear();
        m_Handles.shrink_to_fit();
    }

private:
    std::vector<DmElementHandle_t> m_Handles;
};
