/*
 * Keeps the process's list of console variables and commands and hands it out through the module's
 * CreateInterface. The list holds bare pointers and owns none of them, so an object has to be
 * unregistered before it is destroyed. Lookups by name walk the list in registration order, and
 * the typed lookups build on the untyped one. Interface names other than the cvar system's own go
 * to a second list, the added factories.
 */
#include "platform/cvar/icvar.h"

#include <cstring>
#include <strings.h>
#include <vector>

#include "platform/base/logging.h"

namespace {

class CCvarSystem final : public ICvar {
public:
    bool RegisterConCommand(IConCommandBase* command) override {
        if (!command || !command->GetName() || !*command->GetName()) return false;
        for (IConCommandBase* existing : m_commands) {
            // Registering the same object again counts as success and adds no second entry; a
            // different object with an equal name is refused below.
            if (existing == command) return true;
            if (strcasecmp(existing->GetName(), command->GetName()) == 0) {
                Warning("Console variable or command \"%s\" is already registered.\n", command->GetName());
                return false;
            }
        }
        m_commands.push_back(command);
        return true;
    }

    void UnregisterConCommand(IConCommandBase* command) override {
        for (auto it = m_commands.begin(); it != m_commands.end(); ++it) {
            if (*it == command) {
                // Erasing keeps the order of the rest but moves later entries down one index, so a
                // loop over GetCommand must allow for that. An unknown pointer is ignored.
                m_commands.erase(it);
                return;
            }
        }
    }

    void UnregisterAll() override { m_commands.clear(); }

    IConCommandBase* FindCommandBase(const char* name) override {
        if (!name) return nullptr;
        for (IConCommandBase* command : m_commands)
            if (strcasecmp(command->GetName(), name) == 0) return command;
        return nullptr;
    }

    ConVar* FindVar(const char* name) override {
        IConCommandBase* command = FindCommandBase(name);
        // A command found under this name yields null here, because AsConVar answers null for the
        // other kind.
        return command ? command->AsConVar() : nullptr;
    }

    ConCommand* FindCommand(const char* name) override {
        IConCommandBase* command = FindCommandBase(name);
        return command ? command->AsConCommand() : nullptr;
    }

    int GetCommandCount() const override { return static_cast<int>(m_commands.size()); }

    IConCommandBase* GetCommand(int index) override {
        if (index < 0 || index >= GetCommandCount()) return nullptr;
        return m_commands[static_cast<size_t>(index)];
    }

    void RevertAllToDefaults() override {
        for (IConCommandBase* command : m_commands) command->ResetToDefault();
    }

private:
    std::vector<IConCommandBase*> m_commands;  // registration order
};

// A function-local static is built on first use, so factories can be added during static
// initialization of other files.
std::vector<CreateInterfaceFn>& ExtraFactories() {
    static std::vector<CreateInterfaceFn> factories;
    return factories;
}

}  // namespace

ICvar* CvarSystem() {
    static CCvarSystem system;
    return &system;
}

void* KStdLib_CreateInterface(const char* name, int* returnCode) {
    if (name && std::strcmp(name, CVAR_INTERFACE_VERSION) == 0) {
        if (returnCode) *returnCode = IFACE_OK;
        return CvarSystem();
    }
    for (CreateInterfaceFn factory : ExtraFactories()) {
        int code = IFACE_FAILED;
        // Factories are asked in the order they were added and the first non-null object wins. The
        // object alone decides; the code a factory reports is not passed on.
        if (void* object = factory(name, &code)) {
            if (returnCode) *returnCode = IFACE_OK;
            return object;
        }
    }
    if (returnCode) *returnCode = IFACE_FAILED;
    return nullptr;
}

void KStdLib_AddFactory(CreateInterfaceFn factory) {
    if (!factory) return;
    for (CreateInterfaceFn existing : ExtraFactories())
        if (existing == factory) return;
    ExtraFactories().push_back(factory);
}

void KStdLib_RegisterModule() { Plat_RegisterModule(KSTDLIB_MODULE_NAME, KStdLib_CreateInterface); }

void CvarSystem_ResetValues() { CvarSystem()->RevertAllToDefaults(); }
