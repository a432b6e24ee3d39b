#include "compiler/output/narrow.h"

#include "compiler/state/mdlerror.h"

// Each range test is a single unsigned comparison: unsigned targets compare
// the value seen as unsigned (so every negative value fails); signed targets
// shift the range to start at 0 first. The shift is done in unsigned
// arithmetic so that it cannot overflow.

uint8_t NarrowToByte(int32_t value) {
    if (static_cast<uint32_t>(value) > 0xffu) MdlError("byte conversion out of range %d\n", value);
    return static_cast<uint8_t>(value);
}

int8_t NarrowToChar(int32_t value) {
    if (static_cast<uint32_t>(value) + 0x80u > 0xffu) MdlError("char conversion out of range %d\n", value);
    return static_cast<int8_t>(value);
}

int32_t NarrowToInt24(int32_t value) {
    if (static_cast<uint32_t>(value) + 0x800000u > 0xffffffu) MdlError("int24 conversion out of range %d\n", value);
    return value;
}

int16_t NarrowToShort(int32_t value) {
    if (static_cast<uint32_t>(value) + 0x8000u > 0xffffu) MdlError("short conversion out of range %d\n", value);
    return static_cast<int16_t>(value);
}

uint16_t NarrowToUShort(int32_t value) {
    if (static_cast<uint32_t>(value) > 0xffffu) MdlError("ushort conversion out of range %d\n", value);
    return static_cast<uint16_t>(value);
}
