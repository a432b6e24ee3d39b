// The output arena of the compiled cloth: zero-filled, aligned blocks handed
// out from one contiguous byte range that the caller owns. Records inside the
// arena refer to each other by self-relative offsets, so the finished range
// can be copied or loaded anywhere. Every failure (a commit past the
// reservation, an impossible alignment) is a fatal compile error.
#pragma once

#include <cstddef>
#include <cstdint>
#include <new>
#include <type_traits>

// A block handed out by the stream: its first element and element count.
template <class T>
struct CLockedResource {
    T* pointer = nullptr;
    uint32_t count = 0;

    T& operator[](uint32_t index) const { return pointer[index]; }
    explicit operator bool() const { return pointer != nullptr; }
};

class CResourceStream {
public:
    virtual ~CResourceStream() = default;

    // Makes sure the first newUsed bytes of the range are usable.
    virtual void Commit(uint32_t newUsed) = 0;

    // Pads `used` with zeros up to a multiple of alignment (a power of two
    // that the range's own start must also satisfy).
    void Align(uint32_t alignment);

    // count default-constructed elements of T on a zeroed block aligned for T.
    template <class T>
    CLockedResource<T> Allocate(uint32_t count);

    // The text with its terminating zero; {null, 0} for a null or empty text.
    CLockedResource<char> WriteString(const char* text);

    // Position of p from the start of the range (p must lie inside it).
    uint32_t OffsetOf(const void* p) const;

    uint8_t* data = nullptr;
    uint32_t reserved = 0;
    uint32_t used = 0;
    // Set by the model writer; carried, never read here.
    int32_t defaultAlignment = 0;
    uint32_t maxAlignment = 0;

protected:
    // Room for size more bytes at `used`; the block start, or null when the
    // size does not fit in the stream's 32-bit positions.
    uint8_t* Reserve(uint64_t size);
};

// The only concrete stream: works inside a range that is already allocated
// and zero-filled, and never grows it.
class CResourceStreamFixed final : public CResourceStream {
public:
    CResourceStreamFixed() = default;
    // The range must be zero-filled; it stays owned by the caller.
    CResourceStreamFixed(void* range, uint32_t size);
    ~CResourceStreamFixed() override;

    CResourceStreamFixed(const CResourceStreamFixed&) = delete;
    CResourceStreamFixed& operator=(const CResourceStreamFixed&) = delete;

    void Commit(uint32_t newUsed) override;

    // Set to 0 by the model writer; nothing reads it.
    uint32_t unused = 0;
};

template <class T>
CLockedResource<T> CResourceStream::Allocate(uint32_t count) {
    static_assert(std::is_trivially_copyable_v<T>, "stream records are plain bytes");
    Align(static_cast<uint32_t>(alignof(T)));
    uint8_t* block = Reserve(static_cast<uint64_t>(count) * sizeof(T));
    CLockedResource<T> result;
    if (block == nullptr) return result;
    T* elements = reinterpret_cast<T*>(block);
    for (uint32_t i = 0; i < count; ++i) new (elements + i) T();
    result.pointer = elements;
    result.count = count;
    return result;
}
