// The interface registry behind the program's CreateInterface, and module
// loading through the in-process module table. A system implemented in the
// program is registered under its interface string ("KDataModelVersion001")
// by an explicit call from its library's init function; CreateInterface
// answers those strings, and RegisterProgramModule() puts CreateInterface in
// the module table as "tarnquill.exe" so that loaded modules reach it.
#pragma once

#include "platform/base/modules.h"

#define PROGRAM_MODULE_NAME "tarnquill.exe"

using InstantiateInterfaceFn = void* (*)();
using CSysModule = PlatModule;

// One entry of the registry: an interface string and the function that
// returns its (usually single, static) object. Entries form a list.
class InterfaceReg {
public:
    // Links itself into the registry; an entry with the same name that is
    // already there is replaced in place.
    InterfaceReg(InstantiateInterfaceFn createFn, const char* name);

    InstantiateInterfaceFn m_CreateFn;
    const char* m_pName;
    InterfaceReg* m_pNext;

    static InterfaceReg* s_pInterfaceRegs;
};

// Registers (or replaces) an interface; the name must stay valid (a literal).
void RegisterInterface(const char* name, InstantiateInterfaceFn createFn);
// Takes an interface out of the registry; false when it was not there.
bool UnregisterInterface(const char* name);

// The object registered under the exact name; null (and IFACE_FAILED in
// *returnCode when given) when none is.
void* CreateInterface(const char* name, int* returnCode);
// The program's own factory (CreateInterface).
CreateInterfaceFn Sys_GetFactoryThis();
// Registers CreateInterface in the module table as "tarnquill.exe".
void RegisterProgramModule();

// Loads a module by file name from the module table; null when absent.
CSysModule* Sys_LoadModule(const char* moduleName);
void Sys_UnloadModule(CSysModule* module);
// First "bin/<name>", then the name as given.
CSysModule* LoadModuleFromBin(const char* moduleName);
// The module's CreateInterface; null for a null module.
CreateInterfaceFn Sys_GetFactory(CSysModule* module);
// The CreateInterface of a module found by name; null when absent.
CreateInterfaceFn Sys_GetFactory(const char* moduleName);

// Global interface pointers of the program (g_pFullFileSystem, g_pCVar …)
// registered by interface string so that they can be connected from a
// factory. The slot must outlive the registration.
void RegisterGlobalInterfaceSlot(const char* interfaceName, void** slot);
void UnregisterGlobalInterfaceSlot(const char* interfaceName);
// Sets only the slot registered under that name from the factory; true when
// the factory answered. False when no slot has that name.
bool ConnectNamedInterface(CreateInterfaceFn factory, const char* interfaceName);
// Connects every registered slot that is still null from the factories.
void ConnectInterfaces(const CreateInterfaceFn* factories, int factoryCount);
// Sets every registered slot back to null.
void DisconnectInterfaces();
