/*
 * Holds a run of bytes that is either malloc'd and owned or borrowed from the caller, told apart
 * by m_bExternal and m_bReadOnly. Set and SetLength refuse a read-only block and go through
 * Reserve, which grows owned memory with realloc but cannot grow borrowed memory. The length never
 * exceeds the capacity. Purge returns the block to the empty, owned state, and the assignments use
 * it to let go of what they held.
 */
#include "foundation/utlbinaryblock.h"

#include <cstdlib>
#include <cstring>

#include "platform/base/logging.h"

CUtlBinaryBlock::CUtlBinaryBlock(int initialLength) { SetLength(initialLength); }

CUtlBinaryBlock::CUtlBinaryBlock(void* memory, int memorySize, int length)
    : m_pMemory(static_cast<unsigned char*>(memory)),
      m_nCapacity(memorySize < 0 ? 0 : memorySize),
      m_bExternal(true) {
    m_nLength = length < 0 ? 0 : (length > m_nCapacity ? m_nCapacity : length);
}

CUtlBinaryBlock::CUtlBinaryBlock(const void* memory, int length)
    : m_pMemory(static_cast<unsigned char*>(const_cast<void*>(memory))),
      m_nCapacity(length < 0 ? 0 : length),
      m_nLength(length < 0 ? 0 : length),
      m_bExternal(true),
      m_bReadOnly(true) {}

CUtlBinaryBlock::~CUtlBinaryBlock() { Purge(); }

CUtlBinaryBlock::CUtlBinaryBlock(const CUtlBinaryBlock& other) { Set(other.m_pMemory, other.m_nLength); }

CUtlBinaryBlock& CUtlBinaryBlock::operator=(const CUtlBinaryBlock& other) {
    if (this != &other) {
        // Set refuses a read-only block, so the wrap is dropped first and the copy lands in owned
        // memory.
        if (m_bReadOnly) Purge();
        // A writable external block with enough room keeps its memory, so the bytes are written
        // into the caller's buffer.
        if (!Set(other.m_pMemory, other.m_nLength)) {
            // External memory too small: take an owned copy instead.
            Purge();
            Set(other.m_pMemory, other.m_nLength);
        }
    }
    return *this;
}

CUtlBinaryBlock::CUtlBinaryBlock(CUtlBinaryBlock&& other) noexcept
    : m_pMemory(other.m_pMemory),
      m_nCapacity(other.m_nCapacity),
      m_nLength(other.m_nLength),
      m_bExternal(other.m_bExternal),
      m_bReadOnly(other.m_bReadOnly) {
    // The source must give up the pointer, or both destructors would free the same memory.
    other.m_pMemory = nullptr;
    other.m_nCapacity = other.m_nLength = 0;
    other.m_bExternal = other.m_bReadOnly = false;
}

CUtlBinaryBlock& CUtlBinaryBlock::operator=(CUtlBinaryBlock&& other) noexcept {
    if (this != &other) {
        Purge();
        m_pMemory = other.m_pMemory;
        m_nCapacity = other.m_nCapacity;
        m_nLength = other.m_nLength;
        m_bExternal = other.m_bExternal;
        m_bReadOnly = other.m_bReadOnly;
        other.m_pMemory = nullptr;
        other.m_nCapacity = other.m_nLength = 0;
        other.m_bExternal = other.m_bReadOnly = false;
    }
    return *this;
}

int CUtlBinaryBlock::Get(void* out, int maxLength) const {
    if (!out || maxLength <= 0) return 0;
    int n = maxLength < m_nLength ? maxLength : m_nLength;
    if (n > 0) std::memcpy(out, m_pMemory, size_t(n));
    return n;
}

bool CUtlBinaryBlock::Reserve(int capacity) {
    if (capacity <= m_nCapacity) return true;
    // Borrowed memory must not reach realloc, which only takes pointers from malloc.
    if (m_bExternal) return false;
    unsigned char* fresh = static_cast<unsigned char*>(std::realloc(m_pMemory, size_t(capacity)));
    if (!fresh) {
        Warning("CUtlBinaryBlock: out of memory for %d bytes\n", capacity);
        return false;
    }
    m_pMemory = fresh;
    m_nCapacity = capacity;
    return true;
}

bool CUtlBinaryBlock::Set(const void* data, int length) {
    if (length < 0 || m_bReadOnly) return false;
    if (length == 0) {
        m_nLength = 0;
        return true;
    }
    const unsigned char* src = static_cast<const unsigned char*>(data);
    // Reserve may move m_pMemory and leave src dangling, so the temporary holds the bytes
    // meanwhile.
    if (src && src >= m_pMemory && src < m_pMemory + m_nCapacity) {
        // Source inside our own memory: copy it out first.
        CUtlBinaryBlock copy;
        if (!copy.Set(src, length)) return false;
        return Set(copy.m_pMemory, length);
    }
    if (!Reserve(length)) return false;
    if (src)
        std::memcpy(m_pMemory, src, size_t(length));
    else
        std::memset(m_pMemory, 0, size_t(length));
    m_nLength = length;
    return true;
}

bool CUtlBinaryBlock::SetLength(int length) {
    if (length < 0 || m_bReadOnly) return false;
    if (!Reserve(length)) return false;
    // Shrinking leaves the old bytes in place, so growing clears them: going from 8 to 2 and back
    // to 8 zeroes bytes 2 to 7.
    if (length > m_nLength) std::memset(m_pMemory + m_nLength, 0, size_t(length - m_nLength));
    m_nLength = length;
    return true;
}

void CUtlBinaryBlock::Purge() {
    if (!m_bExternal) std::free(m_pMemory);
    m_pMemory = nullptr;
    m_nCapacity = m_nLength = 0;
    m_bExternal = m_bReadOnly = false;
}

bool CUtlBinaryBlock::operator==(const CUtlBinaryBlock& other) const {
    // Capacity and ownership do not count. Empty blocks are equal without calling memcmp, as their
    // pointers may be null.
    return m_nLength == other.m_nLength &&
           (m_nLength == 0 || std::memcmp(m_pMemory, other.m_pMemory, size_t(m_nLength)) == 0);
}
