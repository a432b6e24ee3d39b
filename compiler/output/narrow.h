// Range-checked narrowing for the optimised-mesh writer: counts, indices and
// offsets are computed as 32-bit integers and stored in narrower fields.
// A value that does not fit ends the compile through MdlError (status 255)
// rather than writing a wrapped value into the file.
#pragma once

#include <cstdint>

// Ends the compile with "<kind> conversion out of range <value>".
[[noreturn]] void NarrowFailed(const char* kind, int32_t value);

// Each range test is a single unsigned comparison: unsigned targets compare
// the value seen as unsigned (so every negative value fails); signed targets
// shift the range to start at 0 first, in unsigned arithmetic so that it
// cannot overflow. Inline: the mesh writer narrows every corner it writes.
inline uint8_t NarrowToByte(int32_t value) {
    if (static_cast<uint32_t>(value) > 0xffu) [[unlikely]]
        NarrowFailed("byte", value);
    return static_cast<uint8_t>(value);
}

inline int8_t NarrowToChar(int32_t value) {
    if (static_cast<uint32_t>(value) + 0x80u > 0xffu) [[unlikely]]
        NarrowFailed("char", value);
    return static_cast<int8_t>(value);
}

// The result stays 32 bits wide; the check is for a packed 24-bit field.
inline int32_t NarrowToInt24(int32_t value) {
    if (static_cast<uint32_t>(value) + 0x800000u > 0xffffffu) [[unlikely]]
        NarrowFailed("int24", value);
    return value;
}

inline int16_t NarrowToShort(int32_t value) {
    if (static_cast<uint32_t>(value) + 0x8000u > 0xffffu) [[unlikely]]
        NarrowFailed("short", value);
    return static_cast<int16_t>(value);
}

inline uint16_t NarrowToUShort(int32_t value) {
    if (static_cast<uint32_t>(value) > 0xffffu) [[unlikely]]
        NarrowFailed("ushort", value);
    return static_cast<uint16_t>(value);
}
