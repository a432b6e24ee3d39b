// The model writer's output buffer and string table.
//
// A model file is laid out in one fixed, zeroed 32 MiB buffer whose start is
// 512-byte aligned; section writers append at the cursor. Every append checks
// the bound: a model that does not fit stops the compile (MdlError) instead
// of writing past the end. Positions are byte offsets from the file start,
// so they stay meaningful whatever the buffer's address.
#pragma once

#include <cstddef>
#include <cstdint>
#include <map>
#include <memory>
#include <string>
#include <vector>

constexpr int32_t MODEL_BUFFER_SIZE = 0x2000000;
constexpr int32_t MODEL_BUFFER_ALIGN = 512;

class ModelBuffer {
public:
    // `what` names the file in the overflow message (".mdl", ".ani").
    explicit ModelBuffer(const char* what, int32_t capacity = MODEL_BUFFER_SIZE);

    uint8_t* Start() { return m_start; }
    const uint8_t* Start() const { return m_start; }
    int32_t Capacity() const { return m_capacity; }
    int32_t Cursor() const { return m_cursor; }

    // The byte at a position (0 <= position <= Capacity()).
    uint8_t* At(int32_t position) { return m_start + position; }
    template <class T>
    T* As(int32_t position) {
        return reinterpret_cast<T*>(m_start + position);
    }
    // Position of a pointer into the buffer.
    int32_t PositionOf(const void* p) const {
        return static_cast<int32_t>(static_cast<const uint8_t*>(p) - m_start);
    }

    // Claims `bytes` at the cursor and moves past them; fatal when they do
    // not fit. Returns the position of the claimed bytes (already zero).
    int32_t Append(int64_t bytes);
    template <class T>
    T* AppendRecords(int64_t count, int32_t* position = nullptr) {
        const int32_t at = Append(count * static_cast<int64_t>(sizeof(T)));
        if (position) *position = at;
        return As<T>(at);
    }
    // Copies bytes in at the cursor.
    int32_t AppendBytes(const void* data, int64_t bytes);
    // Raises the cursor to a multiple of `alignment` (a power of two).
    void Align(int32_t alignment);
    // Bytes left before the end.
    int32_t Room() const { return m_capacity - m_cursor; }
    // Moves the cursor to a position already inside the buffer (used after a
    // writer filled a range itself, such as the cloth stream).
    void SetCursor(int32_t position);

private:
    struct Free {
        void operator()(uint8_t* p) const;
    };
    std::unique_ptr<uint8_t, Free> m_allocation;
    uint8_t* m_start = nullptr;
    int32_t m_capacity = 0;
    int32_t m_cursor = 0;
    std::string m_what;
};

// Names of the model file. Section writers add every name field here; the
// table is written once, near the end, storing each distinct text once.
// Entry 0 is the empty text: every empty name points at the table's first
// byte. Fields receive the text's position minus their record's position.
class ModelStringTable {
public:
    // Back to the single empty entry.
    void Reset();
    // recordPosition: the record the offset counts from; fieldPosition: the
    // int32 offset field to fill. A null text counts as empty.
    void Add(int32_t recordPosition, int32_t fieldPosition, const char* text);
    // Writes the table at the buffer's cursor, fills every field, aligns the
    // cursor to 4 and returns it.
    int32_t Write(ModelBuffer& buffer);
    int Count() const { return static_cast<int>(m_entries.size()); }

private:
    struct Entry {
        int32_t recordPosition = 0;
        int32_t fieldPosition = -1;
        std::string text;
        int firstEqual = -1;  // earlier entry with the same text, or -1
        int32_t writtenAt = -1;
    };
    std::vector<Entry> m_entries;
    std::map<std::string, int> m_firstByText;
};
