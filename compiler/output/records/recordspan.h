// Bounds for reading records out of an untrusted compiled file held in
// memory. Every offset stored in a record is relative to some record inside
// the file; RecordSpan answers whether what it points at lies wholly inside
// the buffer before anything is read there.
#pragma once

#include <cstddef>
#include <cstdint>

class RecordSpan {
public:
    RecordSpan(const void* data, size_t size) : m_data(static_cast<const uint8_t*>(data)), m_size(size) {}

    const uint8_t* Data() const { return m_data; }
    size_t Size() const { return m_size; }

    // Byte position of p inside the buffer, or -1 when p is not inside it
    // (one past the end counts as inside: an empty run may start there).
    int64_t PositionOf(const void* p) const {
        const uintptr_t address = reinterpret_cast<uintptr_t>(p);
        const uintptr_t start = reinterpret_cast<uintptr_t>(m_data);
        if (address < start || address - start > m_size) return -1;
        return static_cast<int64_t>(address - start);
    }

    // True when count elements of stride bytes at base + offset lie inside
    // the buffer and the first one starts on a multiple of align (from the
    // start of the buffer). Negative counts never fit.
    bool ContainsArray(const void* base, int64_t offset, int64_t count, size_t stride, size_t align = 1) const {
        const int64_t basePosition = PositionOf(base);
        if (basePosition < 0 || count < 0) return false;
        const int64_t start = basePosition + offset;
        if (start < 0 || static_cast<uint64_t>(start) > m_size) return false;
        if (align > 1 && static_cast<uint64_t>(start) % align != 0) return false;
        const uint64_t room = m_size - static_cast<uint64_t>(start);
        // count * stride cannot overflow: count < 2^63 and the test divides.
        return stride == 0 || static_cast<uint64_t>(count) <= room / stride;
    }

    // The element at index of an array of T that starts at base + offset, or
    // null when that element is not wholly inside the buffer or misaligned.
    template <class T>
    const T* ElementAt(const void* base, int64_t offset, int64_t index) const {
        if (index < 0 || static_cast<uint64_t>(index) > m_size) return nullptr;
        const int64_t elementOffset = offset + index * static_cast<int64_t>(sizeof(T));
        if (!ContainsArray(base, elementOffset, 1, sizeof(T), alignof(T))) return nullptr;
        return reinterpret_cast<const T*>(m_data + PositionOf(base) + elementOffset);
    }

    // The zero-terminated text at base + offset, or null when it is not
    // terminated before the end of the buffer.
    const char* StringAt(const void* base, int64_t offset) const {
        if (!ContainsArray(base, offset, 1, 1)) return nullptr;
        const uint8_t* text = m_data + PositionOf(base) + offset;
        for (const uint8_t* p = text; p < m_data + m_size; ++p) {
            if (*p == 0) return reinterpret_cast<const char*>(text);
        }
        return nullptr;
    }

private:
    const uint8_t* m_data;
    size_t m_size;
};
