// Fixed-size block pools. A pool hands out blocks of one size carved from
// larger "blobs"; freed blocks go onto a free list and are reused first.
// Every pool is listed process-wide (by name) so memory statistics can be
// printed; the data model makes one pool per element class ("CDmeX pool").
// Pools are not thread-safe; the process-wide list is.
#pragma once

#include <cstddef>
#include <new>
#include <utility>

class CUtlMemoryPool {
public:
    enum MemoryPoolGrowType_t {
        GROW_NONE = 0,  // one blob only: Alloc fails once it is used up
        GROW_FAST = 1,  // the n-th new blob (from 0) holds (n + 1) times the blocks
        GROW_SLOW = 2,  // every blob holds the same number of blocks
    };

    // blockSize is rounded up to a pointer and to the alignment (a power of
    // two, at least the pointer alignment). No memory is taken until the
    // first Alloc.
    CUtlMemoryPool(int blockSize, int blocksPerBlob, int growMode = GROW_FAST, const char* name = nullptr,
                   int alignment = 0);
    ~CUtlMemoryPool();
    CUtlMemoryPool(const CUtlMemoryPool&) = delete;
    CUtlMemoryPool& operator=(const CUtlMemoryPool&) = delete;

    // A block of the pool's size; null when the pool may not grow or the
    // memory runs out.
    void* Alloc();
    // As Alloc, but null when `size` exceeds the block size.
    void* Alloc(size_t size);
    void* AllocZero(size_t size);
    // Puts a block of this pool back on the free list (null is ignored).
    void Free(void* block);
    // Frees every blob; counts, free list and blob ring start over. Blocks
    // handed out before become invalid.
    void Clear();
    // Adds one blob and threads its blocks onto the free list; false when
    // the grow mode forbids it or memory runs out.
    bool AddBlob();

    int Count() const { return m_nBlocksAllocated; }
    int PeakCount() const { return m_nPeakAlloc; }
    int BlockSize() const { return m_nBlockSize; }
    int BlocksPerBlob() const { return m_nBlocksPerBlob; }
    int BlobCount() const { return m_nNumBlobs; }
    int GrowMode() const { return m_nGrowMode; }
    int Alignment() const { return m_nAlignment; }
    // Total blocks held in blobs (free and in use).
    int Capacity() const { return m_nCapacity; }
    const char* Name() const { return m_Name; }
    // Whether the pointer lies inside a block of one of this pool's blobs.
    bool IsOwned(const void* p) const;

    // Process-wide statistics: one line per live pool ("%s: %d blocks of %d
    // bytes, peak %d\n") through Msg.
    static void PrintAllStats();
    static int LivePoolCount();
    // Calls fn(pool) for every live pool in creation order.
    template <class Fn>
    static void ForEachPool(Fn&& fn);

private:
    struct Blob;
    static void RegisterPool(CUtlMemoryPool* pool);
    static void UnregisterPool(CUtlMemoryPool* pool);
    static void VisitPools(void (*fn)(CUtlMemoryPool*, void*), void* context);

    int m_nBlockSize;
    int m_nBlocksPerBlob;
    int m_nGrowMode;
    int m_nBlocksAllocated = 0;
    int m_nPeakAlloc = 0;
    int m_nAlignment;
    int m_nNumBlobs = 0;
    int m_nCapacity = 0;
    void* m_pHeadOfFreeList = nullptr;
    char m_Name[64];
    Blob* m_pBlobHead = nullptr;  // ring of blobs, newest first
};

template <class Fn>
void CUtlMemoryPool::ForEachPool(Fn&& fn) {
    VisitPools([](CUtlMemoryPool* pool, void* context) { (*static_cast<Fn*>(context))(pool); }, &fn);
}

// The per-class fixed-block pool of the element classes is the same pool.
using CFixedBlockPool = CUtlMemoryPool;
// One blob for the pool (see CUtlMemoryPool::AddBlob).
inline bool MemoryPool_AddBlob(CFixedBlockPool* pool) { return pool && pool->AddBlob(); }

// A typed pool that constructs on Alloc and destructs on Free.
template <class T>
class CClassMemoryPool : public CUtlMemoryPool {
public:
    explicit CClassMemoryPool(int blocksPerBlob, int growMode = GROW_FAST, const char* name = nullptr)
        : CUtlMemoryPool(int(sizeof(T)), blocksPerBlob, growMode, name, int(alignof(T))) {}

    // Null when the pool may not grow.
    template <class... Args>
    T* Alloc(Args&&... args) {
        void* p = CUtlMemoryPool::Alloc();
        return p ? new (p) T(std::forward<Args>(args)...) : nullptr;
    }
    void Free(T* p) {
        if (!p) return;
        p->~T();
        CUtlMemoryPool::Free(p);
    }
};
