/*
 * Runs the model commands of a script from text to result: each test writes a main.qc into a
 * temporary folder, parses it and checks what came of it in the compile state, the loaded sources
 * or the log. Sources go to a fake reader registered for the extension tst, so no mesh format is
 * involved and g_loads shows the options in force during each load. A fatal error arrives as a
 * ProcessExit exception, which Parse turns into a status, while its message collects in the
 * capture listener. Compile state and script reader are process-wide, so the fixture resets both
 * before and after a test.
 */
#include "compiler/script/cmdtable.h"
#include "compiler/script/scriptlib.h"
#include "compiler/script/scriptsettings.h"
#include "compiler/state/compilestate.h"
#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "elements/model/elementsmodel.h"
#include "platform/base/exit.h"
#include "platform/base/logging.h"
#include "support/compilehelper.h"

#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

namespace {

struct Capture final : ILoggingListener {
    std::string text;
    // Messages are joined without separators, so a test can search the whole log for a fragment.
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
};

// What FakeReader saw during one call. The scale is copied from the compile state at that moment,
// because a model's own scale option is gone again once its load is over.
struct LoadCall {
    std::string file;
    bool reverse;
    float scale;
};
std::vector<LoadCall> g_loads;

// Stands in for a mesh reader: records how it was called; a missing file,
// or one whose name contains "broken", cannot be read.
int FakeReader(s_loadedsource_t* source) {
    // Recorded before the file is opened, so a load that fails leaves an entry too.
    g_loads.push_back({source->filename, source->flipTriangles, g_compileState.currentScale});
    FILE* file = std::fopen(source->filename, "rb");
    if (!file) return 0;
    std::fclose(file);
    return std::strstr(source->filename, "broken") ? 0 : 1;
}

class ModelCommands : public ::testing::Test {
protected:
    void SetUp() override {
        // Source lines record their options in a model-description element.
        ElementsModel_Init();
        InstallElementFactories();
        RegisterModelCommands();
        InstallScriptErrorPosition();
        ResetProcessState();
        ResetScriptReader();
        RegisterSourceReader("tst", FakeReader);
        // A global, which would otherwise still hold the loads of the test before.
        g_loads.clear();
        dir = MakeTempDirectory();
        LoggingSystem_RegisterLoggingListener(&capture);
    }
    void TearDown() override {
        // The listener is a member of the fixture, so it has to leave the list before the fixture
        // is destroyed.
        LoggingSystem_UnregisterLoggingListener(&capture);
        ResetScriptReader();
        ResetProcessState();
        RemoveTempDirectory(dir);
    }
    // Parses the script; the exit status of a fatal error, or 0.
    int Parse(const std::string& script) {
        WriteTestFile(dir, "main.qc", script);
        // Loading stands outside the try block: a fatal error is expected from parsing alone, and
        // one thrown here would leave Parse as an exception.
        EXPECT_TRUE(LoadScriptFile((dir + "main.qc").c_str()));
        try {
            ParseScript();
        } catch (const ProcessExit& exit) {
            return exit.Status();
        }
        return 0;
    }
    std::string dir;
    Capture capture;
};

TEST_F(ModelCommands, HeaderValuesLandInTheCompileState) {
    ASSERT_EQ(Parse("$ModelName \"props\\crate.mdl\"\n"
                    "$internalname \"crate_internal\"\n"
                    "$surfaceprop \"metal\"\n"
                    "$contents solid 0x20\n"
                    "$jointsurfaceprop arm \"flesh\"\n"
                    "$jointcontents arm notsolid\n"
                    "$eyeposition 1 2 3\n"
                    "$illumposition 4 5 6 head\n"
                    "$bbox -1 -2 -3 1 2 3\n"
                    "$cbox -4 -5 -6 4 5 6\n"
                    "$maxeyedeflection 30\n"
                    "$constantdirectionallight 0.5\n"
                    "$minlod 2\n"
                    "$includemodel \"anims\\shared.mdl\"\n"
                    "$staticprop\n$autocenter\n$modelhasnosequences\n$erroronsequenceremappingfailure\n"
                    "$phyname \"crate_phys\"\n"
                    "$collisionprecision 0.25\n"
                    "$animblocksize 32\n"
                    "$cdmaterials \"models\\props\"\n$cdmaterials models/props/\n$cdmaterials shared\n"),
              0)
        << capture.text;
    const CompileState& s = g_compileState;
    EXPECT_STREQ(s.modelName, "props\\crate.mdl");
    EXPECT_STREQ(s.internalName, "crate_internal");
    EXPECT_STREQ(s.defaultSurfaceProp, "metal");
    // The values after $contents are combined as bits: solid gives 0x1 and the literal adds 0x20,
    // together 0x21.
    EXPECT_EQ(s.defaultContents, 0x21);
    ASSERT_EQ(s.jointSurfaceProps.Count(), 1);
    EXPECT_STREQ(s.jointSurfaceProps[0].surfaceProp, "flesh");
    ASSERT_EQ(s.jointContents.Count(), 1);
    EXPECT_EQ(s.jointContents[0].contents, 0);
    EXPECT_EQ(s.eyePosition.z, 3.0f);
    EXPECT_TRUE(s.illumPositionSet);
    EXPECT_EQ(s.illumPosition.x, 4.0f);
    EXPECT_STREQ(s.illumPositionAttachment, "head");
    EXPECT_TRUE(s.bboxGiven);
    EXPECT_EQ(s.bboxMin.y, -2.0f);
    EXPECT_TRUE(s.cboxGiven);
    EXPECT_EQ(s.cboxMax.z, 6.0f);
    EXPECT_EQ(s.maxEyeDeflection, 30.0f);
    EXPECT_EQ(s.constantDirectionalLightDot, 128);
    EXPECT_EQ(s.minLod, 2);
    ASSERT_EQ(s.includeModels.size(), 1u);
    // Backslashes turn into forward slashes here, while modelName above keeps the one from the
    // script.
    EXPECT_EQ(s.includeModels[0], "anims/shared.mdl");
    EXPECT_TRUE(s.staticProp && s.autoCenter && s.modelHasNoSequences && s.errorOnSequenceRemappingFailure);
    EXPECT_STREQ(s.phyName, "crate_phys");
    EXPECT_EQ(s.collisionPrecision, 0.25f);
    // The script gives kilobytes and the state holds bytes, so 32 becomes 32768.
    EXPECT_EQ(s.animBlockSize, 32 * 1024);
    // Three $cdmaterials lines leave two entries: the first two differ only in slashes and both
    // become models/props/, which is kept once, and shared gains its closing slash.
    EXPECT_EQ(g_scriptSettings.cdMaterials, (std::vector<std::string>{"models/props/", "shared/"}));
}

TEST_F(ModelCommands, KeyValuesBecomeKeyValueText) {
    ASSERT_EQ(Parse("$keyvalues\n{\n prop_data { base \"Wooden.Small\" }\n \"flag\"\n}\n"), 0) << capture.text;
    // The outer braces are dropped, keys and values come out quoted, a nested block gets its
    // braces on lines of their own, and the lone word flag stays a key without a value.
    EXPECT_EQ(g_compileState.keyValueText, "\"prop_data\"\n{\n\"base\" \"Wooden.Small\"\n}\n\"flag\"\n");
}

TEST_F(ModelCommands, BodiesModelsAndBodyGroupsLoadTheirSources) {
    WriteTestFile(dir, "meshes/Body.tst", "");
    WriteTestFile(dir, "meshes/head_a.tst", "");
    WriteTestFile(dir, "meshes/head_b.tst", "");
    const int liveElements = g_pDataModel->GetAllocatedElementCount();
    ASSERT_EQ(Parse("$scale 2\n"
                    "$cd meshes\n"
                    "$body torso \"body.TST\" reverse\n"
                    "$bodygroup heads\n{\n studio \"head_a.tst\" scale 0.5\n blank\n studio head_b.tst\n}\n"
                    "$model face \"head_a.tst\" {\n}\n"),
              0)
        << capture.text;
    // Four loads for three files: head_a.tst is read for the body group at scale 0.5 and again for
    // $model face.
    ASSERT_EQ(g_loads.size(), 4u);
    // The script asks for body.TST below $cd meshes; the name recorded is the one on disk, since
    // the lookup ignores case.
    EXPECT_EQ(g_loads[0].file, dir + "meshes/Body.tst");
    EXPECT_TRUE(g_loads[0].reverse);
    EXPECT_EQ(g_loads[0].scale, 2.0f);
    EXPECT_FALSE(g_loads[1].reverse);
    EXPECT_EQ(g_loads[1].scale, 0.5f);
    EXPECT_EQ(g_loads[2].scale, 2.0f);
    EXPECT_EQ(g_compileState.currentScale, 2.0f) << "a model's scale option must not outlive its load";
    // The records of the source lines' options are gone once the sources are loaded.
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), liveElements);

    ASSERT_EQ(g_bodypart.Count(), 3);
    EXPECT_STREQ(g_bodypart[1].name, "heads");
    // A blank takes a slot in the part as -1 but adds nothing to g_model, so the studio lines
    // around it are models 1 and 2.
    EXPECT_EQ(g_bodypart[1].models, (std::vector<int>{1, -1, 2}));
    // The base is the product of the choice counts of the parts before: 1 for torso, 1 * 1 for
    // heads after the single torso, and 1 * 3 for face after the three choices of heads.
    EXPECT_EQ(g_bodypart[0].base, 1);
    EXPECT_EQ(g_bodypart[1].base, 1);
    EXPECT_EQ(g_bodypart[2].base, 3);  // after a part of three choices
    ASSERT_EQ(g_model.Count(), 4);
    EXPECT_STREQ(g_model[1].name, "head_a");
    EXPECT_STREQ(g_model[3].name, "face");
    for (const s_model_t& model : g_model) EXPECT_NE(model.source, nullptr);
    // Every source read is a dependency of the compile.
    EXPECT_EQ(Script_Dependencies().size(), 4u);  // the script and three distinct sources
}

TEST_F(ModelCommands, BadCommandsAreFatalAtTheirLine) {
    struct Case {
        const char* script;
        const char* message;
    };
    const Case cases[] = {
        {"$modelname a.mdl\n\n$bogus 1\n", "main.qc(3): - unknown command '$bogus'"},
        {"$sequence idle idle.tqa\n", "main.qc(1): - command '$sequence' is not supported yet"},
        {"}\n", "main.qc(1): - unexpected '}'"},
        {"modelname x\n", "main.qc(1): - expected a $-command, got 'modelname'"},
        {"$scale big\n", "main.qc(1): - $scale: expected a number, got 'big'"},
        {"$bbox 1 2 3\n4 5 6\n", "main.qc(1): - $bbox: expected a number, got end of line"},
        {"$body b missing.tst\n", "could not load source file 'missing.tst'"},
        {"$body b broken.tst\n", "could not load source file 'broken.tst'"},
        {"$body b x.tst sideways\n", "main.qc(1): - $body: unknown option 'sideways'"},
        {"$contents lava\n", "$contents: unknown contents 'lava'"},
        {"$bodygroup g\n{\n}\n", "main.qc(3): - $bodygroup g: no choices"},
        {"$model m x.tst {\n eyeball left\n}\n", "'eyeball' in a $model block is not supported yet"},
        {"$keyvalues { a b\n", "$keyvalues: the script ends inside its { } block"},
        // Output names stay inside the game's models folder.
        {"$modelname \"../../etc/x.mdl\"\n", "$modelname: '../../etc/x.mdl' must be a relative name"},
        {"$modelname \"a\\..\\..\\x.mdl\"\n", "must be a relative name inside the models folder"},
        {"$internalname \"/tmp/x\"\n", "$internalname: '/tmp/x' must be a relative name"},
        {"$phyname \"C:\\x.phy\"\n", "$phyname: 'C:\\x.phy' must be a relative name"},
    };
    WriteTestFile(dir, "x.tst", "");
    // This file exists, so its case is about a source that is present but unreadable; missing.tst
    // is not written at all.
    WriteTestFile(dir, "broken.tst", "");
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        // A fatal error leaves the parse half done and the log filled, so each case starts afresh.
        ResetProcessState();
        ResetScriptReader();
        capture.text.clear();
        EXPECT_EQ(Parse(c.script), 255);
        EXPECT_NE(capture.text.find(c.message), std::string::npos) << capture.text;
    }
}

TEST_F(ModelCommands, OtherLibrariesPlugTheirHandlersIn) {
    // Static, so that the handlers below can name it without capturing anything. It keeps its
    // contents if the test runs again in one process, hence the clear.
    static std::vector<std::string> seen;
    seen.clear();
    RegisterScriptCommand("$testcommand", [] {
        while (ScriptTokenOnLine()) {
            ReadScriptToken(false);
            seen.push_back(g_token);
        }
    });
    RegisterScriptCommand("$sequence", [] {
        seen.push_back("sequence handled");
        // Reads both blocks, the one on the command's line and the nested one on the next. If
        // either were left over, the parser would meet a brace where it expects a command.
        ReadScriptBlock(nullptr, "$sequence");
    });
    ASSERT_EQ(Parse("$TESTCOMMAND a \"b c\"\n$sequence { x }\n{ skipped { nested } }\n"), 0) << capture.text;
    EXPECT_EQ(seen, (std::vector<std::string>{"a", "b c", "sequence handled"}));
    RegisterScriptCommand("$sequence", nullptr);  // back to "not supported yet"
    ScriptCommandFn handler = nullptr;
    // A name that is found with a null handler is known but unsupported, while an unknown name is
    // not found at all. The lookup ignores case, as it did for $TESTCOMMAND.
    EXPECT_TRUE(FindScriptCommand("$SEQUENCE", &handler));
    EXPECT_EQ(handler, nullptr);
    EXPECT_FALSE(FindScriptCommand("$nothing", &handler));
}

}  // namespace
