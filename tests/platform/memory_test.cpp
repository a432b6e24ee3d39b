// Large blocks are mapped on their own; every block, large or small, must
// come back through delete whatever the order, including more large blocks
// alive at once than the table of large blocks holds (those fall back to
// the C library), and a large block must be writable to its last byte.
#include "platform/base/memory.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <cstring>
#include <memory>
#include <random>
#include <vector>

namespace {

TEST(MemoryTest, LargeAndSmallBlocksComeBackInAnyOrder) {
    const size_t large = Mem_LargeBlocksOnHugePages() ? Mem_LargeBlockBytes() : size_t(2) << 20;
    std::vector<std::pair<char*, size_t>> blocks;
    std::mt19937 random(7);
    // Untouched mappings cost address space only.
    for (int i = 0; i < 3300; ++i) {
        const size_t size = i % 3 == 0 ? 24 + size_t(i) : large + size_t(i % 7) * 4096 + 1;
        blocks.emplace_back(new char[size], size);
    }
    size_t aligned = 0;
    for (const auto& [block, size] : blocks)
        if (size >= large && (std::uintptr_t(block) & ((std::uintptr_t(2) << 20) - 1)) == 0) ++aligned;
    if (Mem_LargeBlocksOnHugePages()) {
        EXPECT_GE(aligned, size_t(1000));
    }
    std::shuffle(blocks.begin(), blocks.end(), random);
    for (size_t i = 0; i < blocks.size(); i += 2) delete[] blocks[i].first;
    for (size_t i = 1; i < blocks.size(); i += 2) delete[] blocks[i].first;

    // A large block holds what is written into it, first page to last.
    std::unique_ptr<char[]> block(new char[large * 2 + 123]);
    std::memset(block.get(), 0x5a, large * 2 + 123);
    EXPECT_EQ(block[0], 0x5a);
    EXPECT_EQ(block[large * 2 + 122], 0x5a);
    // Vectors grow through new and delete.
    std::vector<uint32_t> grown;
    for (uint32_t i = 0; i < 3'000'000; ++i) grown.push_back(i);
    EXPECT_EQ(grown[2'999'999], 2'999'999u);
}

}  // namespace
