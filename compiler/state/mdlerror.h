// Fatal compile errors and warnings of the compiler, and the list of output
// files written so far (deleted when a compile fails).
#pragma once

// Prints "ERROR: " and the message (as "%s(%d): - %s" with the file and line
// when a script is being read), "ERROR: Aborted Processing on '%s'\n",
// deletes every output written so far, unloads every DMX file, prints
// "\nRESULT: ERROR\n" with -parsecompletion and ends the compile with status
// 255 through ProcessExit. Never returns.
[[noreturn]] void MdlError(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Prints "WARNING: " and the message in the warning colour. Nothing with
// -nowarnings; past the configured maximum one "suppressing further
// warnings..." line and then nothing.
void MdlWarning(const char* format, ...) __attribute__((format(printf, 1, 2)));

// Warnings printed so far in this compile (suppressed ones not counted).
int MdlWarningCount();

// Where the script reader is: returns true and fills the file holding the
// current line and its line number while a script is being read.
using ScriptPositionFn = bool (*)(const char** fileName, int* line);
void SetScriptPositionProvider(ScriptPositionFn provider);

// Unloads every DMX file held by the data model; called by MdlError.
void SetUnloadDmxFilesHook(void (*hook)());

// Written outputs: every file a writer creates is recorded here so that a
// failed compile removes them.
void RecordWrittenOutput(const char* path);
const char* const* WrittenOutputs(int* count);
void DeleteWrittenOutputs();

// Start state of this file's globals (warning count, written outputs); the
// providers and hooks stay set. Called by ResetProcessState().
void ResetMdlErrorState();
