// The compile driver: program entry, the compile road after the script, and
// the seams later passes plug into.
#pragma once

#include <string>

// The whole program: sets the command line, runs the application groups and
// returns the exit status (0 success, 255 after a fatal error, 1 for bad
// options or a failed start-up). Catches the process-exit exception, deletes
// the outputs of a failed compile and resets nothing: callers that run
// several compiles call ResetProcessState between them.
int TarnQuillMain(int argc, const char* const* argv);

// A step of the compile road after the script is read (post-processing,
// collision model, writers …), run in registration order unless -makefile.
// Registering the same name again replaces its function; a null function
// removes the step.
using CompileStepFn = void (*)();
void RegisterCompileStep(const char* name, CompileStepFn step);

// Registers the modules, script commands, readers and reset hooks of every
// library the program links. Idempotent; TarnQuillMain calls it.
void Driver_RegisterLibraries();
// The readers, commands, modules and compile steps of the compiler's own
// libraries (part of Driver_RegisterLibraries).
void RegisterCompilerLibraries();
// The compile road after the script: post-processing, collision model and
// the writers, in that order. RemoveCompilerSteps takes them out again (for
// tests of the driver on its own).
void RegisterCompilerSteps();
void RemoveCompilerSteps();

// Set up by the main step: the game directory (ending in '/'), and the
// content directory (the script's folder).
const std::string& DriverGameDirectory();
const std::string& DriverContentDirectory();

// Reads gameinfo.txt of the game directory into the file system's search
// paths and the options; fatal when it is missing or does not parse.
void SetupGameDirectory(const std::string& gameDirectory);
// The content directory is the script's folder (search path CONTENT).
void SetupContentDirectory(const std::string& scriptHostPath);

// Writes makefile.tmp (in the working directory) naming the model and
// every file the compile read. Returns false when it cannot be written.
bool WriteDependencyMakefile(const char* fileName = "makefile.tmp");
