#pragma once

#include <cstddef>

// Whether `new` maps blocks of Mem_LargeBlockBytes() and more on their own,
// each starting on a huge-page boundary (not under the address sanitizer).
bool Mem_LargeBlocksOnHugePages();
size_t Mem_LargeBlockBytes();
