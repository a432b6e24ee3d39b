// CUtlVector<T>: the growable array used everywhere. Elements are contiguous,
// indices are ints, growth follows CUtlMemory_ComputeGrownCount (or the grow
// size when one is set). Elements may be any movable type: they are
// constructed and destroyed in place. An index out of range is a caller error
// (asserted, not checked in release builds).
#pragma once

#include <algorithm>
#include <cstring>
#include <initializer_list>
#include <type_traits>
#include <utility>

#include "foundation/utlmemory.h"
#include "platform/base/plat.h"

template <class T>
class CUtlVector {
public:
    using ElemType_t = T;
    using iterator = T*;
    using const_iterator = const T*;

    explicit CUtlVector(int growSize = 0, int initialCapacity = 0) : m_Memory(growSize, initialCapacity) {}
    CUtlVector(std::initializer_list<T> values) {
        EnsureCapacity(int(values.size()));
        for (const T& v : values) AddToTail(v);
    }
    ~CUtlVector() { Purge(); }

    CUtlVector(const CUtlVector& other) : m_Memory(other.m_Memory.GrowSize()) { CopyArray(other.Base(), other.Count()); }
    CUtlVector& operator=(const CUtlVector& other) {
        if (this != &other) CopyArray(other.Base(), other.Count());
        return *this;
    }
    CUtlVector(CUtlVector&& other) noexcept { Swap(other); }
    CUtlVector& operator=(CUtlVector&& other) noexcept {
        if (this != &other) {
            Purge();
            Swap(other);
        }
        return *this;
    }

    // Access ---------------------------------------------------------------
    T& operator[](int i) { TQ_ASSERT(IsValidIndex(i)); return m_Memory[i]; }
    const T& operator[](int i) const { TQ_ASSERT(IsValidIndex(i)); return m_Memory[i]; }
    T& Element(int i) { return (*this)[i]; }
    const T& Element(int i) const { return (*this)[i]; }
    T& Head() { return (*this)[0]; }
    const T& Head() const { return (*this)[0]; }
    T& Tail() { return (*this)[m_Size - 1]; }
    const T& Tail() const { return (*this)[m_Size - 1]; }
    T* Base() { return m_Memory.Base(); }
    const T* Base() const { return m_Memory.Base(); }
    T* begin() { return Base(); }
    T* end() { return Base() + m_Size; }
    const T* begin() const { return Base(); }
    const T* end() const { return Base() + m_Size; }

    int Count() const { return m_Size; }
    int Size() const { return m_Size; }
    bool IsEmpty() const { return m_Size == 0; }
    int NumAllocated() const { return m_Memory.NumAllocated(); }
    bool IsValidIndex(int i) const { return i >= 0 && i < m_Size; }
    static int InvalidIndex() { return -1; }
    void SetGrowSize(int growSize) { m_Memory.SetGrowSize(growSize); }

    // Adding ---------------------------------------------------------------
    // Each returns the index of the (first) new element.
    int AddToHead() { return InsertBefore(0); }
    int AddToTail() { return InsertBefore(m_Size); }
    int AddToHead(const T& src) { return InsertBefore(0, src); }
    int AddToTail(const T& src) { return InsertBefore(m_Size, src); }
    int AddToTail(T&& src) { return InsertBefore(m_Size, std::move(src)); }
    int InsertAfter(int elem) { return InsertBefore(elem + 1); }
    int InsertAfter(int elem, const T& src) { return InsertBefore(elem + 1, src); }

    // A value-initialised element (zero for plain types) before index `elem`.
    int InsertBefore(int elem) {
        OpenGap(elem, 1);
        new (&m_Memory[elem]) T();
        return elem;
    }
    // `src` may refer to an element of this vector.
    int InsertBefore(int elem, const T& src) {
        if (IsInside(&src)) {
            T copy(src);
            return InsertBefore(elem, std::move(copy));
        }
        OpenGap(elem, 1);
        new (&m_Memory[elem]) T(src);
        return elem;
    }
    int InsertBefore(int elem, T&& src) {
        if (IsInside(&src)) {
            T moved(std::move(src));
            OpenGap(elem, 1);
            new (&m_Memory[elem]) T(std::move(moved));
            return elem;
        }
        OpenGap(elem, 1);
        new (&m_Memory[elem]) T(std::move(src));
        return elem;
    }
    template <class... Args>
    int EmplaceBack(Args&&... args) {
        OpenGap(m_Size, 1);
        new (&m_Memory[m_Size - 1]) T(std::forward<Args>(args)...);
        return m_Size - 1;
    }

    // `num` elements before `elem`, copied from `src` when given, else
    // value-initialised (so a type's default, such as an invalid time).
    // `src` must not point into this vector. Returns `elem`.
    int InsertMultipleBefore(int elem, int num, const T* src = nullptr) {
        if (num <= 0) return elem;
        OpenGap(elem, num);
        for (int i = 0; i < num; ++i) {
            if (src)
                new (&m_Memory[elem + i]) T(src[i]);
            else
                new (&m_Memory[elem + i]) T();
        }
        return elem;
    }
    int InsertMultipleAfter(int elem, int num, const T* src = nullptr) { return InsertMultipleBefore(elem + 1, num, src); }
    int AddMultipleToTail(int num, const T* src = nullptr) { return InsertMultipleBefore(m_Size, num, src); }
    int AddMultipleToHead(int num, const T* src = nullptr) { return InsertMultipleBefore(0, num, src); }
    // Appends every element of another vector (which may be this one).
    void AddVectorToTail(const CUtlVector& src) {
        if (&src == this) {
            CUtlVector copy(src);
            AddVectorToTail(copy);
            return;
        }
        AddMultipleToTail(src.Count(), src.Base());
    }

    // Replaces the contents with a copy of `count` elements.
    void CopyArray(const T* src, int count) {
        if (count > 0 && IsInside(src)) {
            CUtlVector copy;
            copy.CopyArray(src, count);
            Swap(copy);
            return;
        }
        RemoveAll();
        AddMultipleToTail(count, src);
    }

    // Grows or shrinks to `count` elements (new ones value-initialised).
    void SetCount(int count) {
        if (count < 0) count = 0;
        if (count < m_Size)
            RemoveMultipleFromTail(m_Size - count);
        else if (count > m_Size)
            AddMultipleToTail(count - m_Size);
    }
    void SetSize(int count) { SetCount(count); }
    void EnsureCount(int count) {
        if (count > m_Size) SetCount(count);
    }
    void EnsureCapacity(int count) { m_Memory.EnsureCapacity(count, m_Size); }

    // Removing -------------------------------------------------------------
    // Ordered: later elements shift down by one.
    void Remove(int elem) { RemoveMultiple(elem, 1); }
    // Unordered: the last element moves into the hole.
    void FastRemove(int elem) {
        TQ_ASSERT(IsValidIndex(elem));
        if (elem != m_Size - 1) m_Memory[elem] = std::move(m_Memory[m_Size - 1]);
        m_Memory[m_Size - 1].~T();
        --m_Size;
    }
    void RemoveMultiple(int elem, int num) {
        TQ_ASSERT(elem >= 0 && num >= 0 && elem + num <= m_Size);
        if (num <= 0) return;
        for (int i = elem; i + num < m_Size; ++i) m_Memory[i] = std::move(m_Memory[i + num]);
        for (int i = m_Size - num; i < m_Size; ++i) m_Memory[i].~T();
        m_Size -= num;
    }
    void RemoveMultipleFromHead(int num) { RemoveMultiple(0, num); }
    void RemoveMultipleFromTail(int num) { RemoveMultiple(m_Size - num, num); }
    bool FindAndRemove(const T& src) {
        int i = Find(src);
        if (i < 0) return false;
        Remove(i);
        return true;
    }
    bool FindAndFastRemove(const T& src) {
        int i = Find(src);
        if (i < 0) return false;
        FastRemove(i);
        return true;
    }
    // Destroys every element and keeps the memory.
    void RemoveAll() {
        for (int i = m_Size; --i >= 0;) m_Memory[i].~T();
        m_Size = 0;
    }
    // Destroys every element and frees the memory.
    void Purge() {
        RemoveAll();
        m_Memory.Purge();
    }

    // Searching ------------------------------------------------------------
    // Index of the first element equal to `src`, or -1.
    int Find(const T& src) const {
        for (int i = 0; i < m_Size; ++i)
            if (m_Memory[i] == src) return i;
        return -1;
    }
    bool HasElement(const T& src) const { return Find(src) >= 0; }

    // Stable sort with a strict-weak-order less function (keeps equal
    // elements in their order, so output stays deterministic).
    template <class Less>
    void Sort(Less less) {
        std::stable_sort(begin(), end(), less);
    }

    void Swap(CUtlVector& other) noexcept {
        m_Memory.Swap(other.m_Memory);
        std::swap(m_Size, other.m_Size);
    }

private:
    bool IsInside(const T* p) const { return p >= Base() && p < Base() + m_Size; }
    // Makes `num` uninitialised slots at `elem`, moving later elements up.
    void OpenGap(int elem, int num) {
        TQ_ASSERT(elem >= 0 && elem <= m_Size);
        if (m_Size > CUtlMemory<T>::kMaxCount - num) Error("CUtlVector overflow!\n");
        m_Memory.EnsureCapacity(m_Size + num, m_Size);
        T* base = Base();
        if constexpr (std::is_trivially_copyable_v<T>) {
            if (m_Size > elem)
                std::memmove(static_cast<void*>(base + elem + num), base + elem, size_t(m_Size - elem) * sizeof(T));
        } else {
            for (int i = m_Size - 1; i >= elem; --i) {
                new (&base[i + num]) T(std::move(base[i]));
                base[i].~T();
            }
        }
        m_Size += num;
    }

    CUtlMemory<T> m_Memory;
    int m_Size = 0;
};
