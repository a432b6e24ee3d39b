// Console variables and commands of the program. A ConVar or ConCommand
// links itself into a process-wide list when it is constructed;
// ConVar_Register() hands every object made so far to the cvar system
// (KEngineCvar007) and registers later ones as they are made. Static objects
// in a library are only linked in when something references them, so each
// library's init function references (or registers) its own.
#pragma once

#include <string>
#include <vector>

#include "platform/cvar/icvar.h"

// Flags of a variable or command.
enum : int {
    FCVAR_NONE = 0,
    FCVAR_UNREGISTERED = 1 << 0,   // never handed to the cvar system
    FCVAR_DEVELOPMENTONLY = 1 << 1,
    FCVAR_HIDDEN = 1 << 4,
    FCVAR_ARCHIVE = 1 << 7,
    FCVAR_CHEAT = 1 << 14,
};

// The cvar system once ConVar_Register has connected it; null before.
extern ICvar* g_pCVar;

// Hands every object made so far (except FCVAR_UNREGISTERED ones) to the
// cvar system, adding `extraFlags` to each. cvar null: g_pCVar, else the
// "KEngineCvar007" of the "kstdlib.dll" module. Objects made afterwards
// register themselves. Without a cvar system it warns and does nothing.
void ConVar_Register(int extraFlags = 0, ICvar* cvar = nullptr);
// Takes every registered object out of the cvar system and disconnects it.
void ConVar_Unregister();
// Every variable made so far (registered or not) back to its default.
void ConVar_RevertAll();

class ConCommandBase : public IConCommandBase {
public:
    ConCommandBase(const char* name, const char* helpText, int flags);
    ~ConCommandBase() override;
    ConCommandBase(const ConCommandBase&) = delete;
    ConCommandBase& operator=(const ConCommandBase&) = delete;

    const char* GetName() const override { return m_name; }
    const char* GetHelpText() const override { return m_helpText; }
    int GetFlags() const override { return m_flags; }
    bool IsFlagSet(int flag) const { return (m_flags & flag) != 0; }
    void AddFlags(int flags) { m_flags |= flags; }
    bool IsRegistered() const { return m_registered; }
    ConVar* AsConVar() override { return nullptr; }
    ConCommand* AsConCommand() override { return nullptr; }
    void ResetToDefault() override {}

    // The process-wide list of every object constructed and not destroyed,
    // in construction order.
    ConCommandBase* GetNext() const { return m_next; }
    static ConCommandBase* GetFirst();

protected:
    // Registers with the cvar system unless already registered or flagged
    // FCVAR_UNREGISTERED.
    static void RegisterWithCvar(ConCommandBase* command, ICvar* cvar, int extraFlags);

private:
    friend void ConVar_Register(int, ICvar*);
    friend void ConVar_Unregister();
    const char* m_name;
    const char* m_helpText;
    int m_flags;
    bool m_registered = false;
    ConCommandBase* m_next = nullptr;
};

using FnChangeCallback_t = void (*)(ConVar* var, const char* oldValue, float oldFloatValue);

// A named variable with a default, optional bounds and help text. Values are
// kept as text and as float and int; setting a bounded variable clamps.
class ConVar : public ConCommandBase {
public:
    ConVar(const char* name, const char* defaultValue, int flags = 0);
    ConVar(const char* name, const char* defaultValue, int flags, const char* helpText);
    ConVar(const char* name, const char* defaultValue, int flags, const char* helpText, bool hasMin, float minValue,
           bool hasMax, float maxValue, FnChangeCallback_t callback = nullptr);
    ConVar(const char* name, const char* defaultValue, int flags, const char* helpText, FnChangeCallback_t callback);

    bool IsCommand() const override { return false; }
    ConVar* AsConVar() override { return this; }
    void ResetToDefault() override { Revert(); }

    float GetFloat() const { return m_floatValue; }
    int GetInt() const { return m_intValue; }
    bool GetBool() const { return m_intValue != 0; }
    const char* GetString() const { return m_stringValue.c_str(); }
    const char* GetDefault() const { return m_defaultValue; }

    void SetValue(const char* value);
    void SetValue(float value);
    void SetValue(int value);
    void SetValue(bool value) { SetValue(value ? 1 : 0); }
    void Revert() { SetValue(m_defaultValue); }

    bool GetMin(float& minValue) const { minValue = m_minValue; return m_hasMin; }
    bool GetMax(float& maxValue) const { maxValue = m_maxValue; return m_hasMax; }
    void InstallChangeCallback(FnChangeCallback_t callback) { m_callback = callback; }

private:
    void Init(const char* defaultValue);
    float ClampValue(float value) const;
    void Store(const std::string& text, float value);

    const char* m_defaultValue;
    std::string m_stringValue;
    float m_floatValue = 0.0f;
    int m_intValue = 0;
    bool m_hasMin = false, m_hasMax = false;
    float m_minValue = 0.0f, m_maxValue = 0.0f;
    FnChangeCallback_t m_callback = nullptr;
};

// The arguments of a command: the text split at white space, quoted
// arguments kept whole (without their quotes). Arg(0) is the command name.
class CCommand {
public:
    CCommand() = default;
    CCommand(int argc, const char* const* argv);
    bool Tokenize(const char* commandLine);
    int ArgC() const { return static_cast<int>(m_args.size()); }
    const char* Arg(int index) const;
    const char* operator[](int index) const { return Arg(index); }
    // Everything after the command name, as given.
    const char* ArgS() const { return m_argS.c_str(); }

private:
    std::string m_argS;
    std::vector<std::string> m_args;
};

using FnCommandCallback_t = void (*)(const CCommand& args);

class ConCommand : public ConCommandBase {
public:
    ConCommand(const char* name, FnCommandCallback_t callback, const char* helpText = nullptr, int flags = 0);
    bool IsCommand() const override { return true; }
    ConCommand* AsConCommand() override { return this; }
    void Dispatch(const CCommand& args) const;

private:
    FnCommandCallback_t m_callback;
};
