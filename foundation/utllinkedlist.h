// CUtlLinkedList<T, I>: a doubly linked list whose nodes live in one
// index-addressed array with a free list, so indices stay stable. I is the
// index type: unsigned short (0xFFFF means none, at most 65535 nodes) or
// int (-1 means none). A node that is allocated but not linked points to
// itself both ways. When no index is left the list warns
// "CUtlLinkedList overflow! (exhausted memory allocator)\n" and returns the
// invalid index (the caller decides whether that is fatal).
#pragma once

#include <cstdlib>
#include <limits>
#include <new>
#include <type_traits>
#include <utility>

#include "foundation/utlmemory.h"
#include "platform/base/logging.h"
#include "platform/base/plat.h"

template <class T, class I = unsigned short>
class CUtlLinkedList {
    static_assert(std::is_integral_v<I>, "list indices are integers");

public:
    using ElemType_t = T;
    using IndexType_t = I;

    explicit CUtlLinkedList(int growSize = 0, int initialSize = 0) {
        (void)growSize;
        if (initialSize > 0) Reserve(initialSize);
    }
    ~CUtlLinkedList() { Purge(); }
    CUtlLinkedList(const CUtlLinkedList& other) { *this = other; }
    CUtlLinkedList& operator=(const CUtlLinkedList& other) {
        if (this == &other) return *this;
        RemoveAll();
        for (I i = other.Head(); i != InvalidIndex(); i = other.Next(i)) AddToTail(other.Element(i));
        return *this;
    }

    static I InvalidIndex() { return I(-1); }
    static constexpr int MaxNodeCount() { return int(std::numeric_limits<I>::max()); }

    // Access ---------------------------------------------------------------
    T& Element(I i) { TQ_ASSERT(IsValidIndex(i)); return NodeAt(i).Elem(); }
    const T& Element(I i) const { TQ_ASSERT(IsValidIndex(i)); return NodeAt(i).Elem(); }
    T& operator[](I i) { return Element(i); }
    const T& operator[](I i) const { return Element(i); }
    int Count() const { return m_ElementCount; }
    // One past the highest index ever handed out (for walks by index).
    int MaxElementIndex() const { return m_LastAlloc + 1; }
    bool IsValidIndex(I i) const {
        int n = int(i);
        return i != InvalidIndex() && n >= 0 && n <= m_LastAlloc && NodeAt(i).m_bUsed;
    }
    // Whether an allocated node is linked into the list.
    bool IsInList(I i) const {
        // Linked nodes have a neighbour or the invalid index on each side.
        return IsValidIndex(i) && NodeAt(i).m_Previous != i;
    }

    I Head() const { return m_Head; }
    I Tail() const { return m_Tail; }
    I Next(I i) const { return NodeAt(i).m_Next == i ? InvalidIndex() : NodeAt(i).m_Next; }
    I Previous(I i) const { return NodeAt(i).m_Previous == i ? InvalidIndex() : NodeAt(i).m_Previous; }

    // Adding (each returns the new node, or the invalid index on overflow) -
    I AddToHead(const T& src) { return InsertAfter(InvalidIndex(), src); }
    I AddToTail(const T& src) { return InsertBefore(InvalidIndex(), src); }
    I AddToHead() { return InsertAfter(InvalidIndex()); }
    I AddToTail() { return InsertBefore(InvalidIndex()); }
    // Before `before`; the invalid index means at the tail.
    I InsertBefore(I before, const T& src) {
        I i = AllocConstructed(src);
        if (i != InvalidIndex()) LinkBefore(before, i);
        return i;
    }
    I InsertBefore(I before) {
        I i = AllocConstructed();
        if (i != InvalidIndex()) LinkBefore(before, i);
        return i;
    }
    // After `after`; the invalid index means at the head.
    I InsertAfter(I after, const T& src) {
        I i = AllocConstructed(src);
        if (i != InvalidIndex()) LinkAfter(after, i);
        return i;
    }
    I InsertAfter(I after) {
        I i = AllocConstructed();
        if (i != InvalidIndex()) LinkAfter(after, i);
        return i;
    }

    // Node management ------------------------------------------------------
    // An unlinked node with a value-initialised element.
    I Alloc() { return AllocConstructed(); }
    // Unlinks (when linked) and frees the node.
    void Free(I i) {
        if (!IsValidIndex(i)) return;
        Unlink(i);
        FreeNode(i);
    }
    void LinkBefore(I before, I elem) {
        TQ_ASSERT(IsValidIndex(elem));
        Unlink(elem);
        Node& node = NodeAt(elem);
        node.m_Next = before;
        if (before == InvalidIndex()) {
            node.m_Previous = m_Tail;
            m_Tail = elem;
        } else {
            node.m_Previous = NodeAt(before).m_Previous;
            NodeAt(before).m_Previous = elem;
        }
        if (node.m_Previous == InvalidIndex())
            m_Head = elem;
        else
            NodeAt(node.m_Previous).m_Next = elem;
        ++m_ElementCount;
    }
    void LinkAfter(I after, I elem) {
        TQ_ASSERT(IsValidIndex(elem));
        Unlink(elem);
        Node& node = NodeAt(elem);
        node.m_Previous = after;
        if (after == InvalidIndex()) {
            node.m_Next = m_Head;
            m_Head = elem;
        } else {
            node.m_Next = NodeAt(after).m_Next;
            NodeAt(after).m_Next = elem;
        }
        if (node.m_Next == InvalidIndex())
            m_Tail = elem;
        else
            NodeAt(node.m_Next).m_Previous = elem;
        ++m_ElementCount;
    }
    void LinkToHead(I elem) { LinkAfter(InvalidIndex(), elem); }
    void LinkToTail(I elem) { LinkBefore(InvalidIndex(), elem); }
    // Takes the node out of the list; it then points to itself.
    void Unlink(I elem) {
        if (!IsInList(elem)) return;
        Node& node = NodeAt(elem);
        I prev = Previous(elem);
        I next = Next(elem);
        if (prev == InvalidIndex())
            m_Head = next;
        else
            NodeAt(prev).m_Next = next;
        if (next == InvalidIndex())
            m_Tail = prev;
        else
            NodeAt(next).m_Previous = prev;
        node.m_Previous = node.m_Next = elem;
        --m_ElementCount;
    }

    // Removing -------------------------------------------------------------
    void Remove(I elem) { Free(elem); }
    bool FindAndRemove(const T& src) {
        I i = Find(src);
        if (i == InvalidIndex()) return false;
        Remove(i);
        return true;
    }
    // Every node freed; the memory is kept.
    void RemoveAll() {
        for (int n = 0; n <= m_LastAlloc; ++n)
            if (m_pNodes[n].m_bUsed) m_pNodes[n].Elem().~T();
        m_LastAlloc = -1;
        m_FirstFree = InvalidIndex();
        m_Head = m_Tail = InvalidIndex();
        m_ElementCount = 0;
        m_AllocatedCount = 0;
    }
    void Purge() {
        RemoveAll();
        std::free(m_pNodes);
        m_pNodes = nullptr;
        m_nAllocated = 0;
    }

    // The first node (from the head) whose element equals src, or none.
    I Find(const T& src) const {
        for (I i = Head(); i != InvalidIndex(); i = Next(i))
            if (Element(i) == src) return i;
        return InvalidIndex();
    }

    void Reserve(int count) {
        if (count > MaxNodeCount()) count = MaxNodeCount();
        if (count > m_nAllocated) Reallocate(count);
    }

private:
    struct Node {
        I m_Previous;
        I m_Next;
        bool m_bUsed;
        alignas(T) unsigned char m_Storage[sizeof(T)];
        T& Elem() { return *std::launder(reinterpret_cast<T*>(m_Storage)); }
        const T& Elem() const { return *std::launder(reinterpret_cast<const T*>(m_Storage)); }
    };

    Node& NodeAt(I i) { return m_pNodes[int(i)]; }
    const Node& NodeAt(I i) const { return m_pNodes[int(i)]; }

    void Reallocate(int count) {
        Node* fresh = static_cast<Node*>(std::malloc(size_t(count) * sizeof(Node)));
        if (!fresh) return;
        for (int n = 0; n <= m_LastAlloc; ++n) {
            Node& from = m_pNodes[n];
            Node& to = fresh[n];
            to.m_Previous = from.m_Previous;
            to.m_Next = from.m_Next;
            to.m_bUsed = from.m_bUsed;
            if (from.m_bUsed) {
                new (to.m_Storage) T(std::move(from.Elem()));
                from.Elem().~T();
            }
        }
        std::free(m_pNodes);
        m_pNodes = fresh;
        m_nAllocated = count;
    }

    template <class... Args>
    I AllocConstructed(Args&&... args) {
        I i;
        if (m_FirstFree != InvalidIndex()) {
            i = m_FirstFree;
            m_FirstFree = NodeAt(i).m_Next;
        } else {
            if (m_LastAlloc + 1 >= MaxNodeCount()) {
                Warning("CUtlLinkedList overflow! (exhausted memory allocator)\n");
                return InvalidIndex();
            }
            if (m_LastAlloc + 1 >= m_nAllocated) {
                int grown = CUtlMemory_ComputeGrownCount(0, m_nAllocated);
                if (grown <= 0 || grown > MaxNodeCount()) grown = MaxNodeCount();
                Reallocate(grown);
                if (m_LastAlloc + 1 >= m_nAllocated) {
                    Warning("CUtlLinkedList overflow! (exhausted memory allocator)\n");
                    return InvalidIndex();
                }
            }
            i = I(++m_LastAlloc);
        }
        Node& node = NodeAt(i);
        new (node.m_Storage) T(std::forward<Args>(args)...);
        node.m_bUsed = true;
        node.m_Previous = node.m_Next = i;
        ++m_AllocatedCount;
        return i;
    }
    void FreeNode(I i) {
        Node& node = NodeAt(i);
        node.Elem().~T();
        node.m_bUsed = false;
        node.m_Previous = i;
        node.m_Next = m_FirstFree;
        m_FirstFree = i;
        --m_AllocatedCount;
    }

    Node* m_pNodes = nullptr;
    int m_nAllocated = 0;
    int m_LastAlloc = -1;
    I m_FirstFree = InvalidIndex();
    I m_Head = InvalidIndex();
    I m_Tail = InvalidIndex();
    int m_ElementCount = 0;
    int m_AllocatedCount = 0;
};
