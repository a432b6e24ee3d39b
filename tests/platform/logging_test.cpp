/*
 * Checks that log messages reach a registered listener whole and in order, that Error ends in an
 * exception, and that modules are found by name. Listeners and modules go into process-wide
 * tables, so each test takes out what it registered.
 */
#include "platform/base/exit.h"
#include "platform/base/logging.h"
#include "platform/base/modules.h"

#include <gtest/gtest.h>

#include <string>

namespace {

struct CaptureListener : ILoggingListener {
    std::string text;
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
};

TEST(Logging, ListenerReceivesFormattedTextAndErrorThrowsExit) {
    CaptureListener listener;
    LoggingSystem_RegisterLoggingListener(&listener);
    Msg("a %d ", 1);
    Warning("b %s", "x");
    int status = 0;
    try {
        // Error delivers its text first and then throws ProcessExit, so the listener sees " c2.5"
        // before status becomes 255.
        Error(" c%.1f", 2.5);
    } catch (const ProcessExit& e) {
        status = e.Status();
    }
    LoggingSystem_UnregisterLoggingListener(&listener);
    EXPECT_EQ(listener.text, "a 1 b x c2.5");
    EXPECT_EQ(status, 255);
}

TEST(Logging, LongMessagesAreNotCut) {
    CaptureListener listener;
    LoggingSystem_RegisterLoggingListener(&listener);
    std::string big(5000, 'q');
    Msg("%s!", big.c_str());
    LoggingSystem_UnregisterLoggingListener(&listener);
    EXPECT_EQ(listener.text, big + "!");
}

void* FakeFactory(const char* name, int* rc) {
    static int object;
    if (rc) *rc = IFACE_OK;
    return std::string(name) == "KThing001" ? &object : nullptr;
}

TEST(Modules, MissingModuleIsNullAndRegisteredOneAnswers) {
    EXPECT_EQ(Plat_LoadModule("nothere.dll"), nullptr);
    Plat_RegisterModule("thing.dll", FakeFactory);
    // Folder and letter case are ignored in the lookup: "bin/THING.dll" finds "thing.dll".
    PlatModule* module = Plat_LoadModule("bin/THING.dll");
    ASSERT_NE(module, nullptr);
    EXPECT_NE(Plat_GetModuleFactory(module)("KThing001", nullptr), nullptr);
    Plat_UnregisterModule("thing.dll");
    EXPECT_EQ(Plat_LoadModule("thing.dll"), nullptr);
}

}  // namespace
