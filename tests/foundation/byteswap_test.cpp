#include "foundation/byteswap.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <cstring>
#include <vector>

namespace {

// Bytes 0, 1, 2 ... so that every swap shows in the output.
std::vector<uint8_t> Ramp(size_t size) {
    std::vector<uint8_t> bytes(size);
    for (size_t i = 0; i < size; ++i) bytes[i] = static_cast<uint8_t>(i + 1);
    return bytes;
}

// The bytes with every unit of unitSize reversed (0: left untouched).
std::vector<uint8_t> Reversed(const std::vector<uint8_t>& in, int unitSize) {
    std::vector<uint8_t> out = in;
    for (size_t start = 0; start + unitSize <= out.size(); start += unitSize)
        for (int b = 0; b < unitSize; ++b) out[start + b] = in[start + unitSize - 1 - b];
    return out;
}

TEST(ByteSwap, EveryTypeCode) {
    struct Case {
        int type;
        int count;
        int bytes;     // bytes the field covers
        int unitSize;  // swap unit, 1 = copied unswapped, 0 = left as it is
    };
    const Case cases[] = {
        {FIELD_FLOAT, 2, 8, 4},      {FIELD_INTEGER, 3, 12, 4},    {FIELD_VECTOR, 2, 24, 4},
        {FIELD_QUATERNION, 1, 16, 4}, {FIELD_VECTOR2D, 2, 16, 4},  {FIELD_SHORT, 3, 6, 2},
        {FIELD_BOOLEAN, 3, 3, 1},    {FIELD_CHARACTER, 5, 5, 1},   {FIELD_COLOR32, 2, 8, 1},
        {FIELD_INTEGER64, 2, 16, 8}, {FIELD_VOID, 4, 16, 0},       {2, 4, 16, 0},
        {11, 4, 16, 0},              {30, 4, 16, 0},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << "type " << c.type);
        const FieldDescription field = {c.type, "f", 0, c.count, 0, FIELDFLAG_DATA, nullptr};
        const std::vector<uint8_t> source = Ramp(static_cast<size_t>(c.bytes));
        // One guard byte past the field must never be touched.
        std::vector<uint8_t> swapped(source.size() + 1, 0xEE), copied(source.size() + 1, 0xEE);
        ByteSwap_SwapField(BYTESWAP_FLAG_SWAP, swapped.data(), source.data(), field);
        ByteSwap_SwapField(0, copied.data(), source.data(), field);
        EXPECT_EQ(swapped.back(), 0xEE);
        EXPECT_EQ(copied.back(), 0xEE);
        swapped.pop_back();
        copied.pop_back();
        if (c.unitSize == 0) {
            EXPECT_EQ(swapped, std::vector<uint8_t>(source.size(), 0xEE));
            EXPECT_EQ(copied, std::vector<uint8_t>(source.size(), 0xEE));
        } else {
            EXPECT_EQ(swapped, Reversed(source, c.unitSize));
            EXPECT_EQ(copied, source);
        }
        // In place (null source) gives the same bytes.
        std::vector<uint8_t> inPlace = source;
        ByteSwap_SwapField(BYTESWAP_FLAG_SWAP, inPlace.data(), nullptr, field);
        EXPECT_EQ(inPlace, c.unitSize == 0 ? source : Reversed(source, c.unitSize));
    }
}

TEST(ByteSwap, Helpers) {
    EXPECT_EQ(ByteSwapInt32(uint32_t{0x11223344}), 0x44332211u);
    EXPECT_EQ(ByteSwapInt16(uint16_t{0xA1B2}), 0xB2A1);
    EXPECT_EQ(ByteSwapInt64(uint64_t{0x0102030405060708}), 0x0807060504030201ull);
    EXPECT_EQ(ByteSwapFloat(ByteSwapFloat(1.5f)), 1.5f);
    uint32_t bits;
    const float swapped = ByteSwapFloat(1.0f);  // 0x3F800000
    std::memcpy(&bits, &swapped, 4);
    EXPECT_EQ(bits, 0x0000803Fu);
}

struct SwapHead {
    float scale;
};
TQ_DATADESC_BEGIN(SwapHead)
    TQ_FIELD(FIELD_FLOAT, scale, 1)
TQ_DATADESC_END(SwapHead)

struct SwapPiece {
    int32_t index;
    int16_t flags;
    int16_t undescribed;  // not in the description: must stay as it is
};
TQ_DATADESC_BEGIN(SwapPiece)
    TQ_FIELD(FIELD_INTEGER, index, 1)
    TQ_FIELD(FIELD_SHORT, flags, 1)
TQ_DATADESC_END(SwapPiece)

// The first field belongs to the base description.
struct SwapRecord {
    float scale;
    int32_t offset;
    SwapPiece pieces[2];
    char name[4];
    float position[3];
};
TQ_DATADESC_BEGIN_DERIVED(SwapRecord, &TQ_DATADESC(SwapHead))
    TQ_OFFSET_FIELD(FIELD_INTEGER, offset, 1)
    TQ_EMBEDDED_FIELD(pieces, 2, SwapPiece)
    TQ_FIELD(FIELD_CHARACTER, name, 4)
    TQ_FIELD(FIELD_VECTOR, position, 1)
TQ_DATADESC_END(SwapRecord)

TEST(ByteSwap, DescriptionWithBaseAndEmbeddedRecords) {
    const DataDescription& desc = TQ_DATADESC(SwapRecord);
    ASSERT_EQ(desc.fieldCount, 4);
    EXPECT_STREQ(desc.name, "SwapRecord");
    EXPECT_EQ(desc.fields[0].flags, FIELDFLAG_OFFSET);
    EXPECT_EQ(desc.fields[1].offset, 8);
    EXPECT_EQ(desc.fields[1].byteSize, 8);  // the stride of the embedded records
    EXPECT_EQ(desc.fields[3].count, 1);

    SwapRecord record = {};
    record.scale = 2.0f;
    record.offset = 0x01020304;
    record.pieces[0] = {0x0A0B0C0D, 0x0102, 0x0304};
    record.pieces[1] = {0x11121314, 0x1516, 0x1718};
    std::memcpy(record.name, "abc", 4);
    record.position[0] = 1.0f;
    record.position[2] = -2.0f;

    SwapRecord big;
    std::memset(&big, 0, sizeof(big));
    ByteSwap_SwapDataDesc(BYTESWAP_FLAG_SWAP, &big, &record, desc);
    EXPECT_EQ(big.scale, ByteSwapFloat(2.0f));
    EXPECT_EQ(big.offset, 0x04030201);
    EXPECT_EQ(big.pieces[0].index, 0x0D0C0B0A);
    EXPECT_EQ(big.pieces[0].flags, 0x0201);
    EXPECT_EQ(big.pieces[0].undescribed, 0);  // not copied either
    EXPECT_EQ(big.pieces[1].index, 0x14131211);
    EXPECT_EQ(big.pieces[1].flags, 0x1615);
    EXPECT_STREQ(big.name, "abc");
    EXPECT_EQ(big.position[0], ByteSwapFloat(1.0f));
    EXPECT_EQ(big.position[2], ByteSwapFloat(-2.0f));

    // Swapping twice in place gives the record back.
    ByteSwap_SwapDataDesc(BYTESWAP_FLAG_SWAP, &big, nullptr, desc);
    EXPECT_EQ(big.scale, record.scale);
    EXPECT_EQ(big.offset, record.offset);
    EXPECT_EQ(big.pieces[1].index, record.pieces[1].index);
    EXPECT_EQ(big.position[2], record.position[2]);

    // Without the swap flag the described fields are copied.
    SwapRecord copy;
    std::memset(&copy, 0, sizeof(copy));
    ByteSwap_SwapDataDesc(0, &copy, &record, desc);
    EXPECT_EQ(copy.offset, record.offset);
    EXPECT_EQ(copy.pieces[1].flags, record.pieces[1].flags);
    EXPECT_EQ(copy.position[0], 1.0f);
}

}  // namespace
