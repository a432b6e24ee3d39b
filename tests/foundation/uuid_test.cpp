/*
 * Checks that 16-byte ids convert to text and back, that malformed text is refused, and that new
 * ids are distinct and carry the version 4 marks.
 */
#include <gtest/gtest.h>

#include <cstring>

#include "foundation/uuid.h"

namespace {

TEST(ObjectId, TextFormAndRoundTrip) {
    unsigned char id[16];
    for (int i = 0; i < 16; ++i) id[i] = (unsigned char)i;
    // 36 characters and the terminator.
    char text[37];
    EXPECT_TRUE(FormatObjectId(id, text, sizeof(text)));
    // The first three groups print their bytes in reverse, so bytes 0 to 3 read 03020100; the
    // remaining bytes print in storage order.
    EXPECT_STREQ(text, "03020100-0504-0706-0809-0a0b0c0d0e0f");
    unsigned char back[16];
    ASSERT_TRUE(ParseObjectId(text, back));
    EXPECT_TRUE(IsObjectIdEqual(id, back));
    ASSERT_TRUE(ParseObjectId("03020100-0504-0706-0809-0A0B0C0D0E0F", back));
    EXPECT_TRUE(IsObjectIdEqual(id, back));
    // An explicit length parses a text that is not terminated there.
    ASSERT_TRUE(ParseObjectId("03020100-0504-0706-0809-0a0b0c0d0e0f trailing", 36, back));

    char small[9];
    EXPECT_FALSE(FormatObjectId(id, small, sizeof(small)));
    EXPECT_STREQ(small, "03020100");
}

TEST(ObjectId, MalformedTextsFailAndLeaveTheIdAlone) {
    const char* bad[] = {
        "",
        "03020100-0504-0706-0809-0a0b0c0d0e0",    // short
        "03020100-0504-0706-0809-0a0b0c0d0e0f0",  // long
        "03020100x0504-0706-0809-0a0b0c0d0e0f",   // separator
        "0302010g-0504-0706-0809-0a0b0c0d0e0f",   // not hex
        "{03020100-0504-0706-0809-0a0b0c0d0e}",   // braces
        " 3020100-0504-0706-0809-0a0b0c0d0e0f",
    };
    for (const char* text : bad) {
        unsigned char id[16];
        // A known fill shows whether a failed parse wrote to the id.
        std::memset(id, 0xab, sizeof(id));
        EXPECT_FALSE(ParseObjectId(text, id)) << text;
        EXPECT_EQ(id[0], 0xab) << text;
    }
    unsigned char id[16];
    EXPECT_FALSE(ParseObjectId(static_cast<const char*>(nullptr), id));
}

TEST(ObjectId, CreatedIdsAreVersion4AndDistinct) {
    ObjectId16 a, b;
    CreateObjectId(&a);
    CreateObjectId(&b);
    EXPECT_TRUE(IsObjectIdValid(a));
    EXPECT_FALSE(IsObjectIdEqual(a, b));
    char text[37];
    FormatObjectId(a, text, sizeof(text));
    // Character 14 is the version digit. Character 19 holds the variant, whose top bits are 10,
    // leaving only 8, 9, a or b.
    EXPECT_EQ(text[14], '4');
    EXPECT_NE(std::strchr("89ab", text[19]), nullptr);
    InvalidateObjectId(&a);
    EXPECT_FALSE(IsObjectIdValid(a));
}

}  // namespace
