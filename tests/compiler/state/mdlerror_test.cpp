/*
 * Pins down what an error or a warning prints and what an error does before the compile ends.
 * Small hooks stand in for the script reader and the DMX clean-up: one supplies a position, the
 * other counts its calls. Each error is raised inside ExitStatusOf, so the test goes on and can
 * inspect the log, the recorded outputs and the files on disk. Hooks set by a test are cleared
 * again at its end.
 */
#include "state_test_util.h"

#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using MdlErrorTest = StateTest;

const char* s_positionFile = nullptr;
int s_positionLine = 0;
bool TestPosition(const char** fileName, int* line) {
    // A null file means no script is being read; the outputs are then left unwritten and the line
    // number is ignored.
    if (!s_positionFile) return false;
    *fileName = s_positionFile;
    *line = s_positionLine;
    return true;
}

int s_dmxUnloads = 0;
void CountDmxUnload() { ++s_dmxUnloads; }

TEST_F(MdlErrorTest, ErrorTextAndStatus) {
    struct Case {
        const char* scriptFile;  // null: no script being read
        bool parseCompletion;
        // The whole log, not a part of it. In the third case the position gives
        // "inc/bones.qci(12): - " on the first line, while the abort line still names crate.qc
        // from scriptFileName.
        const char* expected;
    };
    const Case cases[] = {
        {nullptr, false, "ERROR: bad thing 7\nERROR: Aborted Processing on 'crate.qc'\n"},
        {nullptr, true, "ERROR: bad thing 7\nERROR: Aborted Processing on 'crate.qc'\n\nRESULT: ERROR\n"},
        {"inc/bones.qci", false, "ERROR: inc/bones.qci(12): - bad thing 7\nERROR: Aborted Processing on 'crate.qc'\n"},
    };
    SetScriptPositionProvider(TestPosition);
    SetUnloadDmxFilesHook(CountDmxUnload);
    for (const Case& c : cases) {
        SCOPED_TRACE(c.expected);
        // The position provider and the unload hook were set before the loop and have to outlive
        // this reset, or the third case would lose its position and the unload count would stay 0.
        ResetProcessState();
        std::strcpy(g_compileState.scriptFileName, "crate.qc");
        g_options.parseCompletion = c.parseCompletion;
        s_positionFile = c.scriptFile;
        s_positionLine = 12;
        s_dmxUnloads = 0;
        log.text.clear();
        EXPECT_EQ(ExitStatusOf([] { MdlError("bad thing %d\n", 7); }), 255);
        EXPECT_EQ(log.text, c.expected);
        EXPECT_EQ(s_dmxUnloads, 1);
    }
    SetScriptPositionProvider(nullptr);
    SetUnloadDmxFilesHook(nullptr);
    s_positionFile = nullptr;
}

TEST_F(MdlErrorTest, LongMessagesArePrintedWhole) {
    // The bar printed after the 6000 characters marks the end: a message cut short at some buffer
    // size would lack it.
    const std::string line(6000, 'v');
    ExitStatusOf([&] { MdlError("%s|\n", line.c_str()); });
    EXPECT_NE(log.text.find(line + "|\n"), std::string::npos);
}

TEST_F(MdlErrorTest, ErrorDeletesTheOutputsWrittenSoFar) {
    const std::filesystem::path dir = std::filesystem::temp_directory_path() / "tq_state_outputs";
    std::filesystem::create_directories(dir);
    const std::string mdl = (dir / "a.mdl").string();
    const std::string vvd = (dir / "a.vvd").string();
    const std::string keep = (dir / "source.tqd").string();
    // Each stream is a temporary that closes at the end of its statement, so all three files are
    // complete on disk before the error comes.
    for (const std::string& path : {mdl, vvd, keep}) std::ofstream(path) << "x";

    RecordWrittenOutput(mdl.c_str());
    RecordWrittenOutput(vvd.c_str());
    // Two distinct paths from three calls, hence the count of 2 below.
    RecordWrittenOutput(mdl.c_str());  // recorded once
    int count = 0;
    WrittenOutputs(&count);
    EXPECT_EQ(count, 2);

    EXPECT_EQ(ExitStatusOf([] { MdlError("stop\n"); }), 255);
    EXPECT_FALSE(std::filesystem::exists(mdl));
    EXPECT_FALSE(std::filesystem::exists(vvd));
    // Never recorded, so the error must leave it alone even though it lies in the same directory.
    EXPECT_TRUE(std::filesystem::exists(keep));
    WrittenOutputs(&count);
    // The list is emptied along with the files, so a later error does not try to delete them
    // again.
    EXPECT_EQ(count, 0);
    std::filesystem::remove_all(dir);
}

TEST_F(MdlErrorTest, WarningsStopAtTheConfiguredMaximum) {
    g_options.maxWarnings = 2;
    for (int i = 0; i < 5; ++i) MdlWarning("w%d\n", i);
    // With a maximum of 2, w0 and w1 print, the third warning turns into the notice, and the last
    // two print nothing. Suppressed warnings do not raise the count.
    EXPECT_EQ(log.text, "WARNING: w0\nWARNING: w1\nsuppressing further warnings...\n");
    EXPECT_EQ(MdlWarningCount(), 2);
}

TEST_F(MdlErrorTest, WarningsAreUnlimitedByDefaultAndSilencedByNoWarnings) {
    for (int i = 0; i < 3; ++i) MdlWarning("w%d\n", i);
    EXPECT_EQ(log.warnings, "WARNING: w0\nWARNING: w1\nWARNING: w2\n");
    log.text.clear();
    g_options.noWarnings = true;
    MdlWarning("quiet\n");
    EXPECT_EQ(log.text, "");
}

// A clean-up hook that fails again still ends with status 255, once.
void FailingUnload() { MdlError("unload failed\n"); }

TEST_F(MdlErrorTest, ErrorInsideCleanupDoesNotRecurse) {
    SetUnloadDmxFilesHook(FailingUnload);
    // The unload hook runs during the first error and raises a second one. That inner error must
    // neither start the clean-up again nor reach the log.
    EXPECT_EQ(ExitStatusOf([] { MdlError("first\n"); }), 255);
    // Cleared before the next error, which would otherwise run into the failing hook as well.
    SetUnloadDmxFilesHook(nullptr);
    EXPECT_EQ(log.text.find("unload failed"), std::string::npos);
    // The next compile reports its errors again.
    log.text.clear();
    // No ResetProcessState comes between the two errors, so the end of the first must itself make
    // error reporting work again.
    EXPECT_EQ(ExitStatusOf([] { MdlError("second\n"); }), 255);
    EXPECT_NE(log.text.find("ERROR: second"), std::string::npos);
}

}  // namespace
