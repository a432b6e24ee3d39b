// FBX files of any shape, binary or ASCII: a refused file is a normal end;
// a crash, hang, leak or sanitizer report is a fault. An accepted file is
// also walked and evaluated the way the importer uses it.
#include "platform/base/logging.h"
#include "platform/fbx/fbx_sdk.h"

#include <cstddef>
#include <cstdint>

namespace {
struct Silence : ILoggingListener {
    void Log(const LoggingContext_t&, const char*) override {}
};

void Walk(FbxScene& scene) {
    FbxTime half;
    half.SetFrame(15, FbxTime::eFrames30);
    for (int i = 0; i < scene.GetNodeCount(); ++i) {
        FbxNode* node = scene.GetNode(i);
        node->EvaluateGlobalTransform();
        node->EvaluateGlobalTransform(half);
        FbxMesh* mesh = node->GetMesh();
        if (!mesh) continue;
        for (int p = 0; p < mesh->GetPolygonCount(); ++p)
            for (int c = 0; c < mesh->GetPolygonSize(p); ++c) (void)mesh->GetPolygonVertex(p, c);
        for (int d = 0; d < mesh->GetDeformerCount(FbxDeformer::eBlendShape); ++d) {
            FbxBlendShape* blend = static_cast<FbxBlendShape*>(mesh->GetDeformer(d, FbxDeformer::eBlendShape));
            for (int c = 0; c < blend->GetBlendShapeChannelCount(); ++c)
                if (FbxAnimStack* stack = scene.GetCurrentAnimationStack())
                    if (FbxAnimCurve* curve = mesh->GetShapeChannel(d, c, stack->GetSrcObject<FbxAnimLayer>(0), true))
                        (void)curve->Evaluate(half);
        }
    }
    FbxAxisSystem(FbxAxisSystem::eYAxis, FbxAxisSystem::eParityOdd, FbxAxisSystem::eRightHanded).ConvertScene(&scene);
    FbxSystemUnit(0.5).ConvertScene(&scene);
}
}  // namespace

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    static Silence silence;
    static bool once = (LoggingSystem_RegisterLoggingListener(&silence), true);
    (void)once;
    FbxImporter* importer = FbxImporter::Create(nullptr, "");
    FbxScene* scene = FbxScene::Create(nullptr, "");
    if (importer->InitializeFromMemory(data, size) && importer->Import(scene)) Walk(*scene);
    importer->Destroy();
    scene->Destroy();
    return 0;
}
