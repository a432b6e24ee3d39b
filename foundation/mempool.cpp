/*
 * Hands out fixed-size blocks by popping a free list whose links are stored inside the free blocks
 * themselves. Alloc calls AddBlob only when that list is empty; AddBlob takes one malloc chunk,
 * puts the Blob header at its start and pushes the blocks behind it onto the list. Memory goes
 * back to the heap only in Clear, which the destructor also runs. Construction and destruction add
 * and remove the pool in a mutex-guarded list that VisitPools walks for the statistics.
 */
#include "foundation/mempool.h"

#include <algorithm>
#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <mutex>
#include <vector>

#include "foundation/strtools.h"
#include "platform/base/logging.h"

struct CUtlMemoryPool::Blob {
    Blob* m_pNext;
    unsigned char* m_pData;  // first block, aligned
    int m_nBlocks;
};

namespace {
// A function-local static is built on first use, so pools that are static objects themselves can
// register whatever the initialisation order across source files.
std::mutex& PoolListLock() {
    static std::mutex s_Lock;
    return s_Lock;
}
std::vector<CUtlMemoryPool*>& PoolList() {
    static std::vector<CUtlMemoryPool*> s_Pools;
    return s_Pools;
}
int RoundUp(int value, int multiple) { return (value + multiple - 1) / multiple * multiple; }
}  // namespace

CUtlMemoryPool::CUtlMemoryPool(int blockSize, int blocksPerBlob, int growMode, const char* name, int alignment)
    : m_nBlocksPerBlob(blocksPerBlob > 0 ? blocksPerBlob : 1),
      m_nGrowMode(growMode >= GROW_NONE && growMode <= GROW_SLOW ? growMode : GROW_FAST) {
    // Doubling keeps the value a power of two, which the mask in AddBlob needs: with 8-byte
    // pointers a request for 24 becomes 32.
    int align = int(alignof(void*));
    while (align < alignment) align <<= 1;
    m_nAlignment = align;
    // Every free block holds the free-list link.
    int size = std::max(blockSize, int(sizeof(void*)));
    m_nBlockSize = RoundUp(size, m_nAlignment);
    K_StrCopyBounded(m_Name, name ? name : "(unnamed pool)", sizeof(m_Name));
    RegisterPool(this);
}

CUtlMemoryPool::~CUtlMemoryPool() {
    Clear();
    UnregisterPool(this);
}

bool CUtlMemoryPool::AddBlob() {
    if (m_nGrowMode == GROW_NONE && m_nNumBlobs > 0) return false;
    long long blocks = m_nBlocksPerBlob;
    // With 32 blocks per blob the blobs hold 32, 64, then 96 blocks. The count stays 64-bit until
    // the limit check below has passed.
    if (m_nGrowMode == GROW_FAST) blocks *= (long long)m_nNumBlobs + 1;
    long long bytes = blocks * m_nBlockSize + m_nAlignment + (long long)sizeof(Blob);
    if (blocks > 0x7fffffff / 2 || bytes > 0x7fffffff) {
        Warning("CUtlMemoryPool '%s': blob of %lld blocks is too large\n", m_Name, blocks);
        return false;
    }
    unsigned char* raw = static_cast<unsigned char*>(std::malloc(size_t(bytes)));
    if (!raw) {
        Warning("CUtlMemoryPool '%s': out of memory\n", m_Name);
        return false;
    }
    Blob* blob = reinterpret_cast<Blob*>(raw);
    uintptr_t data = reinterpret_cast<uintptr_t>(raw + sizeof(Blob));
    // The chunk includes m_nAlignment spare bytes, so rounding the start up cannot push the last
    // block past its end.
    data = (data + uintptr_t(m_nAlignment) - 1) & ~uintptr_t(m_nAlignment - 1);
    blob->m_pData = reinterpret_cast<unsigned char*>(data);
    blob->m_nBlocks = int(blocks);
    blob->m_pNext = m_pBlobHead;
    m_pBlobHead = blob;
    ++m_nNumBlobs;
    m_nCapacity += int(blocks);
    // Thread the blocks so the lowest address is handed out first.
    for (int i = int(blocks) - 1; i >= 0; --i) {
        void* block = blob->m_pData + size_t(i) * size_t(m_nBlockSize);
        *static_cast<void**>(block) = m_pHeadOfFreeList;
        m_pHeadOfFreeList = block;
    }
    return true;
}

void* CUtlMemoryPool::Alloc() {
    if (!m_pHeadOfFreeList && !AddBlob()) return nullptr;
    void* block = m_pHeadOfFreeList;
    m_pHeadOfFreeList = *static_cast<void**>(block);
    ++m_nBlocksAllocated;
    m_nPeakAlloc = std::max(m_nPeakAlloc, m_nBlocksAllocated);
    return block;
}

void* CUtlMemoryPool::Alloc(size_t size) {
    // The limit is the rounded size: a pool made for 20-byte blocks at alignment 8 accepts 24.
    if (size > size_t(m_nBlockSize)) return nullptr;
    return Alloc();
}

void* CUtlMemoryPool::AllocZero(size_t size) {
    void* block = Alloc(size);
    // Clears the whole block, not just the requested size, including the old free-list link.
    if (block) std::memset(block, 0, size_t(m_nBlockSize));
    return block;
}

void CUtlMemoryPool::Free(void* block) {
    if (!block) return;
    *static_cast<void**>(block) = m_pHeadOfFreeList;
    // Last freed is first reused. The link has overwritten the start of the block, so it must come
    // from this pool and be in use until now.
    m_pHeadOfFreeList = block;
    --m_nBlocksAllocated;
}

bool CUtlMemoryPool::IsOwned(const void* p) const {
    const unsigned char* c = static_cast<const unsigned char*>(p);
    for (const Blob* blob = m_pBlobHead; blob; blob = blob->m_pNext) {
        const unsigned char* end = blob->m_pData + size_t(blob->m_nBlocks) * size_t(m_nBlockSize);
        // Only the start address of a block counts: with 24-byte blocks, offset 48 passes and 50
        // fails. Free blocks count as owned too.
        if (c >= blob->m_pData && c < end) return size_t(c - blob->m_pData) % size_t(m_nBlockSize) == 0;
    }
    return false;
}

void CUtlMemoryPool::Clear() {
    Blob* blob = m_pBlobHead;
    while (blob) {
        // The link lives in the memory about to be freed, so it is read first.
        Blob* next = blob->m_pNext;
        std::free(blob);
        blob = next;
    }
    m_pBlobHead = nullptr;
    m_pHeadOfFreeList = nullptr;
    // Growth starts over from here, and a GROW_NONE pool may take its one blob again.
    m_nNumBlobs = 0;
    m_nCapacity = 0;
    m_nBlocksAllocated = 0;
    m_nPeakAlloc = 0;
}

void CUtlMemoryPool::RegisterPool(CUtlMemoryPool* pool) {
    std::lock_guard<std::mutex> guard(PoolListLock());
    PoolList().push_back(pool);
}

void CUtlMemoryPool::UnregisterPool(CUtlMemoryPool* pool) {
    std::lock_guard<std::mutex> guard(PoolListLock());
    auto& list = PoolList();
    list.erase(std::remove(list.begin(), list.end(), pool), list.end());
}

void CUtlMemoryPool::VisitPools(void (*fn)(CUtlMemoryPool*, void*), void* context) {
    std::vector<CUtlMemoryPool*> copy;
    {
        std::lock_guard<std::mutex> guard(PoolListLock());
        copy = PoolList();
    }
    // Runs with the lock released, so fn may itself register a pool or call LivePoolCount without
    // deadlock. The copied pools must stay alive until the walk ends.
    for (CUtlMemoryPool* pool : copy) fn(pool, context);
}

int CUtlMemoryPool::LivePoolCount() {
    std::lock_guard<std::mutex> guard(PoolListLock());
    return int(PoolList().size());
}

void CUtlMemoryPool::PrintAllStats() {
    ForEachPool([](CUtlMemoryPool* pool) {
        Msg("%s: %d blocks of %d bytes, peak %d\n", pool->Name(), pool->Count(), pool->BlockSize(),
            pool->PeakCount());
    });
}
