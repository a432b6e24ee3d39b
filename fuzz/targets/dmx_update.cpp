// DMX files of older versions and legacy headers through the converter's
// work: the legacy and format updaters run on whatever tree the file holds.
// A conversion must succeed or fail, never crash, hang or leak, and what it
// writes must read back at the current version, as the converter reads.
#include <cstddef>
#include <cstdint>

#include "datamodel/datamodel.h"
#include "datamodel/dmserializers.h"
#include "dmxformats/dmxconversion.h"
#include "foundation/utlbuffer.h"
#include "platform/base/logging.h"

namespace {
struct Silence : ILoggingListener {
    void Log(const LoggingContext_t&, const char*) override {}
};

bool Setup() {
    static Silence silence;
    LoggingSystem_RegisterLoggingListener(&silence);
    InstallDmxConversion();
    return true;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static bool once = Setup();
    (void)once;
    ResetDataModel();
    CUtlBuffer in(data, int(size), CUtlBuffer::READ_ONLY);
    CUtlBuffer out;
    if (ConvertDmxBuffer(in, "binary", nullptr, out)) {
        if (g_pDataModel->GetAllocatedElementCount() != 0) __builtin_trap();
        // Read back as the converter reads: every element keeps the type
        // its file names, known or not. A file that names an abstract type
        // converts as it stands, and a typed read would refuse it as it
        // refuses the original.
        CUtlBuffer again(out.Base(), out.TellPut(), CUtlBuffer::READ_ONLY);
        DmElementHandle_t root = DMELEMENT_HANDLE_INVALID;
        g_pDataModel->SetAllowUnknownElementTypes(true);
        const bool readBack = g_pDmSerializers->Unserialize(again, "binary", nullptr, nullptr, "/fuzz/converted.dmx",
                                                            CR_DELETE_OLD, &root);
        g_pDataModel->SetAllowUnknownElementTypes(false);
        if (!readBack) __builtin_trap();
    }
    ResetDataModel();
    return 0;
}
