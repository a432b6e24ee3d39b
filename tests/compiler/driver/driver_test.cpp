/*
 * Runs the compiler inside the test process: RunCompile takes a set of named file contents and an
 * argument list, and the tests then check the exit status, the console text and the files written.
 * The Driver fixture strips out the real compile steps and adds small script commands, so a script
 * can write an output or raise warnings on demand. State that exists during a compile is copied
 * out by a step registered for the test, and the step is taken out again by registering nullptr
 * under its name. One test instead starts the built executable as a separate process.
 */
#include "compiler/driver/driver.h"
#include "compiler/script/cmdtable.h"
#include "compiler/script/scriptlib.h"
#include "compiler/state/compilestate.h"
#include "platform/filesystem/filesystem.h"
#include "support/compilehelper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <string>
#include <unistd.h>

namespace {

bool Contains(const std::string& text, const std::string& part) { return text.find(part) != std::string::npos; }

// The search resumes one character after each match, so overlapping matches count too: "aa" is
// found twice in "aaa".
int CountOf(const std::string& text, const std::string& part) {
    int count = 0;
    for (size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) ++count;
    return count;
}

// Accepts a source if it can be opened and loads nothing from it, so an empty .tst file is enough
// for a mesh. Returns 1 on success and 0 on failure.
int ExistingFileReader(s_loadedsource_t* source) {
    FILE* file = std::fopen(source->filename, "rb");
    if (!file) return 0;
    std::fclose(file);
    return 1;
}

// "$testwrite <name>": writes an output into the game's models folder and
// records it, as a writer would.
void Cmd_TestWrite() {
    ReadScriptToken(false);
    // gameDir is joined without a separator, so it has to end in a slash.
    std::string path = std::string(g_compileState.gameDir) + "models/" + g_token;
    FileHandle_t file = g_pFullFileSystem->Open(path.c_str(), "wb");
    // A failed ASSERT returns from this function only: the compile carries on with nothing
    // recorded, and the test is already marked as failed.
    ASSERT_NE(file, nullptr);
    g_pFullFileSystem->Write("data", 4, file);
    g_pFullFileSystem->Close(file);
    // The record is what lets a failed compile take the file away again, which the unknown-command
    // test relies on.
    RecordWrittenOutput(path.c_str());
}

void Cmd_TestWarn() {
    // Five warnings for each use, more than the cap of 2 that the warning test sets.
    for (int i = 1; i <= 5; ++i) MdlWarning("test warning %d\n", i);
}

class Driver : public ::testing::Test {
protected:
    // The driver on its own: the compile road's passes and writers are
    // taken out, so scripts need no sequences and steps run alone.
    void SetUp() override {
        Driver_RegisterLibraries();
        // The removal acts on a registry that outlives this fixture, so TearDown has to undo it.
        RemoveCompilerSteps();
        RegisterSourceReader("tst", ExistingFileReader);
        RegisterScriptCommand("$testwrite", Cmd_TestWrite);
        RegisterScriptCommand("$testwarn", Cmd_TestWarn);
    }
    // Without this, a later test in the same process that compiles a whole model would run with no
    // passes or writers.
    void TearDown() override { RegisterCompilerSteps(); }
};

TEST_F(Driver, NoScriptPrintsTheUsageAndFails) {
    // In turn: no arguments, an option but no script, an option lacking its value, a value that is
    // not a number, and two scripts.
    for (const std::vector<std::string>& args :
         {std::vector<std::string>{}, {"-quiet"}, {"-game"}, {"-maxwarnings", "many", "x.qc"}, {"a.qc", "b.qc"}}) {
        CompileResult result = RunCompile({{"gameinfo.txt", "\"GameInfo\" {}\n"}}, args);
        EXPECT_NE(result.status, 0);
        // Matched as one string, so the usage has to follow the complaint directly.
        EXPECT_TRUE(Contains(result.console, "Bad or missing options\nusage: tarnquill [options] <file.qc>\n"))
            << result.console;
    }
}

TEST_F(Driver, HelpPrintsTheUsageAndSucceedsWhileAnUnknownOptionFails) {
    struct Case {
        std::vector<std::string> args;
        int status;
    };
    // Help succeeds even behind another option and with a script named. "-help" with a single dash
    // is not an accepted spelling and counts as unknown.
    const Case cases[] = {
        {{"--help"}, 0}, {{"-h"}, 0}, {{"-quiet", "-h", "x.qc"}, 0}, {{"-bogus", "x.qc"}, 1}, {{"-help", "x.qc"}, 1}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.args.front());
        CompileResult result = RunCompile({{"gameinfo.txt", "\"GameInfo\" {}\n"}, {"x.qc", ""}}, c.args);
        EXPECT_EQ(result.status, c.status) << result.console;
        EXPECT_TRUE(Contains(result.console, "usage: tarnquill [options] <file.qc>\noptions:\n")) << result.console;
        // Compares two truth values: the complaint has to be there exactly when the status is
        // non-zero, so asking for help must not print it.
        EXPECT_EQ(Contains(result.console, "Bad or missing options"), c.status != 0) << result.console;
    }
}

TEST_F(Driver, TheBuiltProgramWithoutArgumentsPrintsTheUsage) {
    char self[4096];
    // readlink does not terminate the text it stores, so one byte is held back for the zero
    // written below.
    ssize_t length = ::readlink("/proc/self/exe", self, sizeof(self) - 1);
    ASSERT_GT(length, 0);
    self[length] = 0;
    std::string program = std::string(self);
    // The program is looked for one folder above the test binary: /b/tests/run gives
    // /b/tests/../tarnquill.
    program = program.substr(0, program.find_last_of('/')) + "/../tarnquill";
    // A build of the tests alone is legitimate, so an absent program skips the test instead of
    // failing it.
    if (::access(program.c_str(), X_OK) != 0) GTEST_SKIP() << "program not built: " << program;
    for (const char* arguments : {"", " --help", " -h"}) {
        SCOPED_TRACE(arguments);
        // popen reads standard output only, so standard error is folded into it. Input comes from
        // /dev/null so that the program cannot wait on a terminal.
        FILE* pipe = ::popen((program + arguments + " </dev/null 2>&1").c_str(), "r");
        ASSERT_NE(pipe, nullptr);
        std::string output;
        char buffer[512];
        while (size_t got = std::fread(buffer, 1, sizeof(buffer), pipe)) output.append(buffer, got);
        // pclose returns a wait status, not an exit code. WEXITSTATUS has a meaning only once
        // WIFEXITED holds, hence the ASSERT first.
        int status = ::pclose(pipe);
        ASSERT_TRUE(WIFEXITED(status));
        // arguments[0] is the terminating zero for the empty string, so the run without arguments
        // must fail and the two help runs must succeed.
        EXPECT_EQ(WEXITSTATUS(status) == 0, arguments[0] != 0);
        EXPECT_TRUE(Contains(output, "usage: tarnquill [options] <file.qc>")) << output;
    }
}

TEST_F(Driver, AnUnknownCommandInAnIncludeStopsAtItsFileAndLineAndRemovesOutputs) {
    // early.mdl is written before the include is reached, so there is an output to remove when the
    // error comes. The include is spelled with a backslash and a capital, while the file on disk
    // is inc/sub.qci.
    CompileResult result = RunCompile({{"main.qc", "$modelname x.mdl\n$testwrite early.mdl\n$include \"inc\\Sub.qci\"\n"},
                                       {"inc/sub.qci", "// one\n$scale 1\n$bogus 3\n"}},
                                      {"-parsecompletion", "main.qc"});
    EXPECT_EQ(result.status, 255);
    EXPECT_TRUE(Contains(result.console, "ERROR: " + result.directory + "inc/sub.qci(3): - unknown command '$bogus'"))
        << result.console;
    EXPECT_TRUE(Contains(result.console, "ERROR: Aborted Processing on 'main.qc'\n"));
    EXPECT_TRUE(Contains(result.console, "\nRESULT: ERROR\n"));
    EXPECT_FALSE(Contains(result.console, "RESULT: SUCCESS"));
    // The message after << is evaluated only when the check fails, and then the map is not empty,
    // so begin() can be dereferenced.
    EXPECT_TRUE(result.writtenFiles.empty()) << result.writtenFiles.begin()->first;
}

TEST_F(Driver, ASuccessfulCompileRunsItsStepsAndEndsWithTheCompletionLine) {
    // Static so that the lambdas can reach it without a capture. It is cleared because a static
    // keeps its contents if the test is repeated in one process.
    static std::vector<std::string> order;
    order.clear();
    // Recording the model name shows that the script has been read by the time the steps run. The
    // two entries together show that steps run in the order they were registered.
    RegisterCompileStep("test first", [] { order.push_back(std::string("first ") + g_compileState.modelName); });
    RegisterCompileStep("test second", [] { order.push_back("second"); });
    CompileResult result = RunCompile({{"main.qc", "$modelname \"a/b.mdl\"\n$testwrite b.mdl\n"}},
                                      {"-parsecompletion", "main.qc"});
    // Taken out before any check, so the second compile below adds nothing to the list.
    RegisterCompileStep("test first", nullptr);
    RegisterCompileStep("test second", nullptr);
    EXPECT_EQ(result.status, 0) << result.console;
    EXPECT_EQ(order, (std::vector<std::string>{"first a/b.mdl", "second"}));
    EXPECT_TRUE(Contains(result.console, "Building binary model files...\n"));
    EXPECT_TRUE(Contains(result.console, "Completed \"main.qc\"\n\nRESULT: SUCCESS\n")) << result.console;
    // Keys are paths relative to the run's directory. $testwrite ignores the folder in $modelname,
    // so the file is models/b.mdl and not models/a/b.mdl.
    EXPECT_EQ(result.writtenFiles.count("game/models/b.mdl"), 1u);

    // Without -parsecompletion there is no RESULT line; a script named
    // without its extension is found.
    result = RunCompile({{"main.qc", "$modelname a.mdl\n"}}, {"main"});
    EXPECT_EQ(result.status, 0) << result.console;
    EXPECT_FALSE(Contains(result.console, "RESULT"));
}

TEST_F(Driver, MakefileListsExactlyTheFilesRead) {
    // The script reaches its mesh only through substitution: $part$ becomes body, the $if branch
    // is taken, and $addbody expands to a $body line for meshes/body.tst. The mesh in the $else
    // branch and unrelated.qci both exist on disk but are never read, so neither may be listed.
    CompileResult result = RunCompile(
        {{"main.qc",
          "$definevariable part body\n"
          "$definemacro addbody name file \\\\\n"
          "$body $name$ \"$file$\"\n"
          "$modelname \"props/crate.mdl\"\n"
          "$include \"inc/common.qci\"\n"
          "$if $part$ == body\n"
          "$addbody main meshes/$part$.tst\n"
          "$else\n"
          "$body other \"meshes/unread.tst\"\n"
          "$endif\n"},
         {"inc/common.qci", "$cdmaterials models/props\n"},
         {"meshes/body.tst", ""},
         {"meshes/unread.tst", ""},
         {"unrelated.qci", ""}},
        {"-makefile", "main.qc"});
    ASSERT_EQ(result.status, 0) << result.console;
    ASSERT_EQ(result.writtenFiles.count("makefile.tmp"), 1u);
    // A reference into result, so once result is assigned again below it names the second run's
    // directory.
    const std::string& d = result.directory;
    // The model is the target, and what it depends on follows in the order it was read: script,
    // include, mesh. Each line but the last ends in a backslash.
    EXPECT_EQ(result.writtenFiles["makefile.tmp"], "# dependencies of " + d + "main.qc\n" + d +
                                                       "game/models/props/crate.mdl: \\\n\t" + d + "main.qc \\\n\t" +
                                                       d + "inc/common.qci \\\n\t" + d + "meshes/body.tst\n");
    // The makefile names the model as its target, but the model itself is not written in this
    // mode.
    EXPECT_EQ(result.writtenFiles.size(), 1u);
    EXPECT_FALSE(Contains(result.console, "Completed"));

    // A source loaded by another library's handler is listed too.
    RegisterScriptCommand("$testload", [] {
        // The name is resolved to a path before loading, and the .tst reader from SetUp then
        // accepts the empty file. No $body is involved, so the listing has to come from the load
        // itself.
        ReadScriptToken(false);
        Load_Source(ResolveScriptPath(g_token.c_str()).c_str());
    });
    result = RunCompile({{"main.qc", "$modelname m.mdl\n$testload anim.tst\n"}, {"anim.tst", ""}},
                        {"-makefile", "main.qc"});
    ASSERT_EQ(result.status, 0) << result.console;
    // The line break right after anim.tst, with no backslash, shows that it ends the list.
    EXPECT_TRUE(Contains(result.writtenFiles["makefile.tmp"], "main.qc \\\n\t" + result.directory + "anim.tst\n"));
}

TEST_F(Driver, TheWarningCapPrintsItsLineOnce) {
    // Two uses raise ten warnings: two are printed, the other eight are dropped, and the notice
    // about it appears once, not once for each dropped warning.
    CompileResult result = RunCompile({{"main.qc", "$testwarn\n$testwarn\n"}}, {"-maxwarnings", "2", "main.qc"});
    EXPECT_EQ(result.status, 0);
    EXPECT_EQ(CountOf(result.console, "WARNING: test warning"), 2);
    EXPECT_EQ(CountOf(result.console, "suppressing further warnings...\n"), 1);

    result = RunCompile({{"main.qc", "$testwarn\n"}}, {"-nowarnings", "main.qc"});
    EXPECT_EQ(CountOf(result.console, "WARNING"), 0);
}

TEST_F(Driver, ModesWithoutTheirModuleFailClearly) {
    // Each mode has to stop with an error that names the option, and must not fall back to an
    // ordinary compile of the script.
    for (const char* mode : {"-stripmodel", "-stripvhv", "-vsi", "-mdlreport"}) {
        SCOPED_TRACE(mode);
        CompileResult result = RunCompile({{"main.qc", "$modelname a.mdl\n"}}, {mode, "main.qc"});
        EXPECT_NE(result.status, 0);
        EXPECT_TRUE(Contains(result.console, std::string(mode) + " needs")) << result.console;
        EXPECT_FALSE(Contains(result.console, "Completed"));
    }
}

TEST_F(Driver, GameInfoSetsSearchPathsAndOptions) {
    static std::string gamePaths, contentPaths;
    // Both start out opposite to what the first run expects, so a step that never ran would fail
    // the checks.
    static bool dx8 = true, x360 = false;
    RegisterCompileStep("test capture", [] {
        char buffer[4096];
        g_pFullFileSystem->GetSearchPath("GAME", buffer, sizeof(buffer));
        gamePaths = buffer;
        g_pFullFileSystem->GetSearchPath("CONTENT", buffer, sizeof(buffer));
        contentPaths = buffer;
        dx8 = g_options.supportsDX8;
        x360 = g_options.x360;
    });
    // The project name and gameinfo file differ in case from what is looked up, and one search
    // path uses a backslash. "." stands for the game folder itself, and the "game+mod" entry
    // counts towards GAME as well.
    CompileResult result =
        RunCompile({{"src/main.qc", "$modelname a.mdl\n"},
                    {"mygame/GameInfo.txt",
                     "\"GameInfo\"\n{\n\"SupportsDX8\" \"0\"\n\"SupportsXBox360\" \"1\"\n"
                     "\"SearchPaths\"\n{\n\"game+mod\" \".\"\n\"game\" \"shared\\content\"\n}\n}\n"},
                    {"mygame/shared/content/x.txt", ""}},
                   {"-kproject", "MyGame", "src/main.qc"});
    EXPECT_EQ(result.status, 0) << result.console;
    const std::string& d = result.directory;
    // The search paths keep the order of the entries in gameinfo.txt, each ending in a slash.
    EXPECT_EQ(gamePaths, d + "mygame/;" + d + "mygame/shared/content/");
    // Content is searched for from the script's own folder, which here lies outside the game.
    EXPECT_EQ(contentPaths, d + "src/");
    EXPECT_FALSE(dx8);
    EXPECT_TRUE(x360);

    // -nox360 wins over the game's setting; without -game the folder above
    // the script that holds gameinfo.txt is the game.
    result = RunCompile({{"mygame/src/main.qc", "$modelname a.mdl\n"},
                         {"mygame/gameinfo.txt", "\"GameInfo\" { \"SupportsXBox360\" \"1\" }\n"}},
                        {"-nox360", "mygame/src/main.qc"});
    EXPECT_EQ(result.status, 0) << result.console;
    EXPECT_EQ(gamePaths, result.directory + "mygame/");
    // The previous run left this true, so false can only come from the capture in this run.
    EXPECT_FALSE(x360);
    RegisterCompileStep("test capture", nullptr);

    // The only gameinfo.txt lies in a sibling folder. The search goes upwards from the script, so
    // it finds no game.
    result = RunCompile({{"main.qc", "$modelname a.mdl\n"}, {"elsewhere/gameinfo.txt", "\"GameInfo\" {}\n"}},
                        {"main.qc"});
    EXPECT_EQ(result.status, 255);
    EXPECT_TRUE(Contains(result.console, "no game directory")) << result.console;
    result = RunCompile({{"main.qc", "$modelname a.mdl\n"}}, {"-game", "nowhere", "main.qc"});
    EXPECT_EQ(result.status, 255);
    EXPECT_TRUE(Contains(result.console, "game directory 'nowhere' does not exist")) << result.console;
}

TEST_F(Driver, OptionsFillTheOptionsRecord) {
    static float cosine = 0.0f;
    static bool quiet = false, verify = false;
    static int replacements = 0;
    static std::string replacement;
    RegisterCompileStep("test options", [] {
        cosine = g_normalBlendCosine;
        quiet = g_quiet;
        verify = g_options.verify;
        replacements = g_compileState.textureReplacements.Count();
        // The list is empty in the second run, so the count is checked before the first entry is
        // read.
        if (replacements) replacement = g_compileState.textureReplacements[0].replacementName;
    });
    // The angle is given in degrees and stored as its cosine: 60 becomes 0.5. -QUIET shows that
    // case does not matter in options, and -t splits its value at the equals sign.
    CompileResult result = RunCompile({{"main.qc", "$modelname a.mdl\n"}},
                                      {"-a", "60", "-QUIET", "-verify", "-t", "old=new", "-pause", "main.qc"});
    EXPECT_EQ(result.status, 0) << result.console;
    EXPECT_NEAR(cosine, 0.5f, 1e-6f);
    EXPECT_TRUE(quiet && verify);
    EXPECT_EQ(replacements, 1);
    EXPECT_EQ(replacement, "new");
    EXPECT_FALSE(Contains(result.console, "Press any key")) << "paused without a terminal";

    result = RunCompile({{"main.qc", "$modelname a.mdl\n"}}, {"main.qc"});
    // The default, the cosine of 2 degrees. It also shows that the 60 of the first run does not
    // carry over.
    EXPECT_EQ(cosine, 0.9993908f);
    RegisterCompileStep("test options", nullptr);

    // "junk" is not a number, which -a needs, and has no equals sign, which -t needs.
    for (const char* bad : {"-a", "-t"}) {
        result = RunCompile({{"main.qc", ""}}, {bad, "junk", "main.qc"});
        EXPECT_NE(result.status, 0);
        EXPECT_TRUE(Contains(result.console, "usage:")) << bad;
    }
}

}  // namespace

namespace {

TEST_F(Driver, AWindowsStyleSourcePathOpensTheLowerCaseFileOnLinux) {
    // One bone, one frame and a single triangle: the least the reader needs to load a model.
    const char* cube =
        "version 1\nnodes\n0 \"root\" -1\nend\nskeleton\ntime 0\n0 0 0 0 0 0 0\nend\ntriangles\nskin\n"
        "0 0 0 0 0 0 1 0 0\n0 1 0 0 0 0 1 1 0\n0 0 1 0 0 0 1 0 1\nend\n";
    CompileResult result = RunCompile({{"main.qc", "$modelname m.mdl\n$body body \"Models\\Sub\\Thing.TQD\"\n"},
                                       {"models/sub/thing.tqd", cube}},
                                      {"-makefile", "main.qc"});
    ASSERT_EQ(result.status, 0) << result.console;
    // This line shows that the real model reader handled the file although the script wrote the
    // extension in capitals.
    EXPECT_TRUE(Contains(result.console, "TQD MODEL")) << result.console;
    // The dependency has to be the name on disk, since a make rule with the script's spelling
    // would point at no file here.
    EXPECT_TRUE(Contains(result.writtenFiles["makefile.tmp"], result.directory + "models/sub/thing.tqd"))
        << result.writtenFiles["makefile.tmp"];
}

TEST_F(Driver, ADmxFileGivenAsTheScriptSaysHowToUseItAndWritesNothing) {
    // The file holds just its header line, so the advice must come without any model having been
    // loaded.
    CompileResult result = RunCompile({{"x.dmx", "<!-- dmx encoding keyvalues2 1 format model 1 -->\n"}}, {"x.dmx"});
    EXPECT_EQ(result.status, 255);
    EXPECT_TRUE(Contains(result.console, "a DMX file is a model source: name it with $body in a .qc script\n"))
        << result.console;
    EXPECT_TRUE(result.writtenFiles.empty());
}

}  // namespace
