/*
 * Feeds small scripts through the script reader and the post-process commands, then checks the
 * records they leave in g_compileState and g_lodcommand. The fixture registers the commands before
 * a script is read, and Parse takes the text through a temporary file, so the file loader is
 * exercised as well. One test goes the other way: it builds a bone table, prints it as script
 * lines and parses those again. The last test expects bad arguments to end the run with status 255
 * and a message that names the command.
 */
#include "bonetable_test_util.h"
#include "compiler/process/bonetable.h"
#include "compiler/process/postprocess.h"
#include "compiler/script/cmdtable.h"
#include "compiler/script/scriptlib.h"

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <unistd.h>

namespace {

// Joins the commands to the script reader's own functions, so a command takes its arguments from
// the same token stream that ParseScript is walking.
AnimScriptHooks ScriptHooks() {
    AnimScriptHooks hooks;
    hooks.registerCommand = RegisterScriptCommand;
    hooks.readToken = ReadScriptToken;
    hooks.tokenOnLine = ScriptTokenOnLine;
    hooks.unGetToken = UnGetToken;
    hooks.token = ScriptToken;
    hooks.resolvePath = ResolveScriptPath;
    hooks.addDependency = Script_AddDependency;
    return hooks;
}

// Gives each test its own temporary directory holding a single script, test.qc. TearDown knows
// only that one name, so a test that writes another file there would leave the directory behind.
class BoneCommandTest : public BoneTest {
protected:
    void SetUp() override {
        BoneTest::SetUp();
        RegisterPostProcessCommands(ScriptHooks());
        // mkdtemp replaces the six X characters in place, so this has to be a writable array and
        // not a pointer to a literal.
        char pattern[] = "/tmp/tq_bonecmd_XXXXXX";
        ASSERT_NE(mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override {
        ResetScriptReader();
        // rmdir removes only an empty directory, so the script has to be deleted first.
        std::remove((dir + "/test.qc").c_str());
        rmdir(dir.c_str());
        BoneTest::TearDown();
    }
    // May be called repeatedly in a test, as each call overwrites the script. A failed ASSERT_TRUE
    // leaves only this helper, not the calling test, which runs on to its own checks.
    void Parse(const std::string& script) {
        // The stream is a temporary that is destroyed at the end of this statement, so the text is
        // flushed and the file closed before LoadScriptFile opens it.
        std::ofstream(dir + "/test.qc") << script;
        ASSERT_TRUE(LoadScriptFile((dir + "/test.qc").c_str()));
        ParseScript();
    }
    std::string dir;
};

TEST_F(BoneCommandTest, BoneCommandsFillTheirTables) {
    // The first bone has six numbers, position then rotation. The second has twelve, and the last
    // six are its realign transform: position 0 0 1, no rotation.
    Parse("$definebone \"pelvis\" \"\" 1 2 3 0 90 0\n"
          "$definebone \"spine\" \"pelvis\" 0 0 4 0 0 0 0 0 1 0 0 0\n"
          "$hierarchy arm spine\n"
          "$insertbone hand \"\"\n"
          "$renamebone Bip01_L_Arm arm\n"
          "$renamebonesubstr Bip01_ \"\"\n"
          "$stripboneprefix \"x_\"\n"
          "$stripboneprefix \"\"\n"
          "$bonemerge weapon\n"
          "$bonealwayssetup eyes\n"
          "$alwayscollapse helper\n"
          "$collapsebones\n"
          "$forcerealign arm\n"
          "$centerbonesonverts\n");
    ASSERT_EQ(g_compileState.importBones.Count(), 2);
    EXPECT_STREQ(g_compileState.importBones[0].name, "pelvis");
    EXPECT_STREQ(g_compileState.importBones[0].parent, "");
    EXPECT_EQ(Mat34_GetOrigin(g_compileState.importBones[0].localMatrix), Vector(1, 2, 3));
    EXPECT_FALSE(g_compileState.importBones[0].hasRealign);
    EXPECT_TRUE(g_compileState.importBones[1].hasRealign);
    EXPECT_EQ(Mat34_GetOrigin(g_compileState.importBones[1].realignMatrix), Vector(0, 0, 1));
    EXPECT_FALSE(g_compileState.importBones[1].afterSources);  // no source loaded yet
    // $hierarchy and $insertbone share this table in script order, so entry 1 is the inserted
    // "hand" with its empty parent.
    ASSERT_EQ(g_compileState.forcedHierarchy.Count(), 2);
    EXPECT_STREQ(g_compileState.forcedHierarchy[1].childName, "hand");
    EXPECT_STREQ(g_compileState.forcedHierarchy[1].parentName, "");
    EXPECT_STREQ(g_compileState.renameBones[0].to, "arm");
    EXPECT_STREQ(g_compileState.renameBoneSubstrings[0].pattern, "Bip01_");
    EXPECT_EQ(g_compileState.stripBonePrefixes.Count(), 1);  // the empty one strips nothing
    EXPECT_EQ(g_compileState.boneMerges, std::vector<std::string>{"weapon"});
    EXPECT_EQ(g_compileState.boneAlwaysSetup, std::vector<std::string>{"eyes"});
    EXPECT_EQ(g_compileState.alwaysCollapse, std::vector<std::string>{"helper"});
    EXPECT_EQ(g_compileState.forceRealign, std::vector<std::string>{"arm"});
    EXPECT_TRUE(g_compileState.collapseBones);
    EXPECT_TRUE(g_compileState.centerBonesOnVerts);
}

TEST_F(BoneCommandTest, LodAttachmentIkAndHitboxCommands) {
    Parse("$lod 12 {\n"
          "  replacebone hand arm\n"
          "  bonetreecollapse spine\n"
          "  removemesh eyes\n"
          "  facial\n"
          "}\n"
          "$attachment muzzle hand 1 2 3 rigid rotate 0 0 90\n"
          "$ikchain rfoot foot knee 0 1 0 height 2\n"
          "$ikautoplaylock rfoot 1 0.5\n"
          "$hbox 3 head -1 -1 -1 1 1 1 \"skull\"\n"
          "$hboxset second\n"
          "$hbox 0 arm 0 0 0 1 1 1\n"
          "$origin 0 0 5 90\n");
    ASSERT_EQ(g_lodcommand.Count(), 1);
    const s_lodcommand_t& lod = g_lodcommand[0];
    EXPECT_FLOAT_EQ(lod.switchPoint, 12.0f);
    ASSERT_EQ(lod.boneReplacements.size(), 1u);
    EXPECT_STREQ(lod.boneReplacements[0].replacementName, "arm");
    EXPECT_EQ(lod.boneTreeCollapses, std::vector<std::string>{"spine"});
    EXPECT_EQ(lod.removedMaterials, std::vector<std::string>{"eyes"});
    // The "facial" word in the block is what sets this flag.
    EXPECT_TRUE(lod.flexSwitch);

    ASSERT_EQ(g_compileState.attachments.Count(), 1);
    const s_attachment_t& attachment = g_compileState.attachments[0];
    EXPECT_STREQ(attachment.boneName, "hand");
    EXPECT_TRUE(attachment.rigid);
    EXPECT_FALSE(attachment.absolute);
    // The rotate option turns the attachment by 90 degrees but must leave its offset at 1 2 3.
    EXPECT_EQ(Mat34_GetOrigin(attachment.local), Vector(1, 2, 3));

    ASSERT_EQ(g_compileState.ikChains.Count(), 1);
    EXPECT_EQ(g_compileState.ikChains[0].kneeDir, Vector(0, 1, 0));
    EXPECT_FLOAT_EQ(g_compileState.ikChains[0].height, 2.0f);
    EXPECT_FLOAT_EQ(g_compileState.ikAutoplayLocks[0].localQWeight, 0.5f);

    // A $hbox before any $hboxset opens the "default" set.
    ASSERT_EQ(g_compileState.hitboxSets.Count(), 2);
    EXPECT_STREQ(g_compileState.hitboxSets[0].hitboxSetName, "default");
    EXPECT_STREQ(g_compileState.hitboxSets[0].hitboxes[0].hitboxName, "skull");
    EXPECT_EQ(g_compileState.hitboxSets[0].hitboxes[0].group, 3);
    // The second $hbox comes after "$hboxset second", so it lands in that set and not in the
    // default one.
    EXPECT_EQ(g_compileState.hitboxSets[1].hitboxes.size(), 1u);
    // Only the first three numbers of $origin show up here; the fourth, 90, is no part of this
    // vector.
    EXPECT_EQ(g_compileState.defaultAdjust, Vector(0, 0, 5));
}

TEST_F(BoneCommandTest, DefineBoneLinesReadBack) {
    AddTestSource("a.tqd", {{"root", -1, {1, 2, 3}}, {"arm", 0, {0, 0, 10}}}, {{0, {}}, {1, {0, 0, 10}}});
    BuildBoneTable();
    // Drops whatever building the table printed, so that the text parsed below holds just the
    // written lines.
    log.text.clear();
    WriteDefineBoneLines();
    // Copied before the reset and the second parse, since both could change the captured log.
    const std::string lines = log.text;
    // Empties the state, so the two bones checked below can only come from the parsed lines.
    ResetProcessState();
    Parse(lines);
    ASSERT_EQ(g_compileState.importBones.Count(), 2) << lines;
    EXPECT_STREQ(g_compileState.importBones[1].name, "arm");
    EXPECT_STREQ(g_compileState.importBones[1].parent, "root");
    EXPECT_EQ(Mat34_GetOrigin(g_compileState.importBones[0].localMatrix), Vector(1, 2, 3));
    EXPECT_EQ(Mat34_GetOrigin(g_compileState.importBones[1].localMatrix), Vector(0, 0, 10));
    // Neither bone was given a realign, and the written lines must not read back as if one had
    // been.
    EXPECT_FALSE(g_compileState.importBones[1].hasRealign);
}

TEST_F(BoneCommandTest, BadArgumentsAreFatal) {
    // The eight $lod lines go one past the limit of 7 quoted in the message; the other scripts
    // each fail on a single bad or absent argument.
    struct {
        const char* script;
        const char* message;
    } const cases[] = {
        {"$lod 1 { wobble }\n", "$lod: unknown option 'wobble'"},
        {"$lod 1 { replacebone hand }\n", "$lod: 'replacebone' needs more arguments"},
        {"$attachment a b 1 2\n", "$attachment: expected an argument"},
        {"$hbox x head 0 0 0 1 1 1\n", "$hbox: expected a number, got 'x'"},
        {"$lod 1\n$lod 2\n$lod 3\n$lod 4\n$lod 5\n$lod 6\n$lod 7\n$lod 8\n", "too many $lod commands (max 7)"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.script);
        // State, reader and log all start afresh for each case, so LODs from one script can't
        // count towards the limit in another and a message found below belongs to this script.
        ResetProcessState();
        ResetScriptReader();
        log.text.clear();
        EXPECT_EQ(ExitStatusOf([&] { Parse(c.script); }), 255);
        EXPECT_NE(log.text.find(c.message), std::string::npos) << log.text;
    }
}

}  // namespace
