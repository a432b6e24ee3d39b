// Key-value text read as a DMX element tree (an encoding without header
// line): a load must succeed or fail, never crash, hang or leak, and what
// loads must save and load again.
#include "datamodel/datamodel.h"
#include "datamodel/dmserializers.h"
#include "datamodel/factory.h"
#include "elements/model/elementsmodel.h"
#include "elements/scene/elementsscene.h"
#include "foundation/utlbuffer.h"
#include "platform/base/logging.h"

#include <algorithm>
#include <cstddef>
#include <cstdint>
#include <string>

namespace {
struct Silence : ILoggingListener {
    void Log(const LoggingContext_t&, const char*) override {}
};

bool Setup() {
    static Silence silence;
    LoggingSystem_RegisterLoggingListener(&silence);
    ElementsScene_Init();
    ElementsModel_Init();
    InstallElementFactories();
    InstallDmxSerializers();
    return true;
}
std::string Save(const char* encoding, DmElementHandle_t root) {
    CUtlBuffer out(0, 0, CUtlBuffer::TEXT_BUFFER);
    if (!g_pDmSerializers->Serialize(out, encoding, "dmx", root)) __builtin_trap();
    return std::string(static_cast<const char*>(out.Base()), size_t(out.TellPut()));
}
size_t LineCount(const std::string& text) { return size_t(std::count(text.begin(), text.end(), '\n')); }
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = Setup();
    (void)once;
    ResetDataModel();
    const int flags = CUtlBuffer::TEXT_BUFFER | CUtlBuffer::READ_ONLY;
    CUtlBuffer in(data, int(size), flags);
    DmElementHandle_t root = DMELEMENT_HANDLE_INVALID;
    // No file system: an #include in the text names nothing that exists.
    if (g_pDmSerializers->Unserialize(in, "keyvalues", nullptr, nullptr, "/fuzz/a.txt", CR_DELETE_OLD, &root) &&
        root != DMELEMENT_HANDLE_INVALID) {
        // (A file without root saves as no body at all: nothing to read back.)
        const std::string saved = Save("keyvalues", root);
        // Read back beside the first load: every id is in use, so the
        // replace-on-conflict path runs too. What we wrote must read; an
        // element without attributes or children writes as an empty block,
        // which reads as no element, so the shape may shrink.
        CUtlBuffer again(saved.data(), int(saved.size()), flags);
        DmElementHandle_t root2 = DMELEMENT_HANDLE_INVALID;
        if (!g_pDmSerializers->Unserialize(again, "keyvalues", nullptr, nullptr, "/fuzz/b.txt", CR_DELETE_OLD, &root2))
            __builtin_trap();
        if (LineCount(Save("keyvalues", root2)) > LineCount(saved)) __builtin_trap();
    }
    ResetDataModel();
    return 0;
}
