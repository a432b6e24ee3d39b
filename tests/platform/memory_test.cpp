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

// Freed large blocks lend their pages to later ones: no two live blocks may
// share a page, whatever the sizes and the order of frees, and a block made
// of several freed ones holds what is written into it throughout.
TEST(MemoryTest, LargeBlocksMadeOfFreedOnesShareNoPage) {
    const size_t mib = size_t(1) << 20;
    struct Live {
        std::unique_ptr<unsigned char[]> bytes;
        size_t size;
        unsigned char mark;
    };
    std::vector<Live> live;
    unsigned char nextMark = 1;
    auto allocate = [&](size_t size) {
        Live block{std::unique_ptr<unsigned char[]>(new unsigned char[size]), size, nextMark++};
        std::memset(block.bytes.get(), block.mark, size);
        live.push_back(std::move(block));
    };
    auto intact = [&] {
        for (const Live& block : live) {
            for (size_t at = 0; at < block.size; at += 4096)
                if (block.bytes[at] != block.mark) return false;
            if (block.bytes[block.size - 1] != block.mark) return false;
        }
        return true;
    };
    // A large freed block lent to a small one must not spill past it onto
    // the block mapped just before, which the system places above it.
    allocate(9 * mib);
    allocate(2 * mib);
    live.erase(live.begin());
    allocate(2 * mib);
    ASSERT_TRUE(intact());
    live.clear();
    // Sizes around the huge-page multiples, so kept pieces are split.
    const size_t sizes[] = {2 * mib, 3 * mib + 1, 5 * mib, 2 * mib + 4096, 9 * mib - 1, 4 * mib};
    for (size_t size : sizes) allocate(size);
    std::mt19937 random(11);
    for (int round = 0; round < 12; ++round) {
        // Free about half, then allocate blocks of other sizes in their place.
        std::shuffle(live.begin(), live.end(), random);
        live.resize(live.size() / 2);
        for (int k = 0; k < 4; ++k) allocate(sizes[size_t(round + k) % std::size(sizes)] + size_t(k) * 2 * mib);
        ASSERT_TRUE(intact()) << "round " << round;
    }
    // One block larger than everything freed before it.
    live.clear();
    allocate(40 * mib);
    allocate(3 * mib);
    EXPECT_TRUE(intact());
}

}  // namespace
