/*
 * Exercises the string comparison, path, formatting, string container and binary block helpers on
 * short literal inputs. For functions that write into a fixed buffer, both outcomes are checked:
 * the return value that reports whether the result fitted, and the terminated text left behind.
 * Composed and canonical paths come out with backslashes whichever slash went in. Several tests
 * carry one buffer through a series of calls, so the order of their lines matters.
 */
#include <gtest/gtest.h>

#include <cstdlib>
#include <cstring>
#include <string>

#include "foundation/fmtstr.h"
#include "foundation/strtools.h"
#include "foundation/utlbinaryblock.h"
#include "foundation/utlstring.h"

namespace {

TEST(StrTools, CompareNoCase) {
    EXPECT_EQ(K_StrCompareNoCase("Bone01", "bONE01"), 0);
    EXPECT_LT(K_StrCompareNoCase("abc", "ABD"), 0);
    // The first three letters are equal after folding, and the longer string then sorts last.
    EXPECT_GT(K_StrCompareNoCase("abcd", "ABC"), 0);
    // Only A-Z fold, so '_' (0x5f) sorts below the folded 'a' (0x61).
    EXPECT_LT(K_StrCompareNoCase("_", "A"), 0);
    // Null is ordered before the empty string, not treated as equal to it.
    EXPECT_LT(K_StrCompareNoCase(nullptr, ""), 0);
    EXPECT_EQ(K_StrNCompareNoCase("HelloWorld", "helloThere", 5), 0);
    // The sixth letters, 'W' and 'T', are the first to differ.
    EXPECT_NE(K_StrNCompareNoCase("HelloWorld", "helloThere", 6), 0);
}

TEST(StrTools, SkipPrefixAndSearch) {
    const char* text = "MODEL_foo";
    // The result points into text just past the prefix, so it is valid only as long as text is. No
    // match gives null.
    EXPECT_EQ(K_SkipPrefixNoCase(text, "model_"), text + 6);
    EXPECT_EQ(K_SkipPrefixNoCase(text, "mesh"), nullptr);
    const char* hay = "path/To/Thing";
    EXPECT_EQ(K_StrStrNoCase(hay, "to/t"), hay + 5);
    EXPECT_EQ(K_StrStrNoCase(hay, "nope"), nullptr);
}

TEST(StrTools, BoundedCopyCatAndFormatReportTruncation) {
    // Room for five characters and the terminator: "hello" just fits and "hello!" is one too long.
    char buf[6];
    EXPECT_TRUE(K_StrCopyBounded(buf, "hello", sizeof(buf)));
    EXPECT_FALSE(K_StrCopyBounded(buf, "hello!", sizeof(buf)));
    EXPECT_STREQ(buf, "hello");
    K_StrCopyBounded(buf, "ab", sizeof(buf));
    EXPECT_TRUE(K_StrCatBounded(buf, "cde", sizeof(buf)));
    // "abcde" already fills the buffer, so nothing of "f" is added and the text stays terminated.
    EXPECT_FALSE(K_StrCatBounded(buf, "f", sizeof(buf)));
    EXPECT_STREQ(buf, "abcde");

    EXPECT_EQ(K_FormatBounded(buf, sizeof(buf), "%d", 42), 2);
    EXPECT_STREQ(buf, "42");
    // "texcoord$7" has 10 characters. As with snprintf, a result not below the buffer size means
    // that the text was cut.
    EXPECT_EQ(K_FormatBounded(buf, sizeof(buf), "texcoord$%d", 7), 10);  // would-be length
    EXPECT_STREQ(buf, "texco");

    char* dup = K_StrDup("copy");
    ASSERT_NE(dup, nullptr);
    EXPECT_STREQ(dup, "copy");
    // The caller owns the copy and releases it with free, so K_StrDup has to allocate with the
    // malloc family and not with new.
    std::free(dup);
    EXPECT_EQ(K_StrDup(nullptr), nullptr);
}

TEST(StrTools, FileNameParts) {
    // Either slash ends a directory, and the last one of either kind counts.
    EXPECT_STREQ(K_FileNamePart("a\\b/c.tqd"), "c.tqd");
    EXPECT_STREQ(K_FileNamePart(""), "");
    EXPECT_EQ(K_FileNamePart(static_cast<const char*>(nullptr)), nullptr);
    EXPECT_STREQ(K_FindExtension("a/b.c/d.tqd"), "tqd");
    // Only the last segment is searched, so the dot in the directory "b.c" does not start an
    // extension.
    EXPECT_EQ(K_FindExtension("a/b.c/d"), nullptr);
    EXPECT_EQ(K_FindExtension("noext"), nullptr);

    char out[8];
    EXPECT_TRUE(K_BareFileName("models\\hero.qc", out, sizeof(out)));
    EXPECT_STREQ(out, "hero");
    // Seven characters fit beside the terminator, which cuts "averylongname" to "averylo".
    EXPECT_FALSE(K_BareFileName("models\\averylongname.qc", out, sizeof(out)));
    EXPECT_STREQ(out, "averylo");

    char path[32] = "dir.v2/file.tqd";
    EXPECT_TRUE(K_DropExtension(path, path, sizeof(path)));  // in place
    EXPECT_STREQ(path, "dir.v2/file");
    // The new extension may come with or without its dot; exactly one dot is written either way.
    EXPECT_TRUE(K_ReplaceExtension(path, ".mdl", sizeof(path)));
    EXPECT_STREQ(path, "dir.v2/file.mdl");
    EXPECT_TRUE(K_ReplaceExtension(path, "vvd", sizeof(path)));
    EXPECT_STREQ(path, "dir.v2/file.vvd");
    char tight[10] = "a/b.c";
    // "a/b.longext" needs 11 characters and a terminator, more than the 10 available. The path
    // must stay whole then, not lose its old extension.
    EXPECT_FALSE(K_ReplaceExtension(tight, "longext", sizeof(tight)));
    EXPECT_STREQ(tight, "a/b.c");

    char dir[16];
    // The trailing separator is kept, so a file name can be appended directly.
    EXPECT_TRUE(K_ExtractDirPart("a\\b\\c.txt", dir, sizeof(dir)));
    EXPECT_STREQ(dir, "a\\b\\");
    EXPECT_FALSE(K_ExtractDirPart("c.txt", dir, sizeof(dir)));
    // The buffer still held the previous directory, so a failed call has to empty it.
    EXPECT_STREQ(dir, "");
}

TEST(StrTools, SlashesAndAbsolutePaths) {
    char p[] = "a/b\\c/";
    K_FixSlashes(p, '\\');
    EXPECT_STREQ(p, "a\\b\\c\\");
    EXPECT_TRUE(K_StripTrailingSlash(p));
    EXPECT_STREQ(p, "a\\b\\c");
    char root[] = "\\";
    // A lone slash is the root, and removing it would leave an empty path.
    EXPECT_FALSE(K_StripTrailingSlash(root));
    EXPECT_TRUE(K_IsAbsolutePath("c:\\x"));
    EXPECT_TRUE(K_IsAbsolutePath("/x"));
    EXPECT_FALSE(K_IsAbsolutePath("x\\y"));
    // On Windows "c:x" is relative to the current directory of drive c, so a drive letter alone
    // does not make a path absolute.
    EXPECT_FALSE(K_IsAbsolutePath("c:x"));
}

TEST(StrTools, ComposePath) {
    struct Case {
        const char* dir;
        const char* file;
        // The size told to the function, which may be less than the real array: 8 cuts "abc\defgh"
        // to seven characters.
        size_t size;
        const char* expected;
        bool ok;
    };
    const Case cases[] = {
        {"c:/game/models", "hero.mdl", 64, "c:\\game\\models\\hero.mdl", true},
        {"c:\\game\\", "sub/x.mdl", 64, "c:\\game\\sub\\x.mdl", true},
        {"", "x.mdl", 64, "x.mdl", true},
        {"abc", "defgh", 8, "abc\\def", false},
    };
    for (const Case& c : cases) {
        char out[64];
        EXPECT_EQ(K_ComposePath(c.dir, c.file, out, c.size), c.ok) << c.dir;
        EXPECT_STREQ(out, c.expected) << c.dir;
    }
}

TEST(StrTools, CollapseAndCanonical) {
    struct Case {
        const char* in;
        const char* collapsed;
        bool ok;
    };
    // Leading and doubled separators disappear, a final ".." leaves its separator behind, and a
    // ".." that would climb above the start is a failure.
    const Case cases[] = {
        {"a\\b\\..\\c", "a\\c", true},
        {"\\a\\\\b\\.\\c", "a\\b\\c", true},
        {"a/./b/../../c", "c", true},
        {"a\\..\\..\\b", "b", false},
        {"a\\b\\..", "a\\", true},
    };
    for (const Case& c : cases) {
        char buf[64];
        K_StrCopyBounded(buf, c.in, sizeof(buf));
        EXPECT_EQ(K_CollapseDotSegments(buf), c.ok) << c.in;
        // After a failure only the return value is checked, not the text left in the buffer.
        if (c.ok) {
            EXPECT_STREQ(buf, c.collapsed) << c.in;
        }
    }

    char out[64];
    EXPECT_TRUE(K_CanonicalPath("C:/Game//Models/./Sub/../Hero.MDL", out, sizeof(out)));
    EXPECT_STREQ(out, "c:\\game\\models\\hero.mdl");
    EXPECT_FALSE(K_CanonicalPath("c:\\..\\x", out, sizeof(out)));
    char small[8];
    EXPECT_FALSE(K_CanonicalPath("c:\\abcdefgh", small, sizeof(small)));
    EXPECT_STREQ(small, "c:\\abcd");
}

TEST(StrTools, RelativeTo) {
    struct Case {
        const char* full;
        const char* base;
        size_t size;
        const char* expected;
        bool ok;
    };
    // Each segment of the base beyond the common part costs one "..": from c:\game\a\b, leaving b
    // and a gives two, followed by models\hero.mdl.
    const Case cases[] = {
        {"c:\\game\\models\\hero.mdl", "c:\\game\\models", 64, "hero.mdl", true},
        {"c:\\game\\models\\hero.mdl", "C:/GAME/materials/", 64, "..\\models\\hero.mdl", true},
        {"c:\\game\\models\\hero.mdl", "c:\\game\\a\\b", 64, "..\\..\\models\\hero.mdl", true},
        {"c:\\gamex\\hero.mdl", "c:\\game", 64, "..\\gamex\\hero.mdl", true},  // whole segments only
        {"d:\\game\\hero.mdl", "c:\\game", 64, "", false},                     // no common root
        {"models\\hero.mdl", "other", 64, "", false},
        {"c:\\game\\models\\hero.mdl", "c:\\game\\x", 8, "", false},          // does not fit
    };
    for (const Case& c : cases) {
        // Filled beforehand so that the failing rows show the output being emptied.
        char out[64] = "junk";
        EXPECT_EQ(K_RelativeTo(c.full, c.base, out, c.size), c.ok) << c.full << " from " << c.base;
        EXPECT_STREQ(out, c.expected) << c.full << " from " << c.base;
    }
}

TEST(FmtStr, FormatsAndCuts) {
    CFmtStrN<8> s("texcoord$%d", 12);
    EXPECT_STREQ(s.Get(), "texcoor");
    // Length counts the characters kept, 7 of the 11 in "texcoord$12".
    EXPECT_EQ(s.Length(), 7);
    EXPECT_TRUE(s.IsTruncated());
    CFmtStr name("%s_%d", "bone", 3);
    EXPECT_STREQ(name, "bone_3");
    name.AppendFormat("/%s", "x");
    EXPECT_STREQ(name, "bone_3/x");
    EXPECT_EQ(name.Length(), 8);
}

TEST(UtlHeapString, SetAppendCompareAndMove) {
    CUtlHeapString s;
    EXPECT_STREQ(s.Get(), "");
    s.SetData("abcdef", 3);
    EXPECT_STREQ(s.Get(), "abc");
    s.AppendText("def");
    EXPECT_EQ(s.TextLength(), 6);
    // The source lies inside the string's own storage, which therefore must not be released or
    // overwritten before the text is read.
    s.SetData(s.Get() + 2, 3);  // from its own text
    EXPECT_STREQ(s.Get(), "cde");
    CUtlVector<CUtlHeapString> outputs;
    outputs.AddToTail(CUtlHeapString("a.mdl"));
    outputs.AddToTail(std::move(s));
    EXPECT_STREQ(outputs[1].Get(), "cde");
    EXPECT_TRUE(outputs[0] == "a.mdl");
    EXPECT_TRUE(CUtlHeapString("ab") < CUtlHeapString("abc"));
}

TEST(SplitStringList, NonEmptyPiecesInOrder) {
    // The empty pieces between the two separators and after the last one are dropped.
    SplitStringList list("a;;b;c;", ";");
    ASSERT_EQ(list.Count(), 3);
    EXPECT_STREQ(list[0], "a");
    EXPECT_STREQ(list[1], "b");
    EXPECT_STREQ(list[2], "c");
    const char* seps[] = {"::", ","};
    // Construct replaces the earlier pieces, so the count is 3 again and not 6.
    list.Construct("x::y,z", seps, 2);
    ASSERT_EQ(list.Count(), 3);
    EXPECT_STREQ(list[2], "z");
    list.Construct("", ";");
    EXPECT_EQ(list.Count(), 0);
}

TEST(UtlBinaryBlock, OwnedExternalAndCompare) {
    CUtlBinaryBlock block;
    const unsigned char bytes[] = {1, 2, 3, 4};
    EXPECT_TRUE(block.Set(bytes, 4));
    EXPECT_TRUE(block.SetLength(6));
    // The bytes gained by growing from 4 to 6 are zero.
    EXPECT_EQ(block[5], 0);
    CUtlBinaryBlock copy(block);
    EXPECT_TRUE(copy == block);
    // The copy has its own bytes, so changing it leaves block as it was.
    copy[0] = 9;
    EXPECT_FALSE(copy == block);
    // A negative length is refused and the old contents stay.
    EXPECT_FALSE(block.Set(nullptr, -1));
    EXPECT_EQ(block.Length(), 6);

    unsigned char storage[4];
    // The block starts empty over four bytes of the caller's memory. Writes land in storage
    // itself, which has to outlive the block.
    CUtlBinaryBlock external(storage, sizeof(storage), 0);
    EXPECT_TRUE(external.Set(bytes, 4));
    EXPECT_EQ(storage[3], 4);
    EXPECT_FALSE(external.SetLength(5));  // fixed external memory
    EXPECT_EQ(external.Length(), 4);
    // The const pointer selects a read-only view, on which Set fails even though two bytes would
    // fit.
    CUtlBinaryBlock readOnly(static_cast<const void*>(bytes), 4);
    EXPECT_FALSE(readOnly.Set(bytes, 2));
    unsigned char out[2];
    EXPECT_EQ(readOnly.Get(out, 2), 2);
    EXPECT_EQ(out[1], 2);
}

}  // namespace
