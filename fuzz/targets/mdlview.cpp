// Compiled models of any shape through the validating read view: a refused
// file is fine; any read outside the buffer is a fault.
#include "bones/studiohdr_view.h"
#include "platform/base/logging.h"

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

namespace {
struct Silence : ILoggingListener {
    void Log(const LoggingContext_t&, const char*) override {}
};
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Silence silence;
    static bool once = (LoggingSystem_RegisterLoggingListener(&silence), true);
    (void)once;
    // A copy of exactly the input's size, 4-byte aligned, so that any read
    // past the end is caught.
    std::vector<uint32_t> storage((size + 3) / 4);
    if (size) std::memcpy(storage.data(), data, size);
    CStudioHdr view(storage.data(), size);
    if (!view.IsValid()) return 0;
    volatile size_t sink = 0;
    if (const char* name = view.pszName()) sink += std::strlen(name);
    for (int i = 0; i < view.numbones(); ++i)
        if (const mstudiobone_t* bone = view.pBone(i)) sink += (size_t)bone->parent;
    for (int i = 0; i < view.GetNumSeq(); ++i)
        if (const char* label = view.pSeqLabel(i)) sink += std::strlen(label);
    for (int i = 0; i < view.numhitboxsets(); ++i) sink += view.pHitboxSet(i) != nullptr;
    for (int i = 0; i < view.GetNumAttachments(); ++i) sink += view.pAttachment(i) != nullptr;
    (void)sink;
    return 0;
}
