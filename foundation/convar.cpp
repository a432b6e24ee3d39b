/*
 * Keeps console variables and commands in one linked list and connects that list to an ICvar.
 * Constructors append to the list. ConVar_Register then walks it and sets the shared state
 * (g_pCVar, s_registered, s_extraFlags) that lets later constructors register their own objects.
 * The SetValue overloads all end in Store, which keeps the text, float and int forms together and
 * calls the change callback.
 */
#include "foundation/convar.h"

#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "foundation/interface.h"
#include "platform/base/logging.h"

ICvar* g_pCVar = nullptr;

namespace {

// Both ends start as constant null, set before any constructor runs, so static objects in other
// source files can link themselves in whatever order they are initialized.
ConCommandBase* s_first = nullptr;
ConCommandBase* s_last = nullptr;
// Set by ConVar_Register: objects made later register themselves.
bool s_registered = false;
int s_extraFlags = 0;

}  // namespace

ConCommandBase::ConCommandBase(const char* name, const char* helpText, int flags)
    : m_name(name ? name : ""), m_helpText(helpText ? helpText : ""), m_flags(flags) {
    // Construction order is kept so that registration order is stable.
    if (s_last)
        s_last->m_next = this;
    else
        s_first = this;
    s_last = this;
}

ConCommandBase::~ConCommandBase() {
    // Withdrawn from the cvar system before unlinking, so that it is not left holding a destroyed
    // object. After ConVar_Unregister the flag is false and this is skipped.
    if (m_registered && g_pCVar) g_pCVar->UnregisterConCommand(this);
    ConCommandBase* previous = nullptr;
    for (ConCommandBase* it = s_first; it; previous = it, it = it->m_next) {
        if (it != this) continue;
        if (previous)
            previous->m_next = m_next;
        else
            s_first = m_next;
        // Moves the tail back, to null if the list is now empty. Otherwise the next constructor
        // would write its link into the destroyed object.
        if (s_last == this) s_last = previous;
        break;
    }
}

ConCommandBase* ConCommandBase::GetFirst() { return s_first; }

// --- ConVar ---

ConVar::ConVar(const char* name, const char* defaultValue, int flags) : ConCommandBase(name, nullptr, flags) {
    Init(defaultValue);
}

ConVar::ConVar(const char* name, const char* defaultValue, int flags, const char* helpText)
    : ConCommandBase(name, helpText, flags) {
    Init(defaultValue);
}

ConVar::ConVar(const char* name, const char* defaultValue, int flags, const char* helpText, bool hasMin,
               float minValue, bool hasMax, float maxValue, FnChangeCallback_t callback)
    : ConCommandBase(name, helpText, flags),
      m_hasMin(hasMin),
      m_hasMax(hasMax),
      m_minValue(minValue),
      m_maxValue(maxValue) {
    Init(defaultValue);
    // Set after Init, which writes the value fields directly, so the initial value never triggers
    // the callback. The bounds are set before Init because Init may already register the variable.
    m_callback = callback;
}

ConVar::ConVar(const char* name, const char* defaultValue, int flags, const char* helpText,
               FnChangeCallback_t callback)
    : ConCommandBase(name, helpText, flags) {
    Init(defaultValue);
    m_callback = callback;
}

void ConVar::Init(const char* defaultValue) {
    m_defaultValue = defaultValue ? defaultValue : "";
    // The default is stored as given (not clamped), as Revert restores it.
    m_stringValue = m_defaultValue;
    m_floatValue = std::strtof(m_defaultValue, nullptr);
    m_intValue = static_cast<int>(m_floatValue);
    if (s_registered && g_pCVar) RegisterWithCvar(this, g_pCVar, s_extraFlags);
}

// The maximum is tested last, so it wins if the bounds cross. NaN fails both comparisons and
// passes through unchanged.
float ConVar::ClampValue(float value) const {
    if (m_hasMin && value < m_minValue) value = m_minValue;
    if (m_hasMax && value > m_maxValue) value = m_maxValue;
    return value;
}

void ConVar::Store(const std::string& text, float value) {
    // Copied before the overwrite because the callback receives the old text as a pointer.
    const std::string oldText = m_stringValue;
    const float oldValue = m_floatValue;
    m_stringValue = text;
    m_floatValue = value;
    // Out-of-range floats have no int value; saturate instead.
    if (std::isnan(value))
        m_intValue = 0;
    else if (value >= 2147483647.0f)
        m_intValue = 2147483647;
    else if (value <= -2147483648.0f)
        m_intValue = -2147483647 - 1;
    else
        m_intValue = static_cast<int>(value);
    // A change in either form counts: going from "1" to "1.0" calls back although the float is the
    // same, while setting the identical text again does not.
    if (m_callback && (oldText != m_stringValue || oldValue != m_floatValue))
        m_callback(this, oldText.c_str(), oldValue);
}

void ConVar::SetValue(const char* value) {
    const char* text = value ? value : "";
    const float parsed = std::strtof(text, nullptr);
    const float clamped = ClampValue(parsed);
    // Text within the bounds is kept as typed, so "5.0" stays "5.0". Clamped input is rewritten
    // from the number: with a maximum of 10, "25" is stored as "10.000000".
    if (clamped != parsed) {
        char buffer[64];
        std::snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(clamped));
        Store(buffer, clamped);
        return;
    }
    Store(text, parsed);
}

void ConVar::SetValue(float value) {
    const float clamped = ClampValue(value);
    char buffer[64];
    std::snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(clamped));
    Store(buffer, clamped);
}

void ConVar::SetValue(int value) {
    const float clamped = ClampValue(static_cast<float>(value));
    char buffer[64];
    if (clamped == static_cast<float>(value))
        std::snprintf(buffer, sizeof(buffer), "%d", value);
    else
        std::snprintf(buffer, sizeof(buffer), "%f", static_cast<double>(clamped));
    Store(buffer, clamped);
    // Store derives the int from the float, which would turn 16777217 into 16777216, so the given
    // value is put back.
    if (clamped == static_cast<float>(value)) m_intValue = value;  // exact, even past float precision
}

// --- CCommand ---

CCommand::CCommand(int argc, const char* const* argv) {
    // Rebuilds the argument text with single spaces and adds no quotes: {"bind", "a b", "c"} gives
    // "a b c".
    for (int i = 0; i < argc; ++i) {
        m_args.emplace_back(argv[i] ? argv[i] : "");
        if (i > 1) m_argS += ' ';
        if (i > 0) m_argS += m_args.back();
    }
}

bool CCommand::Tokenize(const char* commandLine) {
    m_args.clear();
    m_argS.clear();
    if (!commandLine) return false;
    const char* p = commandLine;
    while (*p) {
        while (*p == ' ' || *p == '\t' || *p == '\r' || *p == '\n') ++p;
        if (!*p) break;
        // One argument stored means p is at the start of the second. Quotes therefore stay in the
        // argument text: say "hi there" x has ArgS "hi there" x with its quotes, but Arg(1) is hi
        // there without them.
        if (m_args.size() == 1) m_argS = p;
        std::string arg;
        // A quote is special only at the start of an argument. An empty pair yields an empty
        // argument, and an unclosed quote takes the rest of the line.
        if (*p == '"') {
            ++p;
            while (*p && *p != '"') arg += *p++;
            if (*p == '"') ++p;
        } else {
            while (*p && *p != ' ' && *p != '\t' && *p != '\r' && *p != '\n') arg += *p++;
        }
        m_args.push_back(std::move(arg));
    }
    while (!m_argS.empty() && (m_argS.back() == ' ' || m_argS.back() == '\t' || m_argS.back() == '\r' ||
                               m_argS.back() == '\n'))
        m_argS.pop_back();
    return !m_args.empty();
}

const char* CCommand::Arg(int index) const {
    // An index out of range gives an empty string, so callers can read optional arguments without
    // checking ArgC first.
    if (index < 0 || index >= ArgC()) return "";
    return m_args[static_cast<size_t>(index)].c_str();
}

// --- ConCommand ---

ConCommand::ConCommand(const char* name, FnCommandCallback_t callback, const char* helpText, int flags)
    : ConCommandBase(name, helpText, flags), m_callback(callback) {
    // Done here and not in the base constructor, where virtual calls on the object would still
    // resolve to ConCommandBase.
    if (s_registered && g_pCVar) RegisterWithCvar(this, g_pCVar, s_extraFlags);
}

void ConCommand::Dispatch(const CCommand& args) const {
    if (m_callback) m_callback(args);
}

// --- registration ---

void ConCommandBase::RegisterWithCvar(ConCommandBase* command, ICvar* cvar, int extraFlags) {
    if (command->m_registered || command->IsFlagSet(FCVAR_UNREGISTERED)) return;
    command->AddFlags(extraFlags);
    // Marked only on success, so a refused object is tried again by the next ConVar_Register.
    if (cvar->RegisterConCommand(command)) command->m_registered = true;
}

void ConVar_Register(int extraFlags, ICvar* cvar) {
    if (!cvar) cvar = g_pCVar;
    if (!cvar) {
        if (CreateInterfaceFn factory = Sys_GetFactory(KSTDLIB_MODULE_NAME))
            cvar = static_cast<ICvar*>(factory(CVAR_INTERFACE_VERSION, nullptr));
    }
    if (!cvar) {
        Warning("ConVar_Register: no console-variable system (%s) is available.\n", CVAR_INTERFACE_VERSION);
        return;
    }
    // The shared state is set before the walk. An object that registers itself meanwhile is
    // skipped by the m_registered test when the walk reaches it.
    g_pCVar = cvar;
    s_registered = true;
    s_extraFlags = extraFlags;
    for (ConCommandBase* command = s_first; command; command = command->m_next)
        ConCommandBase::RegisterWithCvar(command, cvar, extraFlags);
}

void ConVar_Unregister() {
    if (g_pCVar) {
        // Only the registration is undone: the objects stay linked and keep their added flags, so
        // a later ConVar_Register can hand them over again.
        for (ConCommandBase* command = s_first; command; command = command->m_next) {
            if (!command->m_registered) continue;
            g_pCVar->UnregisterConCommand(command);
            command->m_registered = false;
        }
    }
    s_registered = false;
    s_extraFlags = 0;
    g_pCVar = nullptr;
}

void ConVar_RevertAll() {
    // Commands inherit an empty ResetToDefault, so only variables change. They go through
    // SetValue, so change callbacks run.
    for (ConCommandBase* command = ConCommandBase::GetFirst(); command; command = command->GetNext())
        command->ResetToDefault();
}
