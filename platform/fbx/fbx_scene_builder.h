// Builds an FbxScene from the record tree of a file: object templates,
// objects with their properties and data, connections, the node hierarchy,
// settings, document info and takes. Every index, count and link is checked;
// a failure leaves the scene empty and names the fault.
#pragma once

#include "platform/fbx/fbx_sdk.h"

#include <string>
#include <unordered_map>

namespace fbxfile {

struct FbxFile;
struct FbxRecord;

class SceneBuilder {
public:
    // The hierarchy under the root is at most this deep.
    static constexpr int kMaxHierarchyDepth = 4096;

    SceneBuilder(const FbxFile& file, FbxScene& scene) : file_(file), scene_(scene) {}
    bool Build(std::string& error);
    // Takes of the file (one per stack) without building a scene.
    static void ReadTakes(const FbxFile& file, std::vector<FbxTakeInfo>& takes, std::string& current);

private:
    bool Fail(const std::string& why);
    void ReadTemplates();
    void ReadProperties(const FbxRecord& properties70, FbxObject& object);
    bool ReadObjects();
    bool ReadObject(const FbxRecord& record);
    bool ReadMesh(const FbxRecord& record, FbxMesh& mesh);
    bool ReadShape(const FbxRecord& record, FbxShape& shape);
    bool ReadCluster(const FbxRecord& record, FbxCluster& cluster);
    bool ReadCurve(const FbxRecord& record, FbxAnimCurve& curve);
    bool ReadConnections();
    bool LinkHierarchy();
    bool CheckAfterLinks();
    void ReadGlobals();
    void ReadSceneInfo();

    const FbxFile& file_;
    FbxScene& scene_;
    std::string error_;
    std::unordered_map<int64_t, FbxObject*> byId_;
    std::unordered_map<std::string, const FbxRecord*> templates_;
    // Model parent links in connection order: (child, parent).
    std::vector<std::pair<FbxNode*, FbxNode*>> parentLinks_;
};

// "Name\x00\x01Class" (binary) or "Class::Name" (ASCII) to the bare name.
std::string ObjectNameFromFile(const std::string& text);

}  // namespace fbxfile
