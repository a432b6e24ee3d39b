/*
 * Builds a file image in one zeroed block of fixed capacity by moving a cursor forward, and fills
 * in name offsets once the text has a place. AppendBytes and Align claim their space through
 * Append, so its capacity check covers them too. The string table first collects names with the
 * positions that refer to them, then Write puts the text at the cursor and patches those fields.
 * Names therefore have to be added before Write, with positions in the buffer given to it.
 */
#include "compiler/output/modelbuffer.h"

#include "compiler/state/mdlerror.h"

#include <cstdlib>
#include <cstring>
#include <map>

void ModelBuffer::Free::operator()(uint8_t* p) const { std::free(p); }

// Allocates MODEL_BUFFER_ALIGN - 1 spare bytes so the start can be rounded up and still leave the
// full capacity. The raw pointer is kept for free.
ModelBuffer::ModelBuffer(const char* what, int32_t capacity) : m_capacity(capacity), m_what(what ? what : "") {
    // calloc gives zeroed pages lazily, so the 32 MiB cost only what is used.
    uint8_t* raw = static_cast<uint8_t*>(std::calloc(size_t(capacity) + MODEL_BUFFER_ALIGN - 1, 1));
    if (!raw) MdlError("out of memory for the %s output buffer (%d bytes)\n", m_what.c_str(), capacity);
    m_allocation.reset(raw);
    const uintptr_t address = reinterpret_cast<uintptr_t>(raw);
    const uintptr_t aligned = (address + MODEL_BUFFER_ALIGN - 1) & ~uintptr_t(MODEL_BUFFER_ALIGN - 1);
    m_start = raw + (aligned - address);
}

// Returns the position before the advance. The comparison is in 64 bits, so a huge request cannot
// wrap past it.
int32_t ModelBuffer::Append(int64_t bytes) {
    if (bytes < 0 || bytes > int64_t(m_capacity) - m_cursor) {
        MdlError("%s output buffer overflow: %lld more bytes at %d do not fit in %d\n", m_what.c_str(),
                 static_cast<long long>(bytes), m_cursor, m_capacity);
    }
    const int32_t at = m_cursor;
    m_cursor += static_cast<int32_t>(bytes);
    return at;
}

int32_t ModelBuffer::AppendBytes(const void* data, int64_t bytes) {
    const int32_t at = Append(bytes);
    if (bytes > 0) std::memcpy(m_start + at, data, size_t(bytes));
    return at;
}

// The alignment must be a power of two: with 4, a cursor at 13 moves to 16 and one at 16 stays.
void ModelBuffer::Align(int32_t alignment) {
    const int64_t aligned = (int64_t(m_cursor) + alignment - 1) & ~int64_t(alignment - 1);
    Append(aligned - m_cursor);
}

// Moving back does not clear bytes already written.
void ModelBuffer::SetCursor(int32_t position) {
    if (position < 0 || position > m_capacity) {
        MdlError("%s output buffer overflow: position %d outside %d\n", m_what.c_str(), position, m_capacity);
    }
    m_cursor = position;
}

// Entry 0 stands for the empty text, so empty and null names share it.
void ModelStringTable::Reset() {
    m_entries.clear();
    m_entries.push_back(Entry{});
    m_firstByText.clear();
    m_firstByText.emplace(std::string(), 0);
}

void ModelStringTable::Add(int32_t recordPosition, int32_t fieldPosition, const char* text) {
    if (m_entries.empty()) Reset();
    Entry entry;
    entry.recordPosition = recordPosition;
    entry.fieldPosition = fieldPosition;
    entry.text = text ? text : "";
    // The first entry with an equal text, found by exact key instead of a
    // walk over every entry.
    auto found = m_firstByText.find(entry.text);
    if (found != m_firstByText.end()) {
        entry.firstEqual = found->second;
    } else {
        // Read before the push, while the count is still the new entry's index.
        m_firstByText.emplace(entry.text, Count());
    }
    m_entries.push_back(std::move(entry));
}

int32_t ModelStringTable::Write(ModelBuffer& buffer) {
    if (m_entries.empty()) Reset();
    // Entry 0's text: the single 0 byte every empty name points at.
    m_entries[0].writtenAt = buffer.Append(1);
    for (size_t i = 1; i < m_entries.size(); ++i) {
        Entry& entry = m_entries[i];
        int32_t position;
        // firstEqual points to an earlier entry, so its position is already known.
        if (entry.firstEqual >= 0) {
            position = m_entries[size_t(entry.firstEqual)].writtenAt;
        } else {
            position = buffer.AppendBytes(entry.text.c_str(), int64_t(entry.text.size()) + 1);
        }
        entry.writtenAt = position;
        // A negative field position places the text without patching anything. Otherwise the field
        // gets the distance from its record: text at 5000 for a record at 200 stores 4800.
        if (entry.fieldPosition >= 0) {
            const int32_t value = position - entry.recordPosition;
            std::memcpy(buffer.At(entry.fieldPosition), &value, sizeof(value));
        }
    }
    buffer.Align(4);
    return buffer.Cursor();
}
