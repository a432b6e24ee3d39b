// FBX files of any shape through the whole import: node walk, meshes and
// their layers, face sets, skins, blend shapes and animation. A refused file
// is a normal end; a crash, hang, leak or sanitizer report is a fault.
#include <unistd.h>

#include <cstddef>
#include <cstdint>
#include <cstdio>
#include <string>

#include "compiler/elementsources/fbx/dmfbxserializer.h"
#include "compiler/elementsources/fbx/fbxsystem.h"
#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "elements/scene/elementsscene.h"
#include "platform/base/logging.h"

namespace {
struct Silence : ILoggingListener {
    void Log(const LoggingContext_t&, const char*) override {}
};

// The importer reads from a path, so each input goes through one scratch file.
const std::string& ScratchPath() {
    static const std::string path = "/tmp/tq_fuzz_fbximport_" + std::to_string(getpid()) + ".fbx";
    return path;
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Silence silence;
    static bool once = (LoggingSystem_RegisterLoggingListener(&silence), ElementsScene_Init(), InstallElementFactories(), true);
    (void)once;
    FILE* f = std::fopen(ScratchPath().c_str(), "wb");
    if (!f) return 0;
    if (size) std::fwrite(data, 1, size, f);
    std::fclose(f);
    for (int pass = 0; pass < 2; ++pass) {
        CDmFbxSerializer importer;
        importer.animationOnly = pass == 1;
        importer.importAnimation = pass == 0;
        importer.combinationShapes = (size & 1) != 0;
        importer.ReadFbx(ScratchPath().c_str());
        ResetDataModel();
    }
    FbxSystem_Reset();
    return 0;
}
