/*
 * Checks how source text is cut into lines and how node, skeleton and vertex animation blocks are
 * parsed from those lines. SourceLineReader hands out one line at a time with its number and start
 * offset. The tests step onto the block's header line themselves before they call a block reader,
 * which then consumes lines up to "end". Results land in a node vector or in a named animation of
 * the source, while malformed input must exit with status 255 and a message giving file and line.
 */
#include "state_test_util.h"

#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <fstream>

namespace {

using SourceLinesTest = StateTest;

TEST(SourceLineReader, SplitsOnEveryTerminatorAndKeepsLongLines) {
    const std::string longLine(100000, 'x');
    // "\r\n" counts as one terminator and a lone "\r" as another, so "two\rthree" is two lines.
    // The empty line between the two "\n" is kept, and the last line counts without a terminator,
    // which makes five.
    SourceLineReader reader("a.tqd", "one\r\ntwo\rthree\n\n" + longLine);
    std::vector<std::string> lines;
    while (reader.NextLine()) lines.push_back(reader.Line());
    EXPECT_EQ(lines, (std::vector<std::string>{"one", "two", "three", "", longLine}));
    EXPECT_EQ(reader.LineNumber(), 5);
}

TEST(SourceLineReader, UnreadGivesTheSameLineAgain) {
    SourceLineReader reader("a.tqd", "first\nsecond\n");
    ASSERT_TRUE(reader.NextLine());
    // Unreading also takes back the line number, so it is still 1 after the second read.
    reader.UnreadLine();
    ASSERT_TRUE(reader.NextLine());
    EXPECT_EQ(reader.Line(), "first");
    EXPECT_EQ(reader.LineNumber(), 1);
    ASSERT_TRUE(reader.NextLine());
    EXPECT_EQ(reader.Line(), "second");
    // The final "\n" closes "second" and does not open an empty third line.
    EXPECT_FALSE(reader.NextLine());
}

// A file read a window at a time gives the lines, numbers and places of
// reading it whole, wherever a window ends: inside a line, between "\r" and
// "\n", in a line longer than the window, or with no last terminator.
TEST(SourceLineReader, WindowedReadGivesTheLinesOfTheWholeText) {
    // Longer than the windows up to 16 and shorter than those from 64, so the same line is met
    // both ways.
    const std::string longLine(40, 'y');
    const std::string text = "one\r\ntwo\rthree\n\n" + longLine + "\nab\r\ncd\n\r\nlast";
    const std::filesystem::path path = std::filesystem::temp_directory_path() / "tq_state_window.tqd";
    std::ofstream(path, std::ios::binary) << text;
    SourceLineReader whole("a.tqd", text);
    std::vector<std::string> expected;
    // Offsets count terminators too: "two" starts at 5, after "one\r\n", and "three" at 9.
    std::vector<size_t> starts;
    while (whole.NextLine()) expected.push_back(whole.Line()), starts.push_back(whole.LineStart());
    for (size_t window : {1, 2, 3, 5, 7, 16, 64, 4096}) {
        SCOPED_TRACE(window);
        SourceText contents;
        ASSERT_TRUE(contents.OpenWindow(path.string().c_str(), window));
        // The size is that of the whole file, not of the window in memory.
        EXPECT_EQ(contents.fileSize(), text.size());
        SourceLineReader reader("a.tqd", std::move(contents));
        std::vector<std::string> lines;
        for (size_t i = 0; reader.NextLine(); ++i) {
            lines.push_back(reader.Line());
            // Surplus lines must stop the test before they index past the recorded offsets.
            ASSERT_LT(i, starts.size());
            EXPECT_EQ(reader.LineStart(), starts[i]);
            // Lines ahead of their turn start at the current line, whole.
            const std::string_view ahead = reader.Contents(8);
            EXPECT_EQ(reader.ContentsOffset(), starts[i]);
            EXPECT_EQ(text.substr(starts[i], ahead.size()), ahead);
            // The text ahead has to stop after a line end or at the end of the file, so that a
            // caller does not get part of a line, however small the window is.
            EXPECT_TRUE(ahead.empty() || ahead.back() == '\n' || starts[i] + ahead.size() == text.size());
            if (i == 2) {  // unread across a slide
                reader.UnreadLine();
                ASSERT_TRUE(reader.NextLine());
                EXPECT_EQ(reader.Line(), "three");
            }
        }
        EXPECT_EQ(lines, expected);
        // The line that was unread and read again was collected once, so the number only matches
        // if UnreadLine took it back.
        EXPECT_EQ(reader.LineNumber(), int(expected.size()));
    }
    std::filesystem::remove(path);
}

TEST_F(SourceLinesTest, NodesBlockReadsNamesWithSpacesAndReturnsHighestIndexPlusOne) {
    SourceLineReader reader("crate.tqd", "nodes\n0 \"root\" -1\n  // comment\n2 \"left arm\" 0\n1 \"spine\" 0\nend\nafter\n");
    ASSERT_TRUE(reader.NextLine());  // the header line
    std::vector<s_node_t> nodes;
    // The indices arrive as 0, 2, 1 and the comment line is skipped. The result comes from the
    // highest index, 2 + 1 = 3, and each node is stored at its own index whatever the order of the
    // lines.
    EXPECT_EQ(ReadNodesBlock(reader, nodes), 3);
    ASSERT_EQ(nodes.size(), 3u);
    EXPECT_STREQ(nodes[0].name, "root");
    EXPECT_EQ(nodes[0].parent, -1);
    EXPECT_STREQ(nodes[2].name, "left arm");
    EXPECT_EQ(nodes[2].parent, 0);
    // The block reader consumes "end" and nothing beyond it, so the caller carries on with the
    // next line.
    ASSERT_TRUE(reader.NextLine());
    EXPECT_EQ(reader.Line(), "after");
}

TEST_F(SourceLinesTest, MalformedNodesAreFatalAtTheirLine) {
    struct Case {
        std::string text;
        const char* message;
    };
    const Case cases[] = {
        {"0 \"root\" -1\n1 \"a\" 5\nend\n", "crate.tqd(3): node 1 has a bad parent index 5"},
        {"0 \"root\" -2\nend\n", "crate.tqd(2): node 0 has a bad parent index -2"},
        {"0 \"root\" 0\nend\n", "crate.tqd(2): node 0 has a bad parent index 0"},
        {"1024 \"root\" -1\nend\n", "crate.tqd(2): node index 1024 out of range"},
        {"-1 \"root\" -1\nend\n", "crate.tqd(2): node index -1 out of range"},
        {"0 root -1\nend\n", "crate.tqd(2): bad node line: 0 root -1"},
        {"0 \"root -1\nend\n", "crate.tqd(2): bad node line"},
        {"0 \"root\"\nend\n", "crate.tqd(2): bad node line"},
        {"0 \"root\" -1\n", "crate.tqd(2): unexpected end of file in nodes block"},
        {"0 \"" + std::string(128, 'n') + "\" -1\nend\n", "crate.tqd(2): node name too long"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        // Without this, a message left by an earlier row could satisfy the search.
        log.text.clear();
        SourceLineReader reader("crate.tqd", "nodes\n" + c.text);
        reader.NextLine();
        std::vector<s_node_t> nodes;
        EXPECT_EQ(ExitStatusOf([&] { ReadNodesBlock(reader, nodes); }), 255);
        // The message is searched for as a part of the log, so a row may give just its beginning,
        // as "bad node line" does.
        EXPECT_NE(log.text.find(std::string("ERROR: ") + c.message), std::string::npos) << log.text;
    }
}

// Gives a source with the stated number of nodes, which is the bound for node indices in a
// skeleton block.
s_loadedsource_t SourceWithNodes(int count) {
    s_loadedsource_t source;
    std::strcpy(source.filename, "walk.tqa");
    ResizeSourceNodes(&source, count);
    return source;
}

TEST_F(SourceLinesTest, SkeletonBlockFillsFramesCarryingMissingNodes) {
    // Positions are multiplied by this scale and angles are not: the y of 2 is stored as 4, while
    // the rotation of 0.3 stays.
    g_compileState.currentScale = 2.0f;
    s_loadedsource_t source = SourceWithNodes(2);
    SourceLineReader reader("walk.tqa",
                            "skeleton\n"
                            "time 0\n"
                            "0 1 2 3 0.1 0.2 0.3\n"
                            "1 0 0 1 0 0 0\n"
                            "time 2\n"
                            "0 5 0 0 0 0 0\n"
                            "end\n");
    reader.NextLine();
    ReadSkeletonBlock(reader, &source, "BindPose");
    const s_sourceanim_t* anim = FindEnabledSourceAnimation(&source, "bindpose");
    ASSERT_NE(anim, nullptr);
    EXPECT_EQ(anim->firstFrame, 0);
    EXPECT_EQ(anim->lastFrame, 2);
    // The count spans the first to the last time given, 2 - 0 + 1 = 3, although there are only two
    // time lines.
    EXPECT_EQ(anim->frameCount, 3);
    ASSERT_EQ(anim->frames.size(), 3u);
    EXPECT_EQ(anim->frames[0][0].pos.y, 4.0f);  // scaled
    EXPECT_FLOAT_EQ(anim->frames[0][0].rot.z, 0.3f);
    // Frame 1 was never given: it repeats frame 0.
    EXPECT_EQ(anim->frames[1][0].pos.x, 2.0f);
    // Node 1 is missing from frame 2 and keeps its last pose.
    EXPECT_EQ(anim->frames[2][0].pos.x, 10.0f);
    // The z of 1 was scaled to 2 in frame 0 and then carried through frames 1 and 2.
    EXPECT_EQ(anim->frames[2][1].pos.z, 2.0f);
}

TEST_F(SourceLinesTest, SkeletonNumbersReadAsStrtofReadsThem) {
    // A scale of 1 leaves the stored position equal to the number as read, which the bitwise
    // comparison needs.
    g_compileState.currentScale = 1.0f;
    // Plain decimals and every form a quick reading must leave to strtof.
    const char* numbers[] = {"0",        "-0",        "+2.5",       "-12.345678", ".5",   "5.",
                             "1.5e3",    "-2E-3",     "0x10",       "0x1p-3",     "inf",  "-INFINITY",
                             "1e-40",    "3.5e38",    "1e39",       "16777217",   "0.1",  "12345678901234567890123",
                             "3.4028235677973366e38", "1.00000005960464477539062", "9007199254740993"};
    // The list includes signed zero, hexadecimal, infinity, values too small or too large for a
    // normal float, and values that need rounding. For instance 16777217 is 2^24 + 1, which a
    // float cannot hold, so it reads as 16777216.
    for (const char* number : numbers) {
        SCOPED_TRACE(number);
        s_loadedsource_t source = SourceWithNodes(1);
        SourceLineReader reader("walk.tqa", std::string("skeleton\ntime 0\n0 ") + number + " 0 0 0 0 0\nend\n");
        reader.NextLine();
        ReadSkeletonBlock(reader, &source, "BindPose");
        const s_sourceanim_t* anim = FindEnabledSourceAnimation(&source, "bindpose");
        ASSERT_NE(anim, nullptr);
        const float expected = std::strtof(number, nullptr);
        const float read = anim->frames[0][0].pos.x;
        // Comparing bytes tells -0 from 0, which == would treat as equal.
        EXPECT_EQ(std::memcmp(&read, &expected, sizeof(float)), 0) << read << " vs " << expected;
    }
}

TEST_F(SourceLinesTest, MalformedSkeletonLinesAreFatal) {
    struct Case {
        const char* text;
        const char* message;
    };
    const Case cases[] = {
        {"0 0 0 0 0 0 0\nend\n", "walk.tqa(2): skeleton data before a time line"},
        {"time 0\n2 0 0 0 0 0 0\nend\n", "walk.tqa(3): node index 2 out of range (2 nodes)"},
        {"time 0\n0 0 0 0 0 0\nend\n", "walk.tqa(3): bad skeleton line"},
        {"time x\nend\n", "walk.tqa(2): bad time line"},
        {"time 3\ntime 1\nend\n", "walk.tqa(3): frame 1 before the first frame 3"},
        {"time 0\ntime 5000\nend\n", "walk.tqa(3): too many frames (max 5000)"},
        {"time 0\n0 0 0 0 0 0 0\n", "walk.tqa(3): unexpected end of file in skeleton block"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.text);
        log.text.clear();
        // Each row needs a new source, since the failed read before it may have left a partly
        // filled animation.
        s_loadedsource_t source = SourceWithNodes(2);
        SourceLineReader reader("walk.tqa", std::string("skeleton\n") + c.text);
        reader.NextLine();
        EXPECT_EQ(ExitStatusOf([&] { ReadSkeletonBlock(reader, &source, "BindPose"); }), 255);
        EXPECT_NE(log.text.find(std::string("ERROR: ") + c.message), std::string::npos) << log.text;
    }
}

TEST_F(SourceLinesTest, VertexAnimationBlockCollectsDeltasPerFrame) {
    s_loadedsource_t source = SourceWithNodes(1);
    SourceLineReader reader("face.vta",
                            "vertexanimation\n"
                            "time 0\n"
                            "time 1\n"
                            "4 1 2 3 0 0 1\n"
                            "7 0 0 1 0 1 0\n"
                            "end\n");
    reader.NextLine();
    ReadVertexAnimationBlock(reader, &source, "BindPose");
    const s_sourceanim_t* anim = FindEnabledSourceAnimation(&source, "BindPose");
    ASSERT_NE(anim, nullptr);
    EXPECT_TRUE(anim->isVertexAnimation);
    EXPECT_EQ(anim->frameCount, 2);
    ASSERT_EQ(anim->vertexAnimations.size(), 2u);
    // A time line without data still makes a frame, which keeps the list index equal to the frame
    // number.
    EXPECT_TRUE(anim->vertexAnimations[0].empty());
    ASSERT_EQ(anim->vertexAnimations[1].size(), 2u);
    // A line holds the vertex index, three position values and three normal values, so "4 1 2 3 0
    // 0 1" is vertex 4 at (1, 2, 3) with normal (0, 0, 1).
    EXPECT_EQ(anim->vertexAnimations[1][0].vertex, 4);
    EXPECT_EQ(anim->vertexAnimations[1][0].pos.z, 3.0f);
    EXPECT_EQ(anim->vertexAnimations[1][1].normal.y, 1.0f);

    SourceLineReader bad("face.vta", "vertexanimation\ntime 0\n-1 0 0 0 0 0 0\nend\n");
    bad.NextLine();
    EXPECT_EQ(ExitStatusOf([&] { ReadVertexAnimationBlock(bad, &source, "BindPose"); }), 255);
    // The name in the message is the reader's, not the source's own filename, which is "walk.tqa"
    // here.
    EXPECT_NE(log.text.find("face.vta(3): vertex index -1 out of range"), std::string::npos);
}

TEST_F(SourceLinesTest, SceneCommentRecordsTheSceneFile) {
    s_loadedsource_t source;
    EXPECT_FALSE(ProcessSourceComment(&source, "// exported by hand"));
    EXPECT_STREQ(source.sceneFile, "");
    EXPECT_TRUE(ProcessSourceComment(&source, "// SCENE=\"scenes/crate.ma\"  "));
    // Neither the quotes nor the trailing blanks reach the stored path.
    EXPECT_STREQ(source.sceneFile, "scenes/crate.ma");
}

}  // namespace
