// The table of $-commands. Names compare case-insensitively. Every command
// the compiler knows has an entry; passes that live elsewhere (animation,
// bones, collision …) plug their handlers in with RegisterScriptCommand, so
// the table never has to be edited for them. An entry without a handler is a
// fatal "command '%s' is not supported yet"; a name without an entry is a
// fatal unknown command. Both are reported at the script's file and line.
#pragma once

#include <string>
#include <vector>

// A handler is called with the command token just read (g_token) and reads
// its own arguments through the tokenizer (scriptlib.h).
using ScriptCommandFn = void (*)();

// Sets the handler of a command; a name not yet in the table is added.
// Registrations are code, not compile state: they survive ResetProcessState.
void RegisterScriptCommand(const char* name, ScriptCommandFn handler);
// True when the name has an entry; *handler is null for one not yet built.
bool FindScriptCommand(const char* name, ScriptCommandFn* handler);
// The names of the table, in table order (docs and tests).
std::vector<std::string> ScriptCommandNames();

// Puts the handlers of this library (the model, body and header-value
// commands) into the table. Called once by the driver at start-up.
void RegisterModelCommands();

// Reads the loaded script to its end, dispatching every command.
void ParseScript();
