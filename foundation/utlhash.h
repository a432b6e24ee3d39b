// CUtlHash<T, HashFn, EqualFn>: a chained hash table (65536 buckets by
// default) with caller-supplied hash and equality callbacks, for finding
// equal records quickly (the mesh optimiser's vertex welding). Elements are
// stored in insertion order and handles are their insertion indices, so a
// walk from 0 to Count() - 1 is deterministic. There is no single-element
// removal; RemoveAll empties the table.
#pragma once

#include <cstdint>

#include "foundation/utlvector.h"

using UtlHashHandle_t = int;

template <class T, class HashFn = unsigned int (*)(const T&), class EqualFn = bool (*)(const T&, const T&)>
class CUtlHash {
public:
    // bucketCount is rounded up to a power of two.
    CUtlHash(HashFn hash, EqualFn equal, int bucketCount = 65536) : m_Hash(hash), m_Equal(equal) {
        int n = 1;
        while (n < bucketCount && n < (1 << 30)) n <<= 1;
        m_nMask = unsigned(n - 1);
        m_BucketHeads.SetCount(n);
        for (int i = 0; i < n; ++i) m_BucketHeads[i] = -1;
    }

    static UtlHashHandle_t InvalidHandle() { return -1; }
    int Count() const { return m_Entries.Count(); }
    int BucketCount() const { return m_BucketHeads.Count(); }
    bool IsValidHandle(UtlHashHandle_t h) const { return m_Entries.IsValidIndex(h); }
    T& Element(UtlHashHandle_t h) { return m_Entries[h].m_Element; }
    const T& Element(UtlHashHandle_t h) const { return m_Entries[h].m_Element; }
    T& operator[](UtlHashHandle_t h) { return Element(h); }
    const T& operator[](UtlHashHandle_t h) const { return Element(h); }

    // Insertion order walk.
    UtlHashHandle_t GetFirstHandle() const { return Count() > 0 ? 0 : InvalidHandle(); }
    UtlHashHandle_t GetNextHandle(UtlHashHandle_t h) const { return h + 1 < Count() ? h + 1 : InvalidHandle(); }

    // The earliest inserted element equal to `key`, or the invalid handle.
    UtlHashHandle_t Find(const T& key) const {
        unsigned bucket = unsigned(m_Hash(key)) & m_nMask;
        UtlHashHandle_t found = InvalidHandle();
        // Chains are pushed at the front, so the last match is the oldest.
        for (int i = m_BucketHeads[int(bucket)]; i >= 0; i = m_Entries[i].m_Next)
            if (m_Equal(m_Entries[i].m_Element, key)) found = i;
        return found;
    }
    // The existing equal element when there is one (nothing inserted, and
    // *inserted false), else a new copy of `element`.
    UtlHashHandle_t Insert(const T& element, bool* inserted = nullptr) {
        UtlHashHandle_t existing = Find(element);
        if (existing != InvalidHandle()) {
            if (inserted) *inserted = false;
            return existing;
        }
        if (inserted) *inserted = true;
        return InsertNew(element);
    }
    // Adds a copy even when an equal element exists (Find keeps returning
    // the oldest).
    UtlHashHandle_t InsertNew(const T& element) {
        unsigned bucket = unsigned(m_Hash(element)) & m_nMask;
        int i = m_Entries.AddToTail(Entry{element, m_BucketHeads[int(bucket)]});
        m_BucketHeads[int(bucket)] = i;
        return i;
    }
    void RemoveAll() {
        m_Entries.RemoveAll();
        for (int i = 0; i < m_BucketHeads.Count(); ++i) m_BucketHeads[i] = -1;
    }
    void Purge() {
        m_Entries.Purge();
        for (int i = 0; i < m_BucketHeads.Count(); ++i) m_BucketHeads[i] = -1;
    }
    void EnsureCapacity(int count) { m_Entries.EnsureCapacity(count); }

private:
    struct Entry {
        T m_Element;
        int m_Next;
    };
    HashFn m_Hash;
    EqualFn m_Equal;
    unsigned m_nMask = 0;
    CUtlVector<int> m_BucketHeads;
    CUtlVector<Entry> m_Entries;
};
