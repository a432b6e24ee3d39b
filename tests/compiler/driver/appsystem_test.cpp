/*
 * Checks the order in which an application group takes its systems through the stages, and how it
 * undoes them after a failure or an exception. Fake systems and a test group write each call into
 * one shared list, which the tests compare with the expected sequence. The group finds the systems
 * through a registered fake module whose factory returns g_a and g_b, so a test has to set both
 * before it calls Run. Failure messages are captured from the log.
 */
#include "compiler/driver/appsystem.h"
#include "platform/base/exit.h"
#include "platform/base/logging.h"
#include "platform/base/modules.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

// Shared by the systems and the group, so that calls from both appear in one order.
std::vector<std::string> g_events;

struct Capture final : ILoggingListener {
    std::string text;
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
};

// A system that logs every call and can be told to fail one of them.
class FakeSystem final : public CBaseAppSystem {
public:
    // The default failIn is empty and matches neither stage, so such a system succeeds throughout.
    FakeSystem(std::string name, std::string failIn = "") : m_name(std::move(name)), m_failIn(std::move(failIn)) {}
    bool Connect(CreateInterfaceFn factory) override {
        g_events.push_back(m_name + " connect");
        // Systems reach each other through the group's factory.
        if (m_name == "B") m_peer = factory("KFakeA001", nullptr);
        // The call is recorded before it fails, so a failed connect still appears in the event
        // list.
        return m_failIn != "connect";
    }
    void Disconnect() override { g_events.push_back(m_name + " disconnect"); }
    InitReturnVal_t Init() override {
        g_events.push_back(m_name + " init");
        return m_failIn == "init" ? INIT_FAILED : INIT_OK;
    }
    void Shutdown() override { g_events.push_back(m_name + " shutdown"); }
    void* QueryInterface(const char* name) override {
        // A system named A answers only to KFakeA001, the name it was added under.
        return std::string(name) == "K" + std::string("Fake") + m_name + "001" ? this : nullptr;
    }
    void* m_peer = nullptr;

private:
    std::string m_name;
    std::string m_failIn;
};

// What the fake module hands out. Each test points these at its own local systems.
FakeSystem* g_a = nullptr;
FakeSystem* g_b = nullptr;

void* FakeModuleFactory(const char* name, int* rc) {
    void* object = nullptr;
    if (std::string(name) == "KFakeA001") object = g_a;
    if (std::string(name) == "KFakeB001") object = g_b;
    // The return code is optional, as B's Connect passes null for it.
    if (rc) *rc = object ? IFACE_OK : IFACE_FAILED;
    return object;
}

class TestGroup final : public CAppSystemGroup {
public:
    bool optionalMissing = false;
    bool requiredMissing = false;
    bool throwInMain = false;

protected:
    const char* GroupName() const override { return "TestGroup"; }
    bool Create() override {
        // A is added before B, and this order decides who connects and initializes first.
        AddSystem("fake.dll", "KFakeA001", true, true);
        AddSystem("fake.dll", "KFakeB001", true, true);
        if (optionalMissing) AddSystem("absent.dll", "KAbsent001", false, false);
        // Returning false here ends the run in the creation stage, before any system is connected.
        if (requiredMissing && !AddSystem("absent.dll", "KAbsent001", true, false)) return false;
        return true;
    }
    bool PreInit() override {
        g_events.push_back("preinit");
        return true;
    }
    int Main() override {
        g_events.push_back("main");
        // Leaves Main by an exception instead of a return value.
        if (throwInMain) throw ProcessExit(255);
        return 7;
    }
    void PreShutdown() override { g_events.push_back("preshutdown"); }
    void PostShutdown() override { g_events.push_back("postshutdown"); }
};

class AppSystemGroupTest : public ::testing::Test {
protected:
    void SetUp() override {
        g_events.clear();
        // Only fake.dll is registered; absent.dll has no factory, which is what makes its system
        // missing.
        Plat_RegisterModule("fake.dll", FakeModuleFactory);
        LoggingSystem_RegisterLoggingListener(&capture);
    }
    void TearDown() override {
        LoggingSystem_UnregisterLoggingListener(&capture);
        Plat_UnregisterModule("fake.dll");
    }
    Capture capture;
};

TEST_F(AppSystemGroupTest, StagesRunInOrderAndTearDownInReverse) {
    FakeSystem a("A"), b("B");
    g_a = &a;
    g_b = &b;
    TestGroup group;
    group.optionalMissing = true;  // an absent optional module is no failure
    EXPECT_EQ(group.Run(), 7);
    // Shutdown and disconnect run from B to A, the reverse of the start. Postshutdown falls
    // between them, as preinit does between connect and init.
    EXPECT_EQ(g_events, (std::vector<std::string>{"A connect", "B connect", "preinit", "A init", "B init", "main",
                                                  "preshutdown", "B shutdown", "A shutdown", "postshutdown",
                                                  "B disconnect", "A disconnect"}));
    // B asked for A by name while connecting, so the group's factory already has to reach A at
    // that point.
    EXPECT_EQ(b.m_peer, &a);
    EXPECT_EQ(capture.text, "");
}

TEST_F(AppSystemGroupTest, AFailedStageIsReportedAndUndone) {
    struct Case {
        const char* failA;
        const char* failB;
        bool requiredMissing;
        const char* message;
        std::vector<std::string> events;
    };
    // Only what succeeded is undone. When B fails to connect, A alone is disconnected, and
    // postshutdown is left out because preinit never ran. When A fails to initialize, B is not
    // initialized and neither is shut down, but postshutdown and both disconnects follow. A
    // failure in creation leaves no events at all.
    const Case cases[] = {
        {"", "connect", false, "System (KFakeB001) failed during stage CONNECTION\n",
         {"A connect", "B connect", "A disconnect"}},
        {"init", "", false, "System (KFakeA001) failed during stage INITIALIZATION\n",
         {"A connect", "B connect", "preinit", "A init", "postshutdown", "B disconnect", "A disconnect"}},
        {"", "", true, "System (KAbsent001) failed during stage CREATION\n", {}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.message);
        g_events.clear();
        capture.text.clear();
        FakeSystem a("A", c.failA), b("B", c.failB);
        g_a = &a;
        g_b = &b;
        TestGroup group;
        group.requiredMissing = c.requiredMissing;
        // A failed stage gives 1, distinct from the 7 that Main returns.
        EXPECT_EQ(group.Run(), 1);
        EXPECT_EQ(capture.text, c.message);
        EXPECT_EQ(g_events, c.events);
    }
}

TEST_F(AppSystemGroupTest, AnExceptionFromMainStillTearsDown) {
    FakeSystem a("A"), b("B");
    g_a = &a;
    g_b = &b;
    TestGroup group;
    group.throwInMain = true;
    // The exception has to reach the caller, but only after the group has been torn down.
    EXPECT_THROW(group.Run(), ProcessExit);
    EXPECT_EQ(g_events.back(), "A disconnect");
    // Exactly one: the teardown must neither skip the shutdown nor run it a second time.
    EXPECT_EQ(std::count(g_events.begin(), g_events.end(), "A shutdown"), 1);
}

TEST(AppSystemStages, NamesInOrder) {
    std::string all;
    // A comma follows each name, the last one included, so the expected text ends in one.
    for (int stage = 0; stage < APPSTAGE_COUNT; ++stage) all += std::string(AppSystemStageName((AppSystemStage_t)stage)) + ",";
    EXPECT_EQ(all,
              "CREATION,LOADING DEPENDENCIES,CONNECTION,PREINITIALIZATION,INITIALIZATION,POSTINITIALIZATION,"
              "RUNNING,PRESHUTDOWN,SHUTDOWN,POSTSHUTDOWN,DISCONNECTION,DESTRUCTION,");
}

}  // namespace
