// The console-variable system ("KEngineCvar007", from the standard-library
// module "kstdlib.dll"). It keeps the registered console variables and
// commands in registration order and finds them by name (case-insensitive).
// The objects themselves (ConVar, ConCommand) belong to the foundation
// library; the system only sees them through IConCommandBase.
#pragma once

#include "platform/base/modules.h"

#define CVAR_INTERFACE_VERSION "KEngineCvar007"
#define KSTDLIB_MODULE_NAME "kstdlib.dll"

class ConVar;
class ConCommand;

// What the cvar system needs of a registered variable or command.
class IConCommandBase {
public:
    virtual ~IConCommandBase() = default;
    virtual const char* GetName() const = 0;
    virtual const char* GetHelpText() const = 0;
    virtual int GetFlags() const = 0;
    virtual bool IsCommand() const = 0;
    // The object as a variable / command, null when it is the other kind.
    virtual ConVar* AsConVar() = 0;
    virtual ConCommand* AsConCommand() = 0;
    // Puts a variable back to its default value (commands do nothing).
    virtual void ResetToDefault() = 0;
};

class ICvar {
public:
    virtual ~ICvar() = default;
    // Adds the object unless one of the same name is registered (then the
    // call is refused with a warning and returns false).
    virtual bool RegisterConCommand(IConCommandBase* command) = 0;
    virtual void UnregisterConCommand(IConCommandBase* command) = 0;
    virtual void UnregisterAll() = 0;
    virtual IConCommandBase* FindCommandBase(const char* name) = 0;
    // Null when the name is absent or names the other kind.
    virtual ConVar* FindVar(const char* name) = 0;
    virtual ConCommand* FindCommand(const char* name) = 0;
    // Registration order.
    virtual int GetCommandCount() const = 0;
    virtual IConCommandBase* GetCommand(int index) = 0;
    // Every registered variable back to its default.
    virtual void RevertAllToDefaults() = 0;
};

// The process's cvar system (the stand-in's one instance).
ICvar* CvarSystem();

// The module's CreateInterface: answers CVAR_INTERFACE_VERSION, then asks
// the factories added with KStdLib_AddFactory (other interfaces of the same
// module, e.g. the process utilities).
void* KStdLib_CreateInterface(const char* name, int* returnCode);
// Adds a factory that the module's CreateInterface asks for names it does
// not answer itself; adding the same factory twice keeps one entry.
void KStdLib_AddFactory(CreateInterfaceFn factory);
// Registers "kstdlib.dll" in the module table.
void KStdLib_RegisterModule();
// Between compiles: every variable back to its default (registrations stay).
void CvarSystem_ResetValues();
