/*
 * Tests the script reader below the level of commands: splitting text into tokens, includes,
 * variables, macros, conditions and path lookup. Several tests flatten a whole reading into one
 * string through Tokens and compare it, so a wrong token, line break or line number shows in one
 * place. Malformed input goes through FatalMessage, which runs the same reading and hands back the
 * log once a ProcessExit is thrown. The reader keeps its state in globals such as g_token, hence
 * the resets in SetUp, in TearDown and before each case of a table.
 */
#include "compiler/script/scriptlib.h"
#include "compiler/state/compilestate.h"
#include "platform/base/exit.h"
#include "platform/base/logging.h"
#include "support/compilehelper.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Capture final : ILoggingListener {
    std::string text;
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
};

// Script files in a temporary folder, read back as tokens. Each token is
// written as "text@line" (with the line of the file holding it, as errors
// would report it); a new line of the script starts with "|".
class ScriptReader : public ::testing::Test {
protected:
    void SetUp() override {
        ResetProcessState();
        ResetScriptReader();
        InstallScriptErrorPosition();
        dir = MakeTempDirectory();
        LoggingSystem_RegisterLoggingListener(&capture);
    }
    void TearDown() override {
        LoggingSystem_UnregisterLoggingListener(&capture);
        ResetScriptReader();
        ResetProcessState();
        RemoveTempDirectory(dir);
    }
    void File(const std::string& name, const std::string& text) { WriteTestFile(dir, name, text); }

    std::string Tokens(const std::string& script = "main.qc") {
        EXPECT_TRUE(LoadScriptFile((dir + script).c_str()));
        std::string out;
        bool first = true;
        // Passing true lets the reader move on to later lines, so this outer read finds the first
        // token of each line; the inner reads pass false and stay on the line.
        while (ReadScriptToken(true)) {
            if (!first) out += ' ';
            first = false;
            out += "|";
            out += Token();
            while (ScriptTokenOnLine()) {
                EXPECT_TRUE(ReadScriptToken(false));
                out += ' ' + Token();
            }
            // Asking again at the end of a line has to fail without using up the next line, whose
            // tokens the outer loop still needs.
            EXPECT_FALSE(ReadScriptToken(false)) << "a token after the line ended";
        }
        return out;
    }
    std::string Token() {
        std::string file;
        int line = 0;
        // The position belongs to the latest token, so it is fetched before the next read.
        GetScriptPosition(&file, &line);
        return g_token + "@" + std::to_string(line);
    }
    // Runs reading to the end and returns the fatal message, or "" when none.
    std::string FatalMessage(const std::string& script = "main.qc") {
        try {
            // The tokens are dropped; reading matters here just to reach the error.
            Tokens(script);
        } catch (const ProcessExit& exit) {
            EXPECT_EQ(exit.Status(), 255);
            return capture.text;
        }
        return std::string();
    }

    std::string dir;
    Capture capture;
};

TEST_F(ScriptReader, TokensCommentsQuotesAndBraces) {
    File("main.qc",
         "$modelname \"a b/c.mdl\" // comment\n"
         "/* block\n comment */ $x 1{2}\n"
         "\n"
         "$y /* inline */ \"\" last\r\n");
    EXPECT_EQ(Tokens(), "|$modelname@1 a b/c.mdl@1 |$x@3 1@3 {@3 2@3 }@3 |$y@5 @5 last@5");
}

TEST_F(ScriptReader, UnGetTokenGivesTheSameTokenBack) {
    File("main.qc", "one two\nthree\n");
    ASSERT_TRUE(LoadScriptFile((dir + "main.qc").c_str()));
    ASSERT_TRUE(ReadScriptToken(true));
    UnGetToken();
    // The token given back counts as still on the line, so a read limited to the line returns it.
    EXPECT_TRUE(ScriptTokenOnLine());
    ASSERT_TRUE(ReadScriptToken(false));
    EXPECT_EQ(g_token, "one");
    ASSERT_TRUE(ReadScriptToken(false));
    EXPECT_EQ(g_token, "two");
    EXPECT_FALSE(ScriptTokenOnLine());
    // The refused read leaves three in place for the next read that may cross lines.
    EXPECT_FALSE(ReadScriptToken(false));
    ASSERT_TRUE(ReadScriptToken(true));
    EXPECT_EQ(g_token, "three");
    EXPECT_FALSE(ReadScriptToken(true));
}

TEST_F(ScriptReader, LongTokensAreKeptWhole) {
    // The same 200000 characters are read once bare and once in quotes, since either form could
    // have a limit of its own.
    std::string big(200000, 'x');
    File("main.qc", "$a " + big + " \"" + big + "\"\n");
    ASSERT_TRUE(LoadScriptFile((dir + "main.qc").c_str()));
    ASSERT_TRUE(ReadScriptToken(true));
    ASSERT_TRUE(ReadScriptToken(false));
    EXPECT_EQ(g_token, big);
    ASSERT_TRUE(ReadScriptToken(false));
    EXPECT_EQ(g_token, big);
    EXPECT_TRUE(ScriptTokenWasQuoted());
}

TEST_F(ScriptReader, NestedIncludesReportTheirOwnFileAndLine) {
    File("main.qc", "$a\n$include \"inc\\Level1.qci\"\n$b\n");
    File("inc/level1.qci", "$c\n\n$include level2.qci\n$d\n");
    File("inc/level2.qci", "$e 1\n");
    EXPECT_EQ(Tokens(), "|$a@1 |$c@1 |$e@1 1@1 |$d@4 |$b@3");
    // The script and both includes are dependencies, in reading order.
    ASSERT_EQ(Script_Dependencies().size(), 3u);
    EXPECT_EQ(Script_Dependencies()[1], dir + "inc/level1.qci");
    EXPECT_EQ(Script_Dependencies()[2], dir + "inc/level2.qci");
}

TEST_F(ScriptReader, VariablesAndMacrosExpand) {
    File("main.qc",
         "$definevariable dir models/props\n"
         "$definevariable Fps 30\n"
         "$modelname \"$dir$/crate.mdl\" $FPS$ $nope$\n"
         "$definemacro seq name file \\\\\n"
         "$sequence $name$ \"$file$.tqa\" \\\\\n"
         "fps $fps$\n"
         "$seq idle anims/idle extra\n"
         "$end\n");
    // A macro's lines report the line that invoked it.
    EXPECT_EQ(Tokens(),
              "|$modelname@3 models/props/crate.mdl@3 30@3 $nope$@3 "
              "|$sequence@7 idle@7 anims/idle.tqa@7 |fps@7 30@7 extra@7 |$end@8");
}

TEST_F(ScriptReader, ConditionsChooseTheirBranch) {
    struct Case {
        const char* condition;
        const char* expected;
    };
    const Case cases[] = {
        {"$if high", "|yes@5"},    // defined and not 0
        {"$if low", "|no@7"},      // defined as 0
        {"$if missing", "|no@7"},  // not defined
        {"$if 1", "|yes@5"},
        {"$if $quality$ == High", "|yes@5"},  // compared without case
        {"$if $quality$ != high", "|no@7"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.condition);
        ResetScriptReader();
        File("main.qc", std::string("$definevariable high 1\n$definevariable low 0\n$definevariable quality high\n") +
                            c.condition + "\nyes\n$else\nno\n$endif\n");
        EXPECT_EQ(Tokens(), c.expected);
    }
}

TEST_F(ScriptReader, NestedConditionsInSkippedBranchesStaySkipped) {
    // Inside the skipped branch the inner $if 1 and its $else must choose nothing; if that $else
    // were taken for the outer one, b would appear.
    File("main.qc",
         "$if 0\n $if 1\n a\n $else\n b\n $endif\n c\n$else\n $if 0\n d\n $endif\n e\n$endif\nf\n");
    EXPECT_EQ(Tokens(), "|e@12 |f@14");
}

TEST_F(ScriptReader, MalformedScriptsAreFatalAtTheirLine) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"$a\n\"open\n", "main.qc(2): - unterminated quoted string"},
        {"$a\n/* never closed\n", "main.qc(2): - unterminated /* comment"},
        {"$a\n$if 1\nb\n", "main.qc(2): - missing $endif for this $if"},
        {"$endif\n", "main.qc(1): - $endif without $if"},
        {"$if 1\n$else\n$else\n$endif\n", "main.qc(3): - second $else for one $if"},
        {"$if a <> b\n$endif\n", "main.qc(1): - bad $if condition"},
        {"$include \"none.qci\"\n", "main.qc(1): - cannot open include file 'none.qci'"},
        {"$include main.qc\n", "$include or macro nesting deeper than 64 levels"},
        {"$definemacro m a b \\\\\nx $a$ $b$\n$m 1\n", "main.qc(3): - macro 'm' needs 2 arguments, got 1"},
        {"$definemacro loop \\\\\n$loop\n$loop\n", "nesting deeper than 64 levels"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ResetScriptReader();
        capture.text.clear();
        File("main.qc", c.script);
        EXPECT_NE(FatalMessage().find(c.message), std::string::npos) << capture.text;
    }
}

TEST_F(ScriptReader, PathsResolveFromCdThenTheFileThenTheScript) {
    File("main.qc", "$a\n");
    File("Sources/Body.TQD", "x");
    File("inc/local.tqd", "y");
    ASSERT_TRUE(LoadScriptFile((dir + "main.qc").c_str()));
    // The search ignores case and accepts backslashes, but the result has the spelling on disk.
    EXPECT_EQ(ResolveScriptPath("sources\\body.tqd"), dir + "Sources/Body.TQD");
    // Nothing found gives an empty string; inc is not searched until it becomes the cd folder.
    EXPECT_EQ(ResolveScriptPath("local.tqd"), "");
    SetScriptCdFolder("inc");
    EXPECT_EQ(ResolveScriptPath("LOCAL.tqd"), dir + "inc/local.tqd");
    EXPECT_EQ(ResolveScriptPath("sources/body.tqd"), dir + "Sources/Body.TQD");  // script folder still searched
}

}  // namespace
