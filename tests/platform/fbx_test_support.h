// Reading writer-made FBX bytes through the importer, for the FBX tests.
#pragma once

#include "platform/base/logging.h"
#include "platform/fbx/fbx_sdk.h"

#include <memory>
#include <string>
#include <vector>

namespace fbxtest {

// Scenes are given back through Destroy, so the default delete of unique_ptr must not be used.
struct SceneDeleter {
    void operator()(FbxScene* scene) const { scene->Destroy(); }
};
using ScenePtr = std::unique_ptr<FbxScene, SceneDeleter>;

// scene is set even when reading fails, so test imported, not the pointer. code and error come
// from the last step that ran.
struct ImportResult {
    bool initialized = false, imported = false;
    FbxStatus::EStatusCode code = FbxStatus::eSuccess;
    std::string error;
    ScenePtr scene;
};

// Imports only if initialization succeeded. The status is copied out before the importer is
// destroyed, because it belongs to the importer.
inline ImportResult Import(const void* data, size_t size) {
    ImportResult result;
    FbxImporter* importer = FbxImporter::Create(nullptr, "");
    result.scene.reset(FbxScene::Create(nullptr, ""));
    result.initialized = importer->InitializeFromMemory(data, size);
    if (result.initialized) result.imported = importer->Import(result.scene.get());
    result.code = importer->GetStatus().GetCode();
    result.error = importer->GetStatus().GetErrorString();
    importer->Destroy();
    return result;
}
inline ImportResult Import(const std::vector<uint8_t>& bytes) { return Import(bytes.data(), bytes.size()); }
inline ImportResult Import(const std::string& text) { return Import(text.data(), text.size()); }

// Collects log text for as long as it lives. It is registered by address, so it must stay in place
// until its destructor unregisters it.
struct QuietLog : ILoggingListener {
    std::string text;
    QuietLog() { LoggingSystem_RegisterLoggingListener(this); }
    ~QuietLog() override { LoggingSystem_UnregisterLoggingListener(this); }
    void Log(const LoggingContext_t&, const char* message) override { text += message; }
};

// Answers the first exact match, name space included ("Rig:Tip"), or null.
inline FbxNode* FindNode(FbxScene& scene, const char* name) {
    for (int i = 0; i < scene.GetNodeCount(); ++i)
        if (std::string(scene.GetNode(i)->GetName()) == name) return scene.GetNode(i);
    return nullptr;
}

}  // namespace fbxtest
