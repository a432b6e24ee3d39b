// TQD sources of any shape: a fatal compile error is a normal end (the
// reader reports the line and stops); a crash, hang or leak is a fault.
#include "compiler/sources/tqd.h"
#include "compiler/state/compilestate.h"
#include "platform/base/exit.h"
#include "platform/base/logging.h"

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>
#include <unistd.h>

namespace {
struct Silence : ILoggingListener {
    void Log(const LoggingContext_t&, const char*) override {}
};

std::string& InputPath() {
    static std::string path = [] {
        char name[] = "/tmp/fuzz_tqdXXXXXX.tqd";
        int fd = mkstemps(name, 4);
        if (fd >= 0) close(fd);
        return std::string(name);
    }();
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Silence silence;
    static bool once = (LoggingSystem_RegisterLoggingListener(&silence), true);
    (void)once;
    FILE* file = std::fopen(InputPath().c_str(), "wb");
    if (!file) return 0;
    std::fwrite(data, 1, size, file);
    std::fclose(file);

    ResetProcessState();
    RegisterTqdReader();
    g_options.quiet = true;
    try {
        Load_Source(InputPath().c_str());
    } catch (const ProcessExit&) {
        // The reader refused the file with a message: the expected end.
    }
    ResetProcessState();
    return 0;
}
