/*
 * Exercises console variables and commands against the cvar system that ConVar_Register finds
 * through the module table and keeps in g_pCVar. The fixture registers the module first, and a
 * test that needs the system calls ConVar_Register itself, so one test can take the module away
 * before that call. Variables at file scope outlive the single test, which is why the teardown
 * unregisters and reverts them. Log output is gathered in m_log, where the tests look for
 * warnings.
 */
#include "foundation/convar.h"

#include <gtest/gtest.h>

#include <string>

#include "foundation/interface.h"
#include "platform/base/logging.h"
#include "platform/base/modules.h"

namespace {

// Made before any registration, as a library's static variables are.
ConVar early_var("tq_test_early", "3", 0, "a variable made before registration");
// Carries FCVAR_UNREGISTERED, so a look-up by name must miss it even after ConVar_Register has
// run.
ConVar hidden_var("tq_test_unregistered", "1", FCVAR_UNREGISTERED);

class ConVarTest : public testing::Test {
protected:
    void SetUp() override {
        LoggingSystem_RegisterLoggingListener(&m_log);
        KStdLib_RegisterModule();
    }
    void TearDown() override {
        ConVar_Unregister();
        ConVar_RevertAll();
        Plat_ResetModules();
        LoggingSystem_UnregisterLoggingListener(&m_log);
    }
    struct Capture : ILoggingListener {
        std::string text;
        void Log(const LoggingContext_t&, const char* message) override { text += message; }
    } m_log;
};

TEST_F(ConVarTest, RegistrationThroughTheModuleAndLookup) {
    // No cvar system given: found as "KEngineCvar007" of "kstdlib.dll".
    ConVar_Register();
    ASSERT_NE(g_pCVar, nullptr);
    EXPECT_EQ(g_pCVar, CvarSystem());
    EXPECT_EQ(g_pCVar->FindVar("tq_test_early"), &early_var);
    EXPECT_EQ(g_pCVar->FindVar("TQ_TEST_EARLY"), &early_var);  // names ignore case
    EXPECT_EQ(g_pCVar->FindVar("tq_test_unregistered"), nullptr);
    EXPECT_EQ(g_pCVar->FindVar("tq_no_such_var"), nullptr);
    EXPECT_STREQ(early_var.GetHelpText(), "a variable made before registration");

    {
        // Made after registration: registers itself, and leaves on destruction.
        ConVar late("tq_test_late", "x");
        EXPECT_EQ(g_pCVar->FindVar("tq_test_late"), &late);
        // Registration order is kept.
        int earlyIndex = -1, lateIndex = -1;
        // The indices start at -1, so a variable that is never found fails the checks below
        // instead of passing as index 0.
        for (int i = 0; i < g_pCVar->GetCommandCount(); ++i) {
            if (g_pCVar->GetCommand(i) == &early_var) earlyIndex = i;
            if (g_pCVar->GetCommand(i) == &late) lateIndex = i;
        }
        EXPECT_GE(earlyIndex, 0);
        EXPECT_GT(lateIndex, earlyIndex);

        // A second object of the same name is refused with a warning.
        ConVar duplicate("TQ_TEST_LATE", "y");
        EXPECT_EQ(g_pCVar->FindVar("tq_test_late"), &late);
        EXPECT_FALSE(duplicate.IsRegistered());
        EXPECT_NE(m_log.text.find("already registered"), std::string::npos);
    }
    EXPECT_EQ(g_pCVar->FindVar("tq_test_late"), nullptr);
}

TEST_F(ConVarTest, WithoutCvarSystemRegistrationWarns) {
    // Undoes the module registration made in SetUp, so the look-up inside ConVar_Register has
    // nothing to find.
    Plat_ResetModules();
    ConVar_Register();
    EXPECT_EQ(g_pCVar, nullptr);
    EXPECT_NE(m_log.text.find("KEngineCvar007"), std::string::npos);
}

TEST_F(ConVarTest, ValuesBoundsAndRevert) {
    // ConVar_Register is called only near the end of this test, so values, bounds and Revert are
    // shown to work on variables that are not registered.
    ConVar bounded("tq_test_bounded", "0.5", 0, "help", true, 0.0f, true, 2.0f);
    EXPECT_FLOAT_EQ(bounded.GetFloat(), 0.5f);
    // The int value drops the fraction: 0.5 gives 0 and reads as false, while 1.25 further down
    // reads as true.
    EXPECT_EQ(bounded.GetInt(), 0);
    EXPECT_FALSE(bounded.GetBool());
    // Bounds apply whichever SetValue overload is used: the text "7" is clamped to 2, and the int
    // -3 to 0.
    bounded.SetValue("7");
    EXPECT_FLOAT_EQ(bounded.GetFloat(), 2.0f);
    EXPECT_EQ(bounded.GetInt(), 2);
    bounded.SetValue(-3);
    EXPECT_FLOAT_EQ(bounded.GetFloat(), 0.0f);
    bounded.SetValue(1.25f);
    EXPECT_FLOAT_EQ(bounded.GetFloat(), 1.25f);
    EXPECT_TRUE(bounded.GetBool());
    bounded.Revert();
    EXPECT_STREQ(bounded.GetString(), "0.5");

    ConVar text("tq_test_text", "hello");
    EXPECT_STREQ(text.GetString(), "hello");
    // Text that is not a number converts to 0.
    EXPECT_EQ(text.GetInt(), 0);
    text.SetValue(12);
    EXPECT_STREQ(text.GetString(), "12");
    EXPECT_EQ(text.GetInt(), 12);

    // The reset between compiles puts registered variables back.
    ConVar_Register();
    text.SetValue("changed");
    CvarSystem_ResetValues();
    EXPECT_STREQ(text.GetString(), "hello");
}

// The command's handler captures nothing, so it leaves its results in these two variables.
int s_calls = 0;
std::string s_lastArgs;

TEST_F(ConVarTest, CommandsDispatchTokenizedArguments) {
    ConVar_Register();
    ConCommand command("tq_test_cmd", [](const CCommand& args) {
        ++s_calls;
        s_lastArgs = std::string(args.Arg(1)) + "|" + args[2] + "|" + args.ArgS();
    });
    ConCommand* found = g_pCVar->FindCommand("tq_test_cmd");
    ASSERT_EQ(found, &command);
    EXPECT_EQ(g_pCVar->FindVar("tq_test_cmd"), nullptr);  // a command is no variable
    CCommand args;
    // ArgC counts the command name, so this line gives 3. ArgS starts after the name and keeps the
    // quotes, but loses the trailing blanks.
    ASSERT_TRUE(args.Tokenize("tq_test_cmd one \"two words\"  "));
    EXPECT_EQ(args.ArgC(), 3);
    EXPECT_STREQ(args.Arg(5), "");
    found->Dispatch(args);
    EXPECT_EQ(s_calls, 1);
    EXPECT_EQ(s_lastArgs, "one|two words|one \"two words\"");
}

}  // namespace
