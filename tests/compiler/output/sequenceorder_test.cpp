/*
 * Checks which index each sequence gets when a model is compiled over a .mdl that is already on
 * disk. A test writes a first model, replaces the sequence list in g_compileState, writes again to
 * the same path, and compares the console text and the labels read back. The first write has to
 * come before the new list is built, because the file it leaves is what the second write is
 * matched against.
 */
#include "writer_fixture.h"

#include "bones/studiohdr_view.h"

#include <cstdio>
#include <fstream>

namespace {

std::string s_answers;
size_t s_answerAt = 0;
// The cast to unsigned char keeps a byte such as 0xFF from looking like EOF. Once the script is
// used up, every further call returns EOF again.
int ScriptedAnswer() { return s_answerAt < s_answers.size() ? static_cast<unsigned char>(s_answers[s_answerAt++]) : EOF; }

class SequenceOrderTest : public WriterTest {
protected:
    // Writes a first model with `names` so that it lies on disk.
    void WriteExisting(const std::vector<const char*>& names) {
        BuildSequences(names);
        ASSERT_EQ(Write().status, 0);
    }
    void BuildSequences(const std::vector<const char*>& names) {
        // Clearing first makes the names the whole list, so the sequences that BuildModel added
        // are gone as well.
        g_compileState.sequences.Clear();
        for (const char* name : names) AddSequence(name, 0);
    }
    std::vector<std::string> WrittenLabels() {
        const std::string bytes = ReadOutput(MdlPath());
        std::vector<uint32_t> words = AlignedCopy(bytes);
        CStudioHdr model(words.data(), bytes.size());
        // Labels are copied into strings, so the result outlives the local file bytes. A null
        // label becomes "?", which makes a comparison fail instead of building a string from null.
        std::vector<std::string> labels;
        for (int i = 0; i < model.GetNumSeq(); ++i) labels.emplace_back(model.pSeqLabel(i) ? model.pSeqLabel(i) : "?");
        return labels;
    }
    void Answer(const char* answers) {
        s_answers = answers;
        s_answerAt = 0;
        SetSequencePromptInput(ScriptedAnswer);
    }
};

}  // namespace

TEST_F(SequenceOrderTest, NoExistingFileKeepsScriptOrderSilently) {
    BuildModel();
    const WriterRun run = Write();
    ASSERT_EQ(run.status, 0);
    EXPECT_EQ(run.console.find("preexisting"), std::string::npos);
    EXPECT_EQ(run.console.find("remapping"), std::string::npos);
    EXPECT_EQ(WrittenLabels(), (std::vector<std::string>{"idle", "walk"}));
}

TEST_F(SequenceOrderTest, NoExistingFileWithRemappingRequiredIsFatal) {
    BuildModel();
    g_compileState.errorOnSequenceRemappingFailure = true;
    const WriterRun run = Write();
    EXPECT_EQ(run.status, 255);
    EXPECT_NE(run.console.find("This model requires a sequence remapping match. Please sync to the latest model on "
                               "disk before recompiling.\n"),
              std::string::npos);
}

TEST_F(SequenceOrderTest, SameNamesInAnotherOrderKeepTheirIndices) {
    BuildModel();
    WriteExisting({"a", "b", "c"});
    // On disk a, b and c hold 0, 1 and 2. In the new script a stands at 1 and has to go back to 0,
    // which is the move the message names.
    BuildSequences({"c", "a", "b"});
    const WriterRun run = Write();
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("Loading preexisting model: " + MdlPath() + "\n"), std::string::npos);
    EXPECT_NE(run.console.find("   Found 3 preexisting sequences.\n"), std::string::npos);
    EXPECT_NE(run.console.find("Building sequence index remapping table...\n"), std::string::npos);
    EXPECT_NE(run.console.find("Sequence indices need re-ordering.\n"), std::string::npos);
    EXPECT_NE(run.console.find("   Remapping sequence 1 to index 0 (a) to retain existing order.\n"), std::string::npos);
    EXPECT_EQ(WrittenLabels(), (std::vector<std::string>{"a", "b", "c"}));
}

TEST_F(SequenceOrderTest, UnchangedOrderNeedsNoReordering) {
    BuildModel();
    WriteExisting({"a", "b"});
    const WriterRun run = Write();
    ASSERT_EQ(run.status, 0);
    EXPECT_NE(run.console.find("No re-ordering required.\n"), std::string::npos);
}

TEST_F(SequenceOrderTest, RenamedSequenceTakesTheFreedIndex) {
    BuildModel();
    WriteExisting({"a", "b", "c"});
    // a and c keep 0 and 2. Dropping b leaves index 1 open, and d, the only name not on disk,
    // fills it although the script lists it last.
    BuildSequences({"a", "c", "d"});
    const WriterRun run = Write();
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("  Found new sequence \"d\" using index of old sequence \"c\".\n"), std::string::npos);
    EXPECT_EQ(WrittenLabels(), (std::vector<std::string>{"a", "d", "c"}));
}

TEST_F(SequenceOrderTest, ExtraSequenceIsAppended) {
    BuildModel();
    WriteExisting({"a"});
    // z comes first in the script, but a already owns index 0 on disk, so z lands at 1.
    BuildSequences({"z", "a"});
    const WriterRun run = Write();
    ASSERT_EQ(run.status, 0) << run.console;
    EXPECT_NE(run.console.find("  Found new sequence \"z\" using index of old sequence \"a\".\n"), std::string::npos);
    EXPECT_EQ(WrittenLabels(), (std::vector<std::string>{"a", "z"}));
}

TEST_F(SequenceOrderTest, DeletionNeedsConfirmation) {
    struct Case {
        const char* answers;
        bool allowed;
    };
    // Other characters are skipped; the end of input answers "n".
    const Case cases[] = {{"y", true}, {"x\ny", true}, {"n", false}, {"", false}, {"qq", false}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.answers);
        // A test body gets a single fixture, so each case tears it down and sets it up again by
        // hand. This stays balanced with the SetUp before the body and the TearDown after it.
        TearDown();
        SetUp();
        BuildModel();
        WriteExisting({"a", "b", "c"});
        BuildSequences({"a", "c"});
        Answer(c.answers);
        const WriterRun run = Write();
        EXPECT_NE(run.console.find("\nThis model has fewer sequences than its predecessor.\nPlease confirm sequence "
                                   "deletion: [y/n] "),
                  std::string::npos);
        if (c.allowed) {
            ASSERT_EQ(run.status, 0) << run.console;
            // With b gone the gap closes, and c moves from index 2 to 1.
            EXPECT_EQ(WrittenLabels(), (std::vector<std::string>{"a", "c"}));
        } else {
            EXPECT_EQ(run.status, 255);
            EXPECT_NE(run.console.find("Model contains fewer sequences than its predecessor!\n"), std::string::npos);
        }
    }
}

TEST_F(SequenceOrderTest, CorruptOldFileCountsAsNoSequences) {
    // The explicit length 8 keeps the zero bytes, where a plain C string would end at the first
    // one. The 500 bytes of 0xFF make every 32-bit field among them read as -1.
    const std::vector<std::string> corrupt = {
        "",                                               // empty
        "IDST",                                           // too short
        std::string("IDST\x31\0\0\0", 8) + std::string(500, '\xff'),  // offsets everywhere
    };
    for (const std::string& bytes : corrupt) {
        TearDown();
        SetUp();
        BuildModel();
        WriteTestFileAt(MdlPath(), bytes);
        WriterRun run = Write();
        ASSERT_EQ(run.status, 0) << run.console;
        EXPECT_NE(run.console.find("Zero-size file or no sequences.\n"), std::string::npos);
        EXPECT_EQ(WrittenLabels(), (std::vector<std::string>{"idle", "walk"}));

        // The run above replaced the damaged file with a good one, so the damage has to be put
        // back.
        WriteTestFileAt(MdlPath(), bytes);
        g_compileState.errorOnSequenceRemappingFailure = true;
        run = Write();
        EXPECT_EQ(run.status, 255);
        EXPECT_NE(run.console.find("Zero-size file or no sequences. This model requires a sequence remapping match.\n"),
                  std::string::npos);

        WriteTestFileAt(MdlPath(), bytes);
        // errorOnSequenceRemappingFailure is still set from the run before. A model declared to
        // have no sequences passes all the same, and without the message.
        g_compileState.modelHasNoSequences = true;
        run = Write();
        EXPECT_EQ(run.status, 0);
        EXPECT_EQ(run.console.find("Zero-size file"), std::string::npos);
    }
}
