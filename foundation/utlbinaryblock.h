// CUtlBinaryBlock: an owned block of bytes {memory, length}, the value of
// binary attributes. It may instead wrap external memory (not owned, never
// grown past its size).
#pragma once

#include <cstddef>

class CUtlBinaryBlock {
public:
    CUtlBinaryBlock() = default;
    // An owned block of `initialLength` zero bytes.
    explicit CUtlBinaryBlock(int initialLength);
    // Wraps external memory of `memorySize` bytes of which `length` are used.
    CUtlBinaryBlock(void* memory, int memorySize, int length);
    // Wraps read-only external memory.
    CUtlBinaryBlock(const void* memory, int length);
    ~CUtlBinaryBlock();
    // Copies always own their bytes.
    CUtlBinaryBlock(const CUtlBinaryBlock& other);
    CUtlBinaryBlock& operator=(const CUtlBinaryBlock& other);
    CUtlBinaryBlock(CUtlBinaryBlock&& other) noexcept;
    CUtlBinaryBlock& operator=(CUtlBinaryBlock&& other) noexcept;

    const void* Get() const { return m_pMemory; }
    void* Get() { return m_bReadOnly ? nullptr : m_pMemory; }
    // Copies at most maxLength bytes out; returns the number copied.
    int Get(void* out, int maxLength) const;
    unsigned char& operator[](int i) { return m_pMemory[i]; }
    const unsigned char& operator[](int i) const { return m_pMemory[i]; }
    int Length() const { return m_nLength; }
    bool IsEmpty() const { return m_nLength == 0; }
    bool IsReadOnly() const { return m_bReadOnly; }
    bool IsExternal() const { return m_bExternal; }

    // Copies `length` bytes in (null data gives zeros). False (block
    // unchanged) for a negative length, a read-only block, or external
    // memory too small.
    bool Set(const void* data, int length);
    // Grows (new bytes zero) or shrinks the used length; same failures as Set.
    bool SetLength(int length);
    void Clear() { SetLength(0); }
    // Frees owned memory; external memory is dropped, not freed.
    void Purge();

    bool operator==(const CUtlBinaryBlock& other) const;
    bool operator!=(const CUtlBinaryBlock& other) const { return !(*this == other); }

private:
    bool Reserve(int capacity);

    unsigned char* m_pMemory = nullptr;
    int m_nCapacity = 0;
    int m_nLength = 0;
    bool m_bExternal = false;
    bool m_bReadOnly = false;
};
