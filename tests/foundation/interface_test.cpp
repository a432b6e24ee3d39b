/*
 * Tests the three layers through which interfaces are found by name: the program's own registry
 * behind CreateInterface, the module table that yields a factory for a module name, and the global
 * pointer slots that a factory fills. One static object stands for whatever interface is created,
 * so results are checked by address. The registry and the module table are global, so the fixture
 * clears them after each test, and the slot test removes its own entries.
 */
#include "foundation/interface.h"

#include <gtest/gtest.h>

#include <cstring>

#include "platform/base/modules.h"

namespace {

// Only the address matters; the value is not read.
int s_object = 0;
void* CreateTestObject() { return &s_object; }

// Acts as the factory of a module that knows a single name. It sets the return code only when the
// caller passes a place for it.
void* TestModuleFactory(const char* name, int* returnCode) {
    const bool known = name && std::strcmp(name, "KTestThing001") == 0;
    if (returnCode) *returnCode = known ? IFACE_OK : IFACE_FAILED;
    return known ? &s_object : nullptr;
}

class InterfaceTest : public testing::Test {
protected:
    void TearDown() override {
        // Cleans up even when a test stops early. Where the name was not registered, the call just
        // returns false.
        UnregisterInterface("KTestSystem001");
        Plat_ResetModules();
    }
};

TEST_F(InterfaceTest, CreateInterfaceAnswersRegisteredNamesOnly) {
    // The code starts at the opposite of the expected result, here and further down, so the check
    // proves that the call wrote it.
    int code = IFACE_OK;
    EXPECT_EQ(CreateInterface("KTestSystem001", &code), nullptr);
    EXPECT_EQ(code, IFACE_FAILED);

    RegisterInterface("KTestSystem001", CreateTestObject);
    code = IFACE_FAILED;
    EXPECT_EQ(CreateInterface("KTestSystem001", &code), &s_object);
    EXPECT_EQ(code, IFACE_OK);
    EXPECT_EQ(CreateInterface("KTestSystem001", nullptr), &s_object);
    // Interface strings are exact: another version or case is another name.
    EXPECT_EQ(CreateInterface("KTestSystem002", &code), nullptr);
    EXPECT_EQ(CreateInterface("ktestsystem001", &code), nullptr);
    EXPECT_EQ(CreateInterface(nullptr, &code), nullptr);
    EXPECT_EQ(Sys_GetFactoryThis(), &CreateInterface);

    EXPECT_TRUE(UnregisterInterface("KTestSystem001"));
    EXPECT_EQ(CreateInterface("KTestSystem001", nullptr), nullptr);
    EXPECT_FALSE(UnregisterInterface("KTestSystem001"));
}

TEST_F(InterfaceTest, ModulesLoadFromTheModuleTable) {
    EXPECT_EQ(LoadModuleFromBin("kphysics.dll"), nullptr);
    EXPECT_EQ(Sys_GetFactory("kphysics.dll"), nullptr);
    // The cast picks the overload that takes a module; a bare nullptr could also mean the one that
    // takes a name.
    EXPECT_EQ(Sys_GetFactory(static_cast<CSysModule*>(nullptr)), nullptr);
    EXPECT_EQ(LoadModuleFromBin(""), nullptr);

    Plat_RegisterModule("kphysics.dll", TestModuleFactory);
    CSysModule* module = LoadModuleFromBin("kphysics.dll");
    ASSERT_NE(module, nullptr);
    CreateInterfaceFn factory = Sys_GetFactory(module);
    ASSERT_EQ(factory, &TestModuleFactory);
    int code = IFACE_FAILED;
    EXPECT_EQ(factory("KTestThing001", &code), &s_object);
    EXPECT_EQ(code, IFACE_OK);
    Sys_UnloadModule(module);

    // The program's own module.
    RegisterProgramModule();
    EXPECT_EQ(Sys_GetFactory(PROGRAM_MODULE_NAME), &CreateInterface);
}

TEST_F(InterfaceTest, ConnectNamedInterfaceSetsOnlyThatSlot) {
    void* thing = nullptr;
    void* other = nullptr;
    RegisterGlobalInterfaceSlot("KTestThing001", &thing);
    RegisterGlobalInterfaceSlot("KTestOther001", &other);
    // No slot has this name and the factory does not know it either.
    EXPECT_FALSE(ConnectNamedInterface(TestModuleFactory, "KTestUnknown001"));
    EXPECT_TRUE(ConnectNamedInterface(TestModuleFactory, "KTestThing001"));
    EXPECT_EQ(thing, &s_object);
    EXPECT_EQ(other, nullptr);
    // A factory that does not answer clears the slot and says so.
    EXPECT_FALSE(ConnectNamedInterface(TestModuleFactory, "KTestOther001"));
    // Clears the slots but keeps them registered, so ConnectInterfaces can fill the same one
    // again.
    DisconnectInterfaces();
    EXPECT_EQ(thing, nullptr);
    const CreateInterfaceFn factories[] = {TestModuleFactory};
    ConnectInterfaces(factories, 1);
    EXPECT_EQ(thing, &s_object);
    DisconnectInterfaces();
    // The slots are locals: leave none registered behind.
    UnregisterGlobalInterfaceSlot("KTestThing001");
    UnregisterGlobalInterfaceSlot("KTestOther001");
}

}  // namespace
