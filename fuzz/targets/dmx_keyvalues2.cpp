// Keyvalues2 DMX files, nested or flat, header line included: a load must
// succeed or fail, never crash, hang or leak, and what loads must save in
// its own encoding and load again.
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
    // Older versions are read in place: a conversion would start a process.
    g_pDmSerializers->SetAllowInPlaceOlderLoad(true);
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
    if (g_pDmSerializers->Unserialize(in, "keyvalues2", nullptr, nullptr, "/fuzz/a.dmx", CR_DELETE_OLD, &root) &&
        root != DMELEMENT_HANDLE_INVALID) {
        // (A file without root saves as no body at all: nothing to read back.)
        // The header named the encoding that was read: "keyvalues2" or
        // "keyvalues2_flat".
        DmxHeader_t header;
        CUtlBuffer headerText(data, int(size), flags);
        const std::string encoding = ReadDMXHeader(headerText, &header) ? header.encodingName : "keyvalues2";
        const std::string saved = Save(encoding.c_str(), root);
        // Read back beside the first load: every id is in use, so the
        // replace-on-conflict path runs too. What we wrote must read, and
        // read as what was written: quaternions are normalised on every read,
        // so the last bits of values may move, but not the shape.
        CUtlBuffer again(saved.data(), int(saved.size()), flags);
        DmElementHandle_t root2 = DMELEMENT_HANDLE_INVALID;
        if (!g_pDmSerializers->Unserialize(again, encoding.c_str(), nullptr, nullptr, "/fuzz/b.dmx", CR_DELETE_OLD,
                                           &root2))
            __builtin_trap();
        // A header may name the plain keyvalues encoding, whose empty
        // elements read back as nothing.
        const size_t lines = LineCount(Save(encoding.c_str(), root2));
        if (encoding.rfind("keyvalues2", 0) == 0 ? lines != LineCount(saved) : lines > LineCount(saved))
            __builtin_trap();
    }
    ResetDataModel();
    return 0;
}
