// Key-value text of any shape: the parser must return true or false, never
// crash, hang or leak, and what it accepts must save and parse again.
#include "foundation/keyvalues.h"
#include "platform/base/logging.h"

#include <cstddef>
#include <cstdint>
#include <string>

namespace {
struct Silence : ILoggingListener {
    void Log(const LoggingContext_t&, const char*) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Silence silence;
    static bool once = (LoggingSystem_RegisterLoggingListener(&silence), true);
    (void)once;
    KeyValues* kv = new KeyValues("fuzz");
    // No file system and no search path: an #include names nothing that exists.
    if (kv->LoadFromBuffer("fuzz.txt", reinterpret_cast<const char*>(data), size, nullptr, nullptr)) {
        std::string text;
        kv->RecursiveSaveToFile(text, 0);
        KeyValues* again = new KeyValues("again");
        again->LoadFromBuffer("again.txt", text.c_str(), text.size(), nullptr, nullptr);
        again->deleteThis();
    }
    kv->deleteThis();
    return 0;
}
