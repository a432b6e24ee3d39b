// The .qc tokenizer: a stack of script frames (the top script, its
// $include files, expanded macros) read token by token, with variable
// substitution and conditions applied on the way, so handlers only ever see
// plain tokens. Tokens have no length limit.
#pragma once

#include <string>
#include <vector>

// The last token read (after variable substitution).
extern std::string g_token;
inline const char* ScriptToken() { return g_token.c_str(); }
// Whether the last token was written in double quotes.
bool ScriptTokenWasQuoted();

// Starts reading the script at the host path; false when it cannot be read.
bool LoadScriptFile(const char* path);
// Reads the next token into g_token. With crossline false, stops (false) at
// the end of the current line; with true, reads on over lines and files.
// False at the end of the script.
bool ReadScriptToken(bool crossline);
// True when another token follows on the current line.
bool ScriptTokenOnLine();
// The next ReadScriptToken gives the same token again.
void UnGetToken();

// Helpers for handlers: the next token on the line as a number, fatal
// ("%s: expected a number, got '%s'") when absent or not a number.
float ReadScriptFloat(const char* command);
int ReadScriptInt(const char* command);
// The next token on the line, fatal when the line has none.
const char* ReadScriptArgument(const char* command);
// Reads a balanced "{ ... }" block (the opening brace may follow on a later
// line) and returns every token inside, "{" and "}" of inner blocks included.
// Fatal when the script ends inside it. False when no "{" follows.
bool ReadScriptBlock(std::vector<std::string>* tokens, const char* command);
// Skips a block whose "{" has just been read.
void SkipScriptBlock(const char* command);

// The position of the line being read: the file that holds it and its line
// (a macro expansion reports the line that invoked it). False outside a script.
bool GetScriptPosition(std::string* file, int* line);
// Makes MdlError report the script position.
void InstallScriptErrorPosition();
// The folder of the top script, ending in '/'.
const std::string& ScriptFolder();
// The top script's host path.
const std::string& ScriptPath();

// Resolves a path named in the script: relative to the $cd folder, then to
// the folder of the file being read, then the top script's folder; '\' and
// letter case are tolerated. Empty when not found.
std::string ResolveScriptPath(const char* name);
// $cd: a relative folder is taken from the top script's folder.
void SetScriptCdFolder(const std::string& folder);
const std::string& ScriptCdFolder();

// Every file the compile read, in first-read order, no repeats (the
// dependency list of -makefile).
void Script_AddDependency(const std::string& hostPath);
const std::vector<std::string>& Script_Dependencies();

// Script variables ($definevariable); names compare case-insensitively.
void SetScriptVariable(const std::string& name, const std::string& value);
const std::string* FindScriptVariable(const std::string& name);

// Back to the start state: no frames, macros, variables, folders, dependencies.
void ResetScriptReader();
