// MurmurHash2 (Austin Appleby's 32-bit variant, public domain algorithm).
#pragma once

#include <cstdint>

uint32_t MurmurHash2(const void* data, int length, uint32_t seed);
// The hash of the text lower-cased (A-Z only), seeded with
// length ^ 0x31415926. Used for control-name hashes of compiled data, so it
// must never change.
uint32_t MurmurHashNoCase(const char* text, int length);
