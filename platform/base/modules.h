// The in-process module table. Modules are not loaded from disk: each
// platform stand-in (and the program itself) registers the CreateInterface of
// a module under its file name, and loading a name that is not in the table
// fails exactly as a missing module would.
#pragma once

using CreateInterfaceFn = void* (*)(const char* name, int* returnCode);

enum { IFACE_OK = 0, IFACE_FAILED = 1 };

struct PlatModule;  // opaque handle of a "loaded" module

// Registers (or replaces) a module under its file name, e.g. "archivum_stdio.dll".
// Names compare case-insensitively and without directory.
void Plat_RegisterModule(const char* moduleName, CreateInterfaceFn factory);
void Plat_UnregisterModule(const char* moduleName);
// Null when no module of that name is registered.
PlatModule* Plat_LoadModule(const char* moduleName);
void Plat_UnloadModule(PlatModule* module);
CreateInterfaceFn Plat_GetModuleFactory(PlatModule* module);
const char* Plat_GetModuleName(PlatModule* module);
// Drops every registration (between tests).
void Plat_ResetModules();
