/*
 * Covers the KeyValues text format from parsing to saving, along with the tree operations beneath
 * it. Text enters through LoadFromBuffer or ReadFile, which put the first top-level key into the
 * node they are called on and link further ones behind it as peers. The tests then read the tree
 * by key name, or save it back to text and compare. Log messages are captured to check why a load
 * was refused, and tests that need real files write them to a directory of their own.
 */
#include "foundation/keyvalues.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>

#include "foundation/utlbuffer.h"
#include "platform/base/logging.h"

namespace {

// Gathers messages in one string, so tests can search for the file name or the reason in an error.
struct Quiet : ILoggingListener {
    std::string text;
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
};

// Gives each test a log capture and an empty directory, and undoes the condition symbols a test
// has defined, since these are shared by all KeyValues objects.
class KeyValuesTest : public testing::Test {
protected:
    void SetUp() override {
        LoggingSystem_RegisterLoggingListener(&m_log);
        // The process id and the test name make the path unique, so test processes running side by
        // side do not overwrite or delete each other's files.
        m_dir = std::filesystem::temp_directory_path() /
                ("tq_keyvalues_" + std::to_string(::getpid()) + "_" +
                 testing::UnitTest::GetInstance()->current_test_info()->name());
        std::filesystem::create_directories(m_dir);
    }
    void TearDown() override {
        LoggingSystem_UnregisterLoggingListener(&m_log);
        KeyValues::ResetConditionSymbols();
        // The overload taking an error code does not throw, so a directory that cannot be removed
        // does not fail the test.
        std::error_code ignored;
        std::filesystem::remove_all(m_dir, ignored);
    }
    std::string Write(const char* name, const std::string& text) {
        const std::filesystem::path path = m_dir / name;
        // Binary mode writes line ends exactly as given. The stream is a temporary that closes at
        // the end of this statement, so the file is complete before its path is returned.
        std::ofstream(path, std::ios::binary) << text;
        return path.string();
    }
    // Turns a tree into text, so that two trees can be compared as strings.
    static std::string Saved(const KeyValues& kv) {
        std::string text;
        kv.RecursiveSaveToFile(text);
        return text;
    }

    Quiet m_log;
    std::filesystem::path m_dir;
};

TEST_F(KeyValuesTest, TokensCommentsAndEscapes) {
    KeyValues* kv = new KeyValues("x");
    // The escapes pass through two readers: C++ first, then the parser. For "path" the parser sees
    // models\player, where \p is no known escape, so the backslash stays.
    ASSERT_TRUE(kv->LoadFromBuffer("test",
                                   "// leading comment\n"
                                   "\"GameInfo\"\n"
                                   "{\n"
                                   "  game  \"Half of \\\"it\\\"\"   // trailing comment\n"
                                   "  \"Line\" \"a\\nb\\tc\\\\d\"\n"
                                   "  \"path\" \"models\\player\"\n"  // unknown escape kept
                                   "  Count 42\n"
                                   "  SCALE 1.5\n"
                                   "  \"FileSystem\" { \"SteamAppId\" \"7\" \"x\" \"\" }\n"
                                   "}\n"));
    // The node was made as "x" and takes the name of the first top-level key in the text.
    EXPECT_STREQ(kv->GetName(), "GameInfo");
    EXPECT_STREQ(kv->GetString("game"), "Half of \"it\"");
    EXPECT_STREQ(kv->GetString("line"), "a\nb\tc\\d");
    EXPECT_STREQ(kv->GetString("path"), "models\\player");
    // Unquoted numbers stay text but convert on request.
    EXPECT_EQ(kv->GetDataType("count"), KeyValues::TYPE_STRING);
    EXPECT_EQ(kv->GetInt("count"), 42);
    EXPECT_FLOAT_EQ(kv->GetFloat("scale"), 1.5f);
    EXPECT_EQ(kv->GetInt("missing", -3), -3);
    EXPECT_STREQ(kv->GetString("missing", "dflt"), "dflt");
    KeyValues* fs = kv->FindKey("filesystem");
    ASSERT_NE(fs, nullptr);
    // A node that holds a block has no value of its own, hence TYPE_NONE.
    EXPECT_EQ(fs->GetDataType(), KeyValues::TYPE_NONE);
    EXPECT_EQ(fs->GetInt("steamappid"), 7);
    // The key is present with an empty value, so the default is not used. Defaults are for missing
    // keys.
    EXPECT_STREQ(fs->GetString("x", "unused"), "");
    EXPECT_EQ(kv->FindKey("nothere"), nullptr);
    // Skips the plain values in front and returns the first block, while GetFirstValue returns the
    // first key with a value.
    EXPECT_EQ(kv->GetFirstTrueSubKey(), fs);
    EXPECT_STREQ(kv->GetFirstValue()->GetName(), "game");
    kv->Destroy();
}

TEST_F(KeyValuesTest, LaterTopLevelKeysBecomePeers) {
    KeyValues kv("x");
    // Line breaks carry no meaning here: three top-level keys on one line still give a root with
    // two peers.
    ASSERT_TRUE(kv.LoadFromBuffer("test", "first { a 1 } second 2 third { }"));
    EXPECT_STREQ(kv.GetName(), "first");
    ASSERT_NE(kv.GetNextKey(), nullptr);
    EXPECT_STREQ(kv.GetNextKey()->GetName(), "second");
    EXPECT_STREQ(kv.GetNextKey()->GetString(), "2");
    ASSERT_NE(kv.GetNextKey()->GetNextKey(), nullptr);
    EXPECT_STREQ(kv.GetNextKey()->GetNextKey()->GetName(), "third");
    EXPECT_EQ(kv.GetNextKey()->GetNextKey()->GetNextKey(), nullptr);
    // Loading again replaces everything (the old peers are freed, not leaked).
    ASSERT_TRUE(kv.LoadFromBuffer("test", "only { }"));
    EXPECT_STREQ(kv.GetName(), "only");
    EXPECT_EQ(kv.GetNextKey(), nullptr);
}

TEST_F(KeyValuesTest, Conditions) {
    // Lets "d" pass as false || true and makes "e" fail as true && !true. TearDown removes the
    // symbol again.
    KeyValues::DefineConditionSymbol("$PS3");
    KeyValues kv("x");
    // A condition may stand after a value, between a block's name and its '{', or after the
    // closing '}'. With $X360 and $OSX unset, "f" works out as !(false || false) && true and is
    // kept.
    ASSERT_TRUE(kv.LoadFromBuffer("test",
                                  "root {\n"
                                  "  a 1 [$WIN32]\n"
                                  "  b 2 [$X360]\n"
                                  "  c 3 [!$X360]\n"
                                  "  d 4 [$X360 || $PS3]\n"
                                  "  e 5 [$WIN32 && !$PS3]\n"
                                  "  f 6 [ !( $X360 || $OSX ) && $windows ]\n"
                                  "  blockOn [$WIN32] { x 1 }\n"
                                  "  blockOff [$X360] { x 1 }\n"
                                  "  after { x 1 } [$X360]\n"
                                  "}\n"));
    const char* kept[] = {"a", "c", "d", "f", "blockOn"};
    const char* dropped[] = {"b", "e", "blockOff", "after"};
    for (const char* name : kept) EXPECT_NE(kv.FindKey(name), nullptr) << name;
    for (const char* name : dropped) EXPECT_EQ(kv.FindKey(name), nullptr) << name;

    // A caller's own symbol procedure replaces the defined set.
    KeyValues other("x");
    // The procedure is asked instead of the defined symbols, so the usual outcome turns round:
    // $WIN32 is now false and $X360 true.
    ASSERT_TRUE(other.LoadFromBuffer("test", "r { a 1 [$WIN32] b 2 [$X360] }", nullptr, nullptr,
                                     [](const char* symbol) { return std::string(symbol) == "$X360"; }));
    EXPECT_EQ(other.FindKey("a"), nullptr);
    EXPECT_NE(other.FindKey("b"), nullptr);
}

// A refused text must do two things: log a message that names the source, and leave the target
// node as it was.
TEST_F(KeyValuesTest, MalformedTextIsRefused) {
    const char* cases[] = {
        "a { b \"unterminated }",
        "a { b 1 ",              // missing '}'
        "} a { }",               // stray '}'
        "a { b 1 } }",
        "a",                     // key without value
        "a { { } }",             // block without a name
        "a { b 1 [$WIN32 }",     // condition not closed
        "a { b 1 [$WIN32 ||] }", // malformed condition
        "a { b 1 [(((($X]}",
        "#include",
    };
    for (const char* text : cases) {
        KeyValues kv("untouched");
        // Cleared for each case, or the message from an earlier one would satisfy the check.
        m_log.text.clear();
        EXPECT_FALSE(kv.LoadFromBuffer("bad.txt", text)) << text;
        EXPECT_NE(m_log.text.find("bad.txt"), std::string::npos) << text;
        EXPECT_STREQ(kv.GetName(), "untouched") << text;
    }
}

TEST_F(KeyValuesTest, DeepNestingIsRefusedCleanly) {
    // Builds depth blocks around one leaf; a depth of 2 gives "k {k {leaf 1}}".
    const auto nested = [](int depth) {
        std::string text;
        for (int i = 0; i < depth; ++i) text += "k {";
        text += "leaf 1";
        for (int i = 0; i < depth; ++i) text += "}";
        return text;
    };
    KeyValues ok("x");
    EXPECT_TRUE(ok.LoadFromBuffer("deep", nested(KEYVALUES_MAX_NESTING).c_str()));
    // One level past the limit checks the boundary. The depth of 200000 checks that the parser
    // stops at the limit instead of using up the call stack.
    for (int depth : {KEYVALUES_MAX_NESTING + 1, 200000}) {
        KeyValues kv("x");
        m_log.text.clear();
        EXPECT_FALSE(kv.LoadFromBuffer("deep", nested(depth).c_str())) << depth;
        EXPECT_NE(m_log.text.find("nested too deeply"), std::string::npos);
    }
}

TEST_F(KeyValuesTest, IncludeAndBaseFiles) {
    // The include and base lines name these files without a directory, and the test does not
    // change its working directory, so they have to be found beside main.txt.
    Write("extra.txt", "included { v 1 }\n");
    Write("base.txt",
          "main { own \"base\" fromBase \"yes\" sub { deep 1 kept 2 } }\n"
          "baseOnly { z 1 }\n");
    const std::string mainPath = Write("main.txt",
                                       "#include \"extra.txt\"\n"
                                       "#base \"base.txt\"\n"
                                       "main { own \"main\" sub { deep 9 } }\n");
    KeyValues kv("x");
    ASSERT_TRUE(kv.ReadFile(nullptr, mainPath.c_str()));
    EXPECT_STREQ(kv.GetName(), "main");
    EXPECT_STREQ(kv.GetString("own"), "main");      // present: not overwritten
    EXPECT_STREQ(kv.GetString("fromBase"), "yes");  // missing: merged in
    // Merging goes down into blocks that both files have: "deep" keeps the 9 from main.txt over
    // the base's 1, while "kept" is added from the base.
    EXPECT_EQ(kv.FindKey("sub")->GetInt("deep"), 9);
    EXPECT_EQ(kv.FindKey("sub")->GetInt("kept"), 2);
    // Included keys follow as peers, then the base's own top-level keys.
    ASSERT_NE(kv.GetNextKey(), nullptr);
    // The root is still "main", although the include line comes before it in the text. Included
    // keys are linked behind the file's own.
    EXPECT_STREQ(kv.GetNextKey()->GetName(), "included");
    ASSERT_NE(kv.GetNextKey()->GetNextKey(), nullptr);
    EXPECT_STREQ(kv.GetNextKey()->GetNextKey()->GetName(), "baseOnly");
}

TEST_F(KeyValuesTest, IncludeCyclesAndMissingFiles) {
    // A file that includes itself is stopped by the nesting limit, and that fails the whole load.
    // A missing include, in contrast, is logged and the rest of the file is still read.
    const std::string loop = Write("loop.txt", "#include \"loop.txt\"\nk 1\n");
    KeyValues kv("x");
    EXPECT_FALSE(kv.ReadFile(nullptr, loop.c_str()));
    EXPECT_NE(m_log.text.find("nested too deeply"), std::string::npos);

    // A missing include is reported and skipped.
    const std::string main = Write("main.txt", "#include \"nothere.txt\"\nk 1\n");
    m_log.text.clear();
    KeyValues withMissing("x");
    EXPECT_TRUE(withMissing.ReadFile(nullptr, main.c_str()));
    EXPECT_NE(m_log.text.find("nothere.txt"), std::string::npos);

    KeyValues missing("x");
    // When the main file itself is absent the load fails, and the node keeps its name.
    EXPECT_FALSE(missing.ReadFile(nullptr, (m_dir / "absent.txt").string().c_str()));
    EXPECT_STREQ(missing.GetName(), "x");
}

TEST_F(KeyValuesTest, SaveLoadAndCopies) {
    KeyValues* root = new KeyValues("Root");
    // Quotes, a newline, a tab and a backslash all have to be escaped on saving for the text to
    // come back unchanged.
    root->SetString("text", "say \"hi\"\n\tback\\slash");
    root->SetInt("count", -7);
    root->SetFloat("scale", 0.5f);
    root->SetColor("tint", Color(1, 2, 3, 4));
    root->FindKey("block", true)->SetString("inner", "v");
    // An address would mean nothing once read back, so the key is left out of the saved text. In
    // memory it stays readable through ReadPointer.
    root->SetPtr("ptr", root);  // pointers are not written

    const std::string text = Saved(*root);
    KeyValues reread("x");
    ASSERT_TRUE(reread.LoadFromBuffer("saved", text.c_str()));
    EXPECT_STREQ(reread.GetString("text"), "say \"hi\"\n\tback\\slash");
    EXPECT_EQ(reread.GetInt("count"), -7);
    EXPECT_FLOAT_EQ(reread.GetFloat("scale"), 0.5f);
    EXPECT_EQ(reread.GetColor("tint"), Color(1, 2, 3, 4));
    EXPECT_STREQ(reread.FindKey("block")->GetString("inner"), "v");
    EXPECT_EQ(reread.FindKey("ptr"), nullptr);
    EXPECT_EQ(root->ReadPointer("ptr"), root);
    // The key exists but holds an int, so there is no pointer to return.
    EXPECT_EQ(root->ReadPointer("count"), nullptr);

    KeyValues* copy = root->MakeCopy();
    // Pointers are not part of the text, so this comparison says nothing about whether "ptr" was
    // copied.
    EXPECT_EQ(Saved(*copy), text);
    copy->Destroy();

    // DeepCopyFrom takes the peers too.
    KeyValues loaded("x");
    ASSERT_TRUE(loaded.LoadFromBuffer("t", "a { b 1 } c { d 2 }"));
    KeyValues target("target");
    target.DeepCopyFrom(loaded);
    EXPECT_EQ(Saved(target), Saved(loaded));
    ASSERT_NE(target.GetNextKey(), nullptr);
    // The peer must be a node of its own: each tree frees its peers, so a shared one would be
    // freed twice.
    EXPECT_NE(target.GetNextKey(), loaded.GetNextKey());
    root->Destroy();

    // The buffer forms read from the get position and append at the put position.
    const char source[] = "junk a { b \"1\" }";
    // The size leaves out the closing NUL of the literal, so the buffer holds just the text.
    CUtlBuffer in(source, static_cast<int>(sizeof(source) - 1), CUtlBuffer::READ_ONLY | CUtlBuffer::TEXT_BUFFER);
    // "junk " is five characters long, so reading starts at the "a".
    in.SeekGet(CUtlBuffer::SEEK_HEAD, 5);
    KeyValues fromBuffer("x");
    ASSERT_TRUE(fromBuffer.LoadFromBuffer("buffer", in));
    EXPECT_EQ(fromBuffer.GetInt("b"), 1);
    CUtlBuffer out(0, 0, CUtlBuffer::TEXT_BUFFER);
    fromBuffer.RecursiveSaveToFile(out);
    // The length comes from the put position, so the comparison does not depend on a NUL at the
    // end of the buffer.
    EXPECT_EQ(std::string(static_cast<const char*>(out.Base()), static_cast<size_t>(out.TellPut())),
              Saved(fromBuffer));
}

TEST_F(KeyValuesTest, ValueSettersAndStructure) {
    KeyValues kv("root");
    kv.SetInt("n", 5);
    EXPECT_EQ(kv.GetDataType("n"), KeyValues::TYPE_INT);
    EXPECT_STREQ(kv.GetString("n"), "5");
    kv.SetString("N", "replaced");  // same key, case-insensitive
    EXPECT_STREQ(kv.GetString("n"), "replaced");
    // This needs 40 bits, so a value squeezed through a 32-bit int would come back changed.
    kv.SetUint64("big", 0xFFFFFFFFFFull);
    EXPECT_EQ(kv.GetUint64("big"), 0xFFFFFFFFFFull);
    // Giving the node itself a value discards the block it held, along with the keys "n" and
    // "big".
    kv.AssignText("own");
    EXPECT_STREQ(kv.GetString(), "own");
    EXPECT_EQ(kv.FindKey("n"), nullptr);  // a node holds a value or a block, not both

    KeyValues block("b");
    KeyValues* sub = new KeyValues("sub");
    block.AddSubKey(sub);
    EXPECT_FALSE(block.IsEmpty());
    // Unlinks the child without freeing it, so the caller owns it again and has to destroy it
    // below.
    block.RemoveSubKey(sub);
    EXPECT_TRUE(block.IsEmpty());
    EXPECT_EQ(block.GetFirstSubKey(), nullptr);
    sub->Destroy();
    // New keys are named by number, starting at 1 in an empty block and counting up.
    EXPECT_STREQ(block.CreateNewKey()->GetName(), "1");
    EXPECT_STREQ(block.CreateNewKey()->GetName(), "2");

    // A chained node answers look-ups that miss.
    KeyValues fallback("f");
    fallback.SetString("only", "there");
    block.ChainKeyValue(&fallback);
    // The block itself has just the keys "1" and "2", so this answer comes from the chained node.
    EXPECT_STREQ(block.GetString("only"), "there");
}

TEST_F(KeyValuesTest, InferredTypes) {
    struct Case {
        const char* text;
        KeyValues::types_t type;
    };
    // The whole text, apart from blanks around it, must read as a number; "12abc" and "1 2" stay
    // strings. A point or an exponent makes it a float, and so does a whole number too large for
    // an int, such as 99999999999. An exponent without digits, as in "1e", is not a number.
    const Case cases[] = {
        {"12", KeyValues::TYPE_INT},         {" -3 ", KeyValues::TYPE_INT},      {"+7", KeyValues::TYPE_INT},
        {"1.5", KeyValues::TYPE_FLOAT},      {"-.5", KeyValues::TYPE_FLOAT},     {"2e3", KeyValues::TYPE_FLOAT},
        {"3.", KeyValues::TYPE_FLOAT},       {"99999999999", KeyValues::TYPE_FLOAT},
        {"12abc", KeyValues::TYPE_STRING},   {"1 2", KeyValues::TYPE_STRING},    {"", KeyValues::TYPE_STRING},
        {"nan", KeyValues::TYPE_STRING},     {"inf", KeyValues::TYPE_STRING},    {"0x10", KeyValues::TYPE_STRING},
        {".", KeyValues::TYPE_STRING},       {"-", KeyValues::TYPE_STRING},      {"1e", KeyValues::TYPE_STRING},
    };
    for (const Case& c : cases) {
        KeyValues kv("k");
        // A null key name addresses the node itself, not a child.
        kv.SetString(nullptr, c.text);
        EXPECT_EQ(kv.GetInferredType(), c.type) << '"' << c.text << '"';
    }
    int value = 0;
    EXPECT_TRUE(KeyValues::IsWholeInt("-2147483648", &value));
    // Written as a subtraction because 2147483648 does not fit an int, so the lowest int cannot be
    // written directly as an int literal.
    EXPECT_EQ(value, -2147483647 - 1);
    // One above the highest int, so it is refused rather than wrapped round.
    EXPECT_FALSE(KeyValues::IsWholeInt("2147483648"));
}

}  // namespace
