// The importer's time against the file layer's read of the same grid at
// doubling sizes: one line per size, measures only.
//   bench_fbx -import [max triangles, default 800000]
#include <algorithm>
#include <cstdio>
#include <string>
#include <unistd.h>

#include "compiler/elementsources/fbx/dmfbxserializer.h"
#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "elements/scene/elementsscene.h"
#include "platform/base/logging.h"
#include "platform/base/plat.h"
#include "platform/fbx/fbx_sdk.h"
#include "tests/support/fbx_scenes.h"

// Writes one generated grid per size to a temporary file and reads it twice over, first through
// FbxImporter alone and then through CDmFbxSerializer, keeping the fastest of three runs of each.
// The element factories are installed once, before the first read. Returns 1 if a temporary file
// cannot be made or written in full.
int RunImportBench(int maxTriangles) {
    ElementsScene_Init();
    InstallElementFactories();
    std::printf("%12s %10s %10s %8s %8s\n", "triangles", "layer s", "import s", "ratio", "growth");
    double previous = 0;
    for (int triangles = 100000; triangles <= maxTriangles; triangles *= 2) {
        std::vector<uint8_t> bytes = fbxtest::MakeGridScene(triangles).Binary(7500, true);
        char path[] = "/tmp/bench_fbximportXXXXXX.fbx";
        int fd = mkstemps(path, 4);
        if (fd < 0 || write(fd, bytes.data(), bytes.size()) != ssize_t(bytes.size())) return 1;
        close(fd);
        // Best of three each: the machine is shared.
        double layer = 1e30, import = 1e30;
        bool ok = false;
        for (int run = 0; run < 3; ++run) {
            double start = Plat_FloatTime();
            FbxImporter* importer = FbxImporter::Create(nullptr, "");
            FbxScene* scene = FbxScene::Create(nullptr, "");
            // Import runs only if Initialize succeeds. The outcome is not kept, so the printed
            // failure note speaks for the serializer's read alone.
            importer->Initialize(path) && importer->Import(scene);
            importer->Destroy();
            scene->Destroy();
            layer = std::min(layer, Plat_FloatTime() - start);

            start = Plat_FloatTime();
            CDmFbxSerializer serializer;
            ok = serializer.ReadFbx(path) != nullptr;
            import = std::min(import, Plat_FloatTime() - start);
            // Runs after the clock has stopped, so clearing the elements is not counted, while the
            // layer's time does include its two Destroy calls.
            ResetDataModel();
        }
        unlink(path);
        std::printf("%12d %10.3f %10.3f %8.2f %8.2f%s\n", triangles, layer, import, import / layer,
                    previous > 0 ? import / previous : 0.0, ok ? "" : "  (import failed)");
        previous = import;
    }
    return 0;
}
