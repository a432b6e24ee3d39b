// Binary DMX files, header line included: a load must succeed or fail,
// never crash, hang or leak, and what loads must save and load again.
#include "datamodel/datamodel.h"
#include "datamodel/dmserializers.h"
#include "datamodel/factory.h"
#include "elements/model/elementsmodel.h"
#include "elements/scene/elementsscene.h"
#include "foundation/utlbuffer.h"
#include "platform/base/logging.h"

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
    // Older versions are read in place: a conversion would start a process.
    g_pDmSerializers->SetAllowInPlaceOlderLoad(true);
    return true;
}
std::string Save(const char* encoding, DmElementHandle_t root) {
    CUtlBuffer out;
    if (!g_pDmSerializers->Serialize(out, encoding, "dmx", root)) __builtin_trap();
    return std::string(static_cast<const char*>(out.Base()), size_t(out.TellPut()));
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = Setup();
    (void)once;
    ResetDataModel();
    CUtlBuffer in(data, int(size), CUtlBuffer::READ_ONLY);
    DmElementHandle_t root = DMELEMENT_HANDLE_INVALID;
    if (g_pDmSerializers->Unserialize(in, "binary", nullptr, nullptr, "/fuzz/a.dmx", CR_DELETE_OLD, &root) &&
        root != DMELEMENT_HANDLE_INVALID) {
        // (A file without root saves as no body at all: nothing to read back.)
        const std::string saved = Save("binary", root);
        // Read back beside the first load: every id is in use, so the
        // replace-on-conflict path runs too. What we wrote must read, and
        // read as what was written: quaternions are normalised on every read,
        // so the last bits of values may move, but not the shape.
        CUtlBuffer again(saved.data(), int(saved.size()), CUtlBuffer::READ_ONLY);
        DmElementHandle_t root2 = DMELEMENT_HANDLE_INVALID;
        if (!g_pDmSerializers->Unserialize(again, "binary", nullptr, nullptr, "/fuzz/b.dmx", CR_DELETE_OLD, &root2))
            __builtin_trap();
        if (Save("binary", root2).size() != saved.size()) __builtin_trap();
    }
    ResetDataModel();
    return 0;
}
