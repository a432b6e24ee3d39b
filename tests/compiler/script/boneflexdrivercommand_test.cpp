/*
 * Follows $boneflexdriver from script text to the table of bound drivers. Parsing leaves the
 * drivers as elements in a list, without needing any bones or flex controllers; binding then
 * matches them by name against a source's nodes, the final bones and the controllers. So a test
 * parses first, fills the tables, and binds last. Drivers that cannot be bound are dropped with a
 * logged reason, while malformed lines end the parse with a status.
 */
#include "compiler/process/boneflexdrivers.h"
#include "compiler/process/boneside.h"
#include "compiler/script/cmdtable.h"
#include "compiler/script/scriptlib.h"
#include "compiler/state/compilestate.h"
#include "datamodel/factory.h"
#include "elements/model/boneflexdrivers.h"
#include "elements/model/elementsmodel.h"
#include "platform/base/exit.h"
#include "platform/base/logging.h"
#include "support/compilehelper.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>

namespace {

// Joins all messages into one string, so a test can search for a text without caring which log
// call produced it.
struct Capture final : ILoggingListener {
    std::string text;
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
};

// Flex controllers c1 and c2; final bones "root" and its child "Bip01"; a
// source with the nodes of both.
class BoneFlexDriverCommand : public ::testing::Test {
protected:
    void SetUp() override {
        // The element types and their factories are set up before any script runs, because the
        // command creates elements.
        ElementsModel_Init();
        InstallElementFactories();
        RegisterModelCommands();
        InstallScriptErrorPosition();
        ResetProcessState();
        ResetScriptReader();
        dir = MakeTempDirectory();
        LoggingSystem_RegisterLoggingListener(&capture);
    }
    void TearDown() override {
        // The logging system was given the address of a fixture member, so it must let go of it
        // before the fixture is destroyed.
        LoggingSystem_UnregisterLoggingListener(&capture);
        ResetScriptReader();
        ResetProcessState();
        RemoveTempDirectory(dir);
    }
    // Returns the status of a fatal error, which arrives as a ProcessExit exception, or 0 when the
    // script was read to its end. Going through a real file gives error messages a file name and
    // line to report.
    int Parse(const std::string& script) {
        WriteTestFile(dir, "main.qc", script);
        EXPECT_TRUE(LoadScriptFile((dir + "main.qc").c_str()));
        try {
            ParseScript();
        } catch (const ProcessExit& exit) {
            return exit.Status();
        }
        return 0;
    }
    // Appends to the global tables, so it may run only once after each ResetProcessState; a second
    // call would double the controllers and bones.
    void AddState() {
        for (const char* name : {"c1", "c2"}) std::strcpy(g_flexcontroller.Append().name, name);
        std::strcpy(g_bonetable.Append().name, "root");
        s_finalbone_t& bip = g_bonetable.Append();
        std::strcpy(bip.name, "Bip01");
        bip.parent = 0;
        source.nodeCount = 2;
        source.nodes.resize(2);
        std::strcpy(source.nodes[0].name, "root");
        // Written in lower case while the final bone is "Bip01", so both binding steps have to
        // match names without regard to case.
        std::strcpy(source.nodes[1].name, "bip01");
        // One flag word per node, starting at 0, so that whatever is set after Bind was set by the
        // binding.
        source.nodeOwnFlags.assign(2, 0);
    }
    // The first step marks the nodes of the source; the second fills
    // g_compileState.boneFlexDrivers.
    void Bind() {
        BindBoneFlexDriversToSource(source);
        BindBoneFlexDriversToBones();
    }
    std::string dir;
    Capture capture;
    s_loadedsource_t source;
};

TEST_F(BoneFlexDriverCommand, DriversBindToTheirBoneAndControllersInScriptOrder) {
    ASSERT_EQ(Parse("$boneflexdriver bip01 tx c1 0 2\n"
                    "$boneflexdriver BIP01 tz c2 -1 1\n"
                    "$boneflexdriver bip01 ty nosuch 0 1\n"),
              0)
        << capture.text;
    CDmeBoneFlexDriverList* list = GetBoneFlexDriverList(false);
    ASSERT_NE(list, nullptr);
    EXPECT_EQ(list->GetFileId(), DMFILEID_INVALID);
    // Three lines in two spellings, bip01 and BIP01, share a single driver element.
    ASSERT_EQ(list->m_eBoneFlexDriverList.Count(), 1);

    AddState();
    Bind();
    EXPECT_NE(capture.text.find("DmeBoneFlexDriver Bone: bip01 - No Flex Controller Named: nosuch, Ignoring\n"),
              std::string::npos);
    EXPECT_EQ(source.nodeOwnFlags[1], int32_t(BONE_USED_BY_VERTEX_MASK));  // never collapsed
    EXPECT_EQ(source.nodeOwnFlags[0], 0);

    const std::vector<s_boneflexdriver_t>& table = g_compileState.boneFlexDrivers;
    ASSERT_EQ(table.size(), 1u);
    EXPECT_EQ(table[0].boneIndex, 1);
    // The third line names an unknown controller, so only its control is lost and the driver keeps
    // the other two.
    ASSERT_EQ(table[0].controls.size(), 2u);
    const s_boneflexdrivercontrol_t& first = table[0].controls[0];
    const s_boneflexdrivercontrol_t& second = table[0].controls[1];
    // Compares component, controller index, minimum and maximum in one go. For the first line tx
    // is 0 and c1 is 0; for the second tz is 2 and c2 is 1.
    EXPECT_EQ((std::vector<float>{float(first.boneComponent), float(first.flexControllerIndex), first.min, first.max}),
              (std::vector<float>{0, 0, 0, 2}));
    EXPECT_EQ((std::vector<float>{float(second.boneComponent), float(second.flexControllerIndex), second.min,
                                  second.max}),
              (std::vector<float>{2, 1, -1, 1}));
    // The bone index is bookkeeping of this compile, not saved with the element.
    CDmAttribute* index = list->m_eBoneFlexDriverList[0]->FindAttribute("__boneIndex");
    ASSERT_NE(index, nullptr);
    EXPECT_TRUE(index->IsFlagSet(FATTRIB_DONTSAVE));
}

TEST_F(BoneFlexDriverCommand, UnboundDriversAreDroppedWithTheirReason) {
    struct Case {
        const char* script;
        const char* message;
    } const cases[] = {
        {"$boneflexdriver nobone tx c1 0 1\n", "DmeBoneFlexDriver Bone: nobone - No Bone Found With That Name, Ignoring\n"},
        {"$boneflexdriver root ty nosuch 0 1\n", "DmeBoneFlexDriver Bone: root - No Flex Controllers Defined, Ignoring\n"},
        {"$boneflexdriver root ty c1 0 1\n", "DmeBoneFlexDriver Bone: root is marked procedural, Ignoring flex drivers\n"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ResetProcessState();
        ResetScriptReader();
        capture.text.clear();
        // Binding sets flags in the source, so each case starts with a new one as well as with
        // empty global tables.
        source = s_loadedsource_t{};
        ASSERT_EQ(Parse(c.script), 0) << capture.text;
        AddState();
        // Root is marked procedural in all three cases. The second case still has to report its
        // missing controllers.
        g_bonetable[0].usageFlags |= BONE_USED_BY_PROCEDURAL;
        Bind();
        EXPECT_NE(capture.text.find(c.message), std::string::npos) << capture.text;
        EXPECT_TRUE(g_compileState.boneFlexDrivers.empty());
    }
}

TEST_F(BoneFlexDriverCommand, ARootBoneUnderTheDefaultOrientationHasItsComponentsTurned) {
    ASSERT_EQ(Parse("$boneflexdriver root tx c1 0 1\n$boneflexdriver root tz c2 0 1\n"), 0);
    AddState();
    const float half = 3.14159265358979323846f / 2.0f;
    // A quarter turn about X followed by one about Z. The x axis is unchanged by the first and
    // becomes y by the second, so tx turns into component 1; the z axis becomes -y and then x, so
    // tz turns into component 0.
    g_compileState.defaultRotation = RadianEuler(half, 0.0f, half);
    Bind();
    ASSERT_EQ(g_compileState.boneFlexDrivers.size(), 1u);
    EXPECT_EQ(g_compileState.boneFlexDrivers[0].controls[0].boneComponent, 1);
    EXPECT_EQ(g_compileState.boneFlexDrivers[0].controls[1].boneComponent, 0);
}

TEST_F(BoneFlexDriverCommand, BadLinesAreFatalAtTheirLine) {
    struct Case {
        const char* script;
        const char* message;
    } const cases[] = {
        {"\n$boneflexdriver bip01 tw c1 0 1\n", "main.qc(2): - $boneflexdriver: unknown bone component 'tw'"},
        {"$boneflexdriver bip01 tx c1 0\n", "main.qc(1): - $boneflexdriver: expected a number"},
        {"$boneflexdriver bip01\n", "main.qc(1): - $boneflexdriver"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.script);
        ResetProcessState();
        ResetScriptReader();
        capture.text.clear();
        EXPECT_EQ(Parse(c.script), 255);
        EXPECT_NE(capture.text.find(c.message), std::string::npos) << capture.text;
    }
}

}  // namespace
