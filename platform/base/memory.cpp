// The program's allocator: the C library's, but for large blocks, which
// are mapped from the system on their own, on huge-page boundaries, and
// advised to use huge pages. A compile fills its big vertex, face and strip
// lists once; in 4 KiB pages every first touch is a fault, which cost about
// a fifth of a large compile's time. The pages of a freed large block are
// kept, up to a bound, and moved under the next large blocks. Left out
// under the address sanitizer, which brings its own.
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
#include <algorithm>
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

// Pages of freed large blocks, kept to be moved under later large blocks:
// a fresh page is zeroed by the system at its first touch (and on a virtual
// machine is often first handed over by the host, slower still), a kept one
// costs only the move of its page-table entry. A compile's lists grow by
// doubling and are dropped pass by pass, so without this it touches far
// more fresh memory than it ever holds at once. Past 32 MiB kept, a large
// compile's peak grows and it takes little less fresh memory.
constexpr std::size_t kMostKeptBytes = std::size_t(32) << 20;
constexpr std::size_t kMostKept = 256;
LargeBlock s_kept[kMostKept];
std::size_t s_keptCount = 0, s_keptBytes = 0;

// Moves kept pages under [address, address + length) from its start, the
// lock held.
void FillFromKept(std::uintptr_t address, std::size_t length) {
    std::size_t filled = 0;
    while (filled < length && s_keptCount > 0) {
        LargeBlock& piece = s_kept[s_keptCount - 1];
        const std::size_t take = std::min(piece.length, length - filled);
        void* moved = mremap(reinterpret_cast<void*>(piece.address), take, take, MREMAP_MAYMOVE | MREMAP_FIXED,
                             reinterpret_cast<void*>(address + filled));
        if (moved == MAP_FAILED) {
            // Kept pages that will not move are handed back instead.
            munmap(reinterpret_cast<void*>(piece.address), piece.length);
            s_keptBytes -= piece.length;
            --s_keptCount;
            continue;
        }
        filled += take;
        s_keptBytes -= take;
        piece.address += take;
        piece.length -= take;
        if (piece.length == 0) --s_keptCount;
    }
}

// Keeps what fits of a freed block's pages (the lock held) and hands back
// the rest.
void KeepOrUnmap(std::uintptr_t address, std::size_t length) {
    std::size_t keep = 0;
    if (s_keptCount < kMostKept) keep = std::min(length, kMostKeptBytes - s_keptBytes);
    if (keep > 0) {
        s_kept[s_keptCount++] = {address, keep};
        s_keptBytes += keep;
    }
    if (keep < length) munmap(reinterpret_cast<void*>(address + keep), length - keep);
}

// The length of a large block (and forgets it), or 0 for any other block;
// the lock held.
std::size_t Forget(std::uintptr_t address) {
    for (std::size_t i = 0; i < s_liveBlocks; ++i)
        if (s_blocks[i].address == address) {
            const std::size_t length = s_blocks[i].length;
            s_blocks[i] = s_blocks[--s_liveBlocks];
            return length;
        }
    return 0;
}

// A mapping of whole huge pages starting on one, advised to use them, as
// much of it as there are kept pages made of those.
void* MapLarge(std::size_t size) {
    const std::size_t length = (size + kHugePage - 1) & ~(kHugePage - 1);
    std::lock_guard<std::mutex> hold(s_blocksLock);
    if (s_liveBlocks == kMostBlocks) return nullptr;
    void* raw = mmap(nullptr, length + kHugePage, PROT_READ | PROT_WRITE, MAP_PRIVATE | MAP_ANONYMOUS, -1, 0);
    if (raw == MAP_FAILED) return nullptr;
    const std::uintptr_t begin = std::uintptr_t(raw), aligned = (begin + kHugePage - 1) & ~(kHugePage - 1);
    if (aligned > begin) munmap(raw, aligned - begin);
    const std::uintptr_t tail = aligned + length, end = begin + length + kHugePage;
    if (end > tail) munmap(reinterpret_cast<void*>(tail), end - tail);
    madvise(reinterpret_cast<void*>(aligned), length, MADV_HUGEPAGE);
    FillFromKept(aligned, length);
    s_blocks[s_liveBlocks++] = {aligned, length};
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
    if ((address & (kHugePage - 1)) == 0) {
        std::lock_guard<std::mutex> hold(s_blocksLock);
        if (const std::size_t length = Forget(address)) {
            KeepOrUnmap(address, length);
            return;
        }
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
