// Process utilities ("KProcessUtils002", part of the standard-library module
// "kstdlib.dll"): start a program with an argument vector — never through a
// shell, so no argument is ever interpreted — wait for it, read its exit code.
#pragma once

#include <string>
#include <vector>

#define PROCESS_UTILS_INTERFACE_VERSION "KProcessUtils002"
#define PROCESS_UTILS_MODULE_NAME "kstdlib.dll"

using ProcessHandle_t = int;
constexpr ProcessHandle_t PROCESS_HANDLE_INVALID = 0;

class IProcessUtils {
public:
    virtual ~IProcessUtils() = default;
    // argv[0] is the program (searched on PATH when it has no '/');
    // PROCESS_HANDLE_INVALID when it cannot be started.
    virtual ProcessHandle_t StartProcess(const std::vector<std::string>& argv) = 0;
    virtual bool IsProcessComplete(ProcessHandle_t process) = 0;
    // Blocks until the process ends; its exit code, or -1 when the handle is
    // unknown or the program could not run (a signal counts as -1 too).
    virtual int WaitForProcessCompletion(ProcessHandle_t process) = 0;
    virtual int GetProcessExitCode(ProcessHandle_t process) = 0;
    // Forgets a finished process (waits for it first).
    virtual void CloseProcess(ProcessHandle_t process) = 0;
    // Start, wait, close: the exit code, or -1.
    virtual int RunProcess(const std::vector<std::string>& argv) = 0;
};

IProcessUtils* ProcessUtils();
// Answers PROCESS_UTILS_INTERFACE_VERSION; null for any other name.
void* ProcessUtils_CreateInterface(const char* name, int* returnCode);
