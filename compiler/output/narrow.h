// Range-checked narrowing for the optimised-mesh writer: counts, indices and
// offsets are computed as 32-bit integers and stored in narrower fields.
// A value that does not fit ends the compile through MdlError (status 255)
// rather than writing a wrapped value into the file.
#pragma once

#include <cstdint>

uint8_t NarrowToByte(int32_t value);
int8_t NarrowToChar(int32_t value);
// The result stays 32 bits wide; the check is for a packed 24-bit field.
int32_t NarrowToInt24(int32_t value);
int16_t NarrowToShort(int32_t value);
uint16_t NarrowToUShort(int32_t value);
