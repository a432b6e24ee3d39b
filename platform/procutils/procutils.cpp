#include "platform/procutils/procutils.h"

#include "platform/base/modules.h"

#include <cerrno>
#include <cstring>
#include <map>
#include <mutex>
#include <spawn.h>
#include <sys/wait.h>
#include <unistd.h>

extern char** environ;

namespace {

struct ProcessRecord {
    pid_t pid = -1;
    bool done = false;
    int exitCode = -1;
};

int DecodeStatus(int status) {
    if (WIFEXITED(status)) return WEXITSTATUS(status);
    return -1;
}

class CProcessUtils final : public IProcessUtils {
public:
    ProcessHandle_t StartProcess(const std::vector<std::string>& argv) override {
        if (argv.empty() || argv[0].empty()) return PROCESS_HANDLE_INVALID;
        std::vector<char*> args;
        args.reserve(argv.size() + 1);
        for (const std::string& a : argv) args.push_back(const_cast<char*>(a.c_str()));
        args.push_back(nullptr);
        pid_t pid = -1;
        int rc = argv[0].find('/') != std::string::npos
                     ? posix_spawn(&pid, args[0], nullptr, nullptr, args.data(), environ)
                     : posix_spawnp(&pid, args[0], nullptr, nullptr, args.data(), environ);
        if (rc != 0) return PROCESS_HANDLE_INVALID;
        std::lock_guard<std::mutex> lock(m_mutex);
        ProcessHandle_t handle = ++m_next;
        m_processes[handle].pid = pid;
        return handle;
    }

    bool IsProcessComplete(ProcessHandle_t process) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_processes.find(process);
        if (it == m_processes.end()) return true;
        Poll(it->second, false);
        return it->second.done;
    }

    int WaitForProcessCompletion(ProcessHandle_t process) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_processes.find(process);
        if (it == m_processes.end()) return -1;
        Poll(it->second, true);
        return it->second.exitCode;
    }

    int GetProcessExitCode(ProcessHandle_t process) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_processes.find(process);
        if (it == m_processes.end()) return -1;
        Poll(it->second, false);
        return it->second.done ? it->second.exitCode : -1;
    }

    void CloseProcess(ProcessHandle_t process) override {
        std::lock_guard<std::mutex> lock(m_mutex);
        auto it = m_processes.find(process);
        if (it == m_processes.end()) return;
        Poll(it->second, true);
        m_processes.erase(it);
    }

    int RunProcess(const std::vector<std::string>& argv) override {
        ProcessHandle_t handle = StartProcess(argv);
        if (handle == PROCESS_HANDLE_INVALID) return -1;
        int code = WaitForProcessCompletion(handle);
        CloseProcess(handle);
        return code;
    }

private:
    static void Poll(ProcessRecord& record, bool block) {
        if (record.done) return;
        int status = 0;
        pid_t got;
        do {
            got = ::waitpid(record.pid, &status, block ? 0 : WNOHANG);
        } while (got < 0 && errno == EINTR);
        if (got == record.pid) {
            record.done = true;
            record.exitCode = DecodeStatus(status);
        } else if (got < 0) {
            record.done = true;
            record.exitCode = -1;
        }
    }

    std::mutex m_mutex;
    std::map<ProcessHandle_t, ProcessRecord> m_processes;
    ProcessHandle_t m_next = 0;
};

}  // namespace

IProcessUtils* ProcessUtils() {
    static CProcessUtils instance;
    return &instance;
}

void* ProcessUtils_CreateInterface(const char* name, int* returnCode) {
    if (name && std::strcmp(name, PROCESS_UTILS_INTERFACE_VERSION) == 0) {
        if (returnCode) *returnCode = IFACE_OK;
        return ProcessUtils();
    }
    if (returnCode) *returnCode = IFACE_FAILED;
    return nullptr;
}
