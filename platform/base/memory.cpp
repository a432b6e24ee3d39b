// The program's allocator: the C library's, but for large blocks, which
// are mapped from the system on their own, on huge-page boundaries, and
// advised to use huge pages. A compile fills its big vertex, face and strip
// lists once; in 4 KiB pages every first touch is a fault, which cost about
// a fifth of a large compile's time. A freed large block goes straight back
// to the system. Left out under the address sanitizer, which brings its own.
#include "platform/base/memory.h"

#include <cstdlib>  // defines __GLIBC__

#if defined(__has_feature)
#if __has_feature(address_sanitizer)
#define TQ_OWN_ALLOCATOR 0
#endif
#endif
#if !defined(TQ_OWN_ALLOCATOR) && defined(__SANITIZE_ADDRESS__)
#define TQ_OWN_ALLOCATOR 0
#endif
#if !defined(TQ_OWN_ALLOCATOR) && defined(__linux__) && defined(__GLIBC__)
#define TQ_OWN_ALLOCATOR 1
#endif

#if TQ_OWN_ALLOCATOR
#include <cstdint>
#include <malloc.h>
#include <mutex>
#include <new>
#include <sys/mman.h>

namespace {

constexpr std::size_t kLargeBlock = std::size_t(2) << 20;
constexpr std::uintptr_t kHugePage = std::uintptr_t(2) << 20;

// The large blocks alive (each starts on a huge page, which a block of the
// C library almost never does, so freeing asks only those to look
// themselves up). Mapping and unmapping cost far more than a walk of this.
constexpr std::size_t kMostBlocks = 2048;
struct LargeBlock {
    std::uintptr_t address;
    std::size_t length;
};
LargeBlock s_blocks[kMostBlocks];
std::size_t s_liveBlocks = 0;
std::mutex s_blocksLock;

bool Remember(std::uintptr_t address, std::size_t length) {
    std::lock_guard<std::mutex> hold(s_blocksLock);
    if (s_liveBlocks == kMostBlocks) return false;
    s_blocks[s_liveBlocks++] = {address, length};
    return true;
}

// The length of a large block (and forgets it), or 0 for any other block.
std::size_t Forget(std::uintptr_t address) {
    std::lock_guard<std::mutex> hold(s_blocksLock);
    for (std::size_t i = 0; i < s_liveBlocks; ++i)
        if (s_blocks[i].address == address) {
            const std::size_t length = s_blocks[i].length;
            s_blocks[i] = s_blocks[--s_liveBlocks];
            return length;
        }
    return 0;
}

// A mapping of whole huge pages starting on one, advised to use them.
void* MapLarge(std::size_t size) {
    const std::size_t length = (size + kHugePage - 1) & ~(kHugePage - 1);
    void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const std::uintptr_t begin = std::uintptr_t(raw), aligned = (begin + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > begin) munmap(raw, aligned - begin);
    const std::uintptr_t tail = aligned + length, end = begin + length + kHugePage;
    if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    if (!Remember(aligned, length)) {
        munmap(reinterpret_cast<void*>(aligned), length);
        return nullptr;
    }
    return reinterpret_cast<void*>(aligned);
}

void* Allocate(std::size_t size) {
    for (;;) {
        void* block = size >= kLargeBlock ? MapLarge(size) : nullptr;
        if (!block) block = std::malloc(size != 0 ? size : 1);
        if (block) return block;
        std::new_handler handler = std::get_new_handler();
        if (!handler) throw std::bad_alloc();
        handler();
    }
}

void Release(void* block) {
    if (!block) return;
    const std::uintptr_t address = std::uintptr_t(block);
    if ((address & (kHugePage - 1)) == 0)
        if (const std::size_t length = Forget(address)) {
            munmap(block, length);
            return;
        }
    std::free(block);
}

}  // namespace

// The C library's heap serves the blocks below the large ones from memory
// it keeps: by default it maps medium blocks on their own and hands freed
// memory at its top back, and every reuse then faults in fresh pages.
const bool s_heapKept = [] {
    mallopt(M_MMAP_THRESHOLD, int(kLargeBlock));
    mallopt(M_TRIM_THRESHOLD, int(kLargeBlock) * 16);
    return true;
}();

bool Mem_LargeBlocksOnHugePages() { return true; }
size_t Mem_LargeBlockBytes() { return kLargeBlock; }

void* operator new(std::size_t size) { return Allocate(size); }
void* operator new[](std::size_t size) { return Allocate(size); }
void operator delete(void* block) noexcept { Release(block); }
void operator delete[](void* block) noexcept { Release(block); }
void operator delete(void* block, std::size_t) noexcept { Release(block); }
void operator delete[](void* block, std::size_t) noexcept { Release(block); }
#else
bool Mem_LargeBlocksOnHugePages() { return false; }
size_t Mem_LargeBlockBytes() { return 0; }
#endif
