// CUtlMemory<T>: the raw, growable element storage under CUtlVector and the
// index-addressed containers. It owns uninitialised slots only; the container
// above it decides which slots hold live objects and constructs / destroys
// them, so that non-trivial element types (std::string ...) are moved, never
// memcpy'd, when the storage grows.
#pragma once

#include <cstddef>
#include <cstdlib>
#include <cstring>
#include <new>
#include <type_traits>
#include <utility>

#include "platform/base/logging.h"

// The shared growth rule of every growable array: by the grow size when one
// is set, otherwise to at least double, and never fewer than 4 elements.
// Returns the new allocation count (>= the old count + 1); 0 when the count
// would no longer fit an int.
int CUtlMemory_ComputeGrownCount(int growSize, int allocationCount);

template <class T>
class CUtlMemory {
public:
    // growSize 0 means "double"; initialCount slots are allocated at once.
    explicit CUtlMemory(int growSize = 0, int initialCount = 0) : m_nGrowSize(growSize < 0 ? 0 : growSize) {
        if (initialCount > 0) Reallocate(initialCount, 0);
    }
    ~CUtlMemory() { FreeStorage(); }

    CUtlMemory(const CUtlMemory&) = delete;
    CUtlMemory& operator=(const CUtlMemory&) = delete;
    CUtlMemory(CUtlMemory&& other) noexcept { Swap(other); }
    CUtlMemory& operator=(CUtlMemory&& other) noexcept {
        if (this != &other) {
            FreeStorage();
            Swap(other);
        }
        return *this;
    }

    T* Base() { return m_pMemory; }
    const T* Base() const { return m_pMemory; }
    T& operator[](int i) { return m_pMemory[i]; }
    const T& operator[](int i) const { return m_pMemory[i]; }
    int NumAllocated() const { return m_nAllocationCount; }
    int GrowSize() const { return m_nGrowSize; }
    void SetGrowSize(int growSize) { m_nGrowSize = growSize < 0 ? 0 : growSize; }
    bool IsIdxValid(int i) const { return i >= 0 && i < m_nAllocationCount; }

    // Makes room for at least `count` slots. The first `liveCount` slots hold
    // constructed objects: they are moved into the new storage. Growing past
    // what an int can index is fatal (Error), as running out of memory is.
    void EnsureCapacity(int count, int liveCount) {
        if (count <= m_nAllocationCount) return;
        int newCount = m_nAllocationCount;
        while (newCount < count) {
            newCount = CUtlMemory_ComputeGrownCount(m_nGrowSize, newCount);
            if (newCount <= 0) Error("CUtlMemory overflow!\n");
        }
        Reallocate(newCount, liveCount);
    }
    // Grows by at least `num` slots beyond the current allocation.
    void Grow(int num, int liveCount) {
        if (num <= 0) return;
        if (m_nAllocationCount > kMaxCount - num) Error("CUtlMemory overflow!\n");
        EnsureCapacity(m_nAllocationCount + num, liveCount);
    }
    // Frees the storage; the caller has destroyed every live object first.
    void Purge() { FreeStorage(); }

    void Swap(CUtlMemory& other) noexcept {
        std::swap(m_pMemory, other.m_pMemory);
        std::swap(m_nAllocationCount, other.m_nAllocationCount);
        std::swap(m_nGrowSize, other.m_nGrowSize);
    }

    // Largest slot count whose byte size still fits an int.
    static constexpr int kMaxCount = int(size_t(0x7fffffff) / sizeof(T));

private:
    void Reallocate(int newCount, int liveCount) {
        if (newCount > kMaxCount) Error("CUtlMemory overflow!\n");
        T* fresh = static_cast<T*>(std::malloc(size_t(newCount) * sizeof(T)));
        if (!fresh) Error("CUtlMemory: out of memory allocating %d elements\n", newCount);
        if (m_pMemory) {
            if constexpr (std::is_trivially_copyable_v<T>) {
                if (liveCount > 0) std::memcpy(static_cast<void*>(fresh), m_pMemory, size_t(liveCount) * sizeof(T));
            } else {
                for (int i = 0; i < liveCount; ++i) {
                    new (&fresh[i]) T(std::move(m_pMemory[i]));
                    m_pMemory[i].~T();
                }
            }
            std::free(m_pMemory);
        }
        m_pMemory = fresh;
        m_nAllocationCount = newCount;
    }
    void FreeStorage() {
        std::free(m_pMemory);
        m_pMemory = nullptr;
        m_nAllocationCount = 0;
    }

    T* m_pMemory = nullptr;
    int m_nAllocationCount = 0;
    int m_nGrowSize = 0;
};
