/*
 * Hands out zeroed blocks by moving `used` forward through a range that belongs to the caller.
 * Align first pads the position, Reserve then has Commit check the new end before it clears and
 * returns the block. Sums are made in 64 bits so that an overrun is seen before it is narrowed to
 * the 32-bit position.
 */
#include "physics/cloth/resourcestream.h"

#include "compiler/state/mdlerror.h"

#include <cstring>

void CResourceStream::Align(uint32_t alignment) {
    if (alignment == 0 || (alignment & (alignment - 1)) != 0) {
        MdlError("Wrong alignment %d\n", static_cast<int>(alignment));
    }
    // Keeps the strictest alignment requested so far.
    if (alignment > maxAlignment) maxAlignment = alignment;
    // The padding below is worked out from `used` alone, so it gives aligned addresses only if the
    // range itself starts on such a boundary.
    if ((reinterpret_cast<uintptr_t>(data) & (alignment - 1)) != 0) {
        MdlError("You can't align data in resource stream more than its memory buffer. Please allocate the "
                 "memory aligned.\n");
    }
    // (-used) mod alignment, for a power of two.
    const uint32_t pad = (alignment - 1) & (0u - used);
    // With used = 10 and alignment 8 the pad is 6, which moves the position to 16; a position
    // already on a multiple needs none.
    if (pad == 0) return;
    const uint64_t padded = static_cast<uint64_t>(used) + pad;
    if (padded > reserved) Commit(static_cast<uint32_t>(padded > UINT32_MAX ? UINT32_MAX : padded));
    std::memset(data + used, 0, pad);
    used = static_cast<uint32_t>(padded);
}

uint8_t* CResourceStream::Reserve(uint64_t size) {
    const uint64_t newUsed = static_cast<uint64_t>(used) + size;
    // A block past the 32-bit positions cannot be committed; report it like
    // any other overrun rather than hand back a block that does not exist.
    Commit(static_cast<uint32_t>(newUsed > UINT32_MAX ? UINT32_MAX : newUsed));
    if (newUsed > UINT32_MAX) return nullptr;
    uint8_t* block = data + used;
    // Cleared on each reservation, so the bytes of a block are zero whatever the range held
    // before.
    if (size != 0) std::memset(block, 0, static_cast<size_t>(size));
    used = static_cast<uint32_t>(newUsed);
    return block;
}

CLockedResource<char> CResourceStream::WriteString(const char* text) {
    CLockedResource<char> result;
    if (text == nullptr || text[0] == 0) return result;
    Align(1);
    const size_t length = std::strlen(text);
    uint8_t* block = Reserve(static_cast<uint64_t>(length) + 1);
    if (block == nullptr) return result;
    std::memcpy(block, text, length + 1);
    result.pointer = reinterpret_cast<char*>(block);
    // The count includes the terminating zero: "abc" gives 4.
    result.count = static_cast<uint32_t>(length + 1);
    return result;
}

uint32_t CResourceStream::OffsetOf(const void* p) const {
    return static_cast<uint32_t>(static_cast<const uint8_t*>(p) - data);
}

CResourceStreamFixed::CResourceStreamFixed(void* range, uint32_t size) {
    data = static_cast<uint8_t*>(range);
    reserved = size;
}

// Only forgets the range; freeing it is up to the caller.
CResourceStreamFixed::~CResourceStreamFixed() {
    data = nullptr;
    reserved = 0;
}

void CResourceStreamFixed::Commit(uint32_t newUsed) {
    // Filling the range to its last byte is allowed; only going beyond it is an error.
    if (newUsed > reserved) {
        MdlError("CResourceStreamFixed: trying to write past the end of allocated memory (new commit %u, "
                 "allocated %u)\n",
                 newUsed, reserved);
    }
}
