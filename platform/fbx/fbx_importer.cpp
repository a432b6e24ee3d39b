// Manager, settings, scene and importer of the FBX interface.
#include "platform/fbx/fbx_records.h"
#include "platform/fbx/fbx_scene_builder.h"
#include "platform/fbx/fbx_sdk.h"

#include "platform/base/logging.h"

#include <cstdio>

// The one definition of the static member, initialized with its defaults.
const FbxSystemUnit::ConversionOptions FbxSystemUnit::DefaultConversionOptions{};

// Objects made by the Create functions in this file live on the heap and are released by their
// Destroy, which deletes this. No pointer to the object may be used afterwards.
FbxManager* FbxManager::Create() { return new FbxManager(); }
void FbxManager::Destroy() { delete this; }
void FbxManager::GetFileFormatVersion(int& major, int& minor, int& revision) {
    major = 7, minor = 7, revision = 0;
}
const char* FbxManager::GetVersion(bool full) {
    return full ? "7.7.0 (tarnquill FBX reader: binary and ASCII FBX 7.0-7.7)" : "7.7.0";
}

FbxIOSettings* FbxIOSettings::Create(FbxManager*, const char*) { return new FbxIOSettings(); }
void FbxIOSettings::Destroy() { delete this; }
bool FbxIOSettings::GetBoolProp(const char* name, bool fallback) const {
    auto it = flags_.find(name ? name : "");
    return it == flags_.end() ? fallback : it->second;
}

// ---- scene ----

FbxScene::FbxScene() : rootProperty_(std::make_unique<FbxPropertyData>()) {
    // The root property is allocated in the initializer list because Clear dereferences it. Clear
    // then also adds the root node and the settings, so a new scene has both before anything is
    // imported.
    rootProperty_->name = "RootProperty";
    rootProperty_->owner = this;
    SetIdentity(0, "", "Scene", "");
    Clear();
}
FbxScene::~FbxScene() = default;
FbxScene* FbxScene::Create(FbxManager*, const char* name) {
    FbxScene* scene = new FbxScene();
    scene->SetIdentity(0, name ? name : "", "Scene", "");
    return scene;
}
void FbxScene::Destroy(bool) { delete this; }

void FbxScene::Adopt(std::unique_ptr<FbxObject> object) {
    // The scene takes ownership here. The back pointers of the properties are set to the object's
    // address, which stays valid when objects_ grows, since the vector moves only the unique_ptrs.
    object->scene_ = this;
    for (auto& p : object->Properties()) p->owner = object.get();
    objects_.push_back(std::move(object));
}

void FbxScene::Clear() {
    // Everything that points at scene objects is emptied or reset along with them, including the
    // sources of the root property. Node and stack pointers obtained earlier are invalid after
    // this call.
    sources_.clear();
    objects_.clear();
    takes_.clear();
    currentTake_.clear();
    currentStack_ = nullptr;
    sceneInfo_ = nullptr;
    rootProperty_->sources.clear();
    RootProperty = FbxProperty(rootProperty_.get());
    axisConversion_.SetIdentity();
    auto root = std::make_unique<FbxNode>();
    root->SetIdentity(0, "RootNode", "Model", "");
    // root_ and globals_ pointed at objects that were just destroyed, so both are created anew.
    // The root goes in before the settings.
    root_ = AddObject(std::move(root));
    auto globals = std::make_unique<FbxGlobalSettings>();
    globals->SetIdentity(0, "GlobalSettings", "GlobalSettings", "");
    globals_ = AddObject(std::move(globals));
}

void FbxScene::FillAnimStackNameArray(FbxArray<FbxString*>& names) const {
    // Frees the strings from an earlier fill before adding new ones. The caller owns the new
    // strings and must release them, for example with FbxArrayDelete.
    FbxArrayDelete(names);
    for (const auto& object : objects_)
        if (FbxCast<FbxAnimStack>(object.get())) names.Add(new FbxString(object->GetName()));
}

bool FbxScene::SetCurrentAnimationStack(FbxAnimStack* stack) {
    // A stack from another scene is refused, because its lifetime is not tied to this scene. On
    // failure the current stack stays as it was.
    if (!stack || stack->GetScene() != this) return false;
    currentStack_ = stack;
    return true;
}

FbxTakeInfo* FbxScene::GetTakeInfo(const char* name) const {
    for (const FbxTakeInfo& take : takes_)
        if (take.mName == name) return const_cast<FbxTakeInfo*>(&take);
    return nullptr;
}

int FbxScene::GetNodeCount() const {
    int count = 0;
    for (const auto& object : objects_)
        if (FbxCast<FbxNode>(object.get())) ++count;
    return count;
}

FbxNode* FbxScene::GetNode(int index) const {
    if (index < 0) return nullptr;
    for (const auto& object : objects_)
        if (FbxNode* node = FbxCast<FbxNode>(object.get()); node && index-- == 0) return node;
    return nullptr;
}

// ---- importer ----

FbxImporter::FbxImporter() = default;
FbxImporter::~FbxImporter() = default;
FbxImporter* FbxImporter::Create(FbxManager*, const char*) { return new FbxImporter(); }
void FbxImporter::Destroy() { delete this; }

bool FbxImporter::Initialize(const char* path, int, FbxIOSettings*) {
    // The previous file is dropped first, so after a failed open Import reports an uninitialized
    // importer instead of loading the old file.
    file_.reset();
    status_.Clear();
    FILE* f = path ? std::fopen(path, "rb") : nullptr;
    if (!f) {
        status_.SetCode(FbxStatus::eFailure, "File not found");
        return false;
    }
    std::vector<uint8_t> bytes;
    uint8_t buffer[65536];
    size_t got;
    while ((got = std::fread(buffer, 1, sizeof(buffer), f)) > 0) bytes.insert(bytes.end(), buffer, buffer + got);
    // fread returns 0 both at the end and on an error, so ferror has to tell them apart, and must
    // be asked before fclose.
    bool readError = std::ferror(f) != 0;
    std::fclose(f);
    if (readError) {
        status_.SetCode(FbxStatus::eFailure, "File could not be read");
        return false;
    }
    return InitializeFromMemory(bytes.data(), bytes.size());
}

bool FbxImporter::InitializeFromMemory(const void* data, size_t size) {
    file_.reset();
    status_.Clear();
    version_ = 0;
    takes_.clear();
    activeTake_.clear();
    auto file = std::make_unique<fbxfile::FbxFile>();
    std::string error;
    const uint8_t* bytes = static_cast<const uint8_t*>(data);
    if (!fbxfile::ReadFbxFile(bytes, size, *file, error)) {
        // The version is kept even when reading fails, so GetFileVersion can still report it.
        // Version 0 is not counted as a bad version but as an invalid file.
        version_ = file->version;
        bool badVersion = file->version != 0 && (file->version < fbxfile::kMinVersion || file->version > fbxfile::kMaxVersion);
        status_.SetCode(badVersion ? FbxStatus::eInvalidFileVersion : FbxStatus::eInvalidFile,
                        badVersion ? "File is an FBX version that is not read" : ("Unexpected file type: " + error).c_str());
        LoggingSystem_Log(FbxLoggingChannel(), LS_WARNING, "FBX: %s\n", error.c_str());
        return false;
    }
    version_ = file->version;
    // Takes are read before the scene is built, so they can be queried between initialization and
    // Import. file_ is set last and thus holds only a file that was read successfully.
    fbxfile::SceneBuilder::ReadTakes(*file, takes_, activeTake_);
    file_ = std::move(file);
    return true;
}

bool FbxImporter::Import(FbxScene* scene, bool) {
    if (!scene) {
        status_.SetCode(FbxStatus::eInvalidParameter, "No scene to import into");
        return false;
    }
    if (!file_) {
        // Without a file the scene is still emptied, so it holds no earlier content after this
        // failure. A null scene is turned down before this point.
        scene->Clear();
        status_.SetCode(FbxStatus::eFailure, "The importer was not initialized");
        return false;
    }
    std::string error;
    fbxfile::SceneBuilder builder(*file_, *scene);
    if (!builder.Build(error)) {
        status_.SetCode(FbxStatus::eInvalidFile, ("Corrupt file: " + error).c_str());
        LoggingSystem_Log(FbxLoggingChannel(), LS_WARNING, "FBX: %s\n", error.c_str());
        return false;
    }
    status_.Clear();
    return true;
}

void FbxImporter::GetFileVersion(int& major, int& minor, int& revision) const {
    // The version is one number with the major part in the thousands: 7400 gives 7, 4 and 0.
    major = int(version_ / 1000);
    minor = int(version_ / 100 % 10);
    revision = int(version_ % 100);
}

FbxTakeInfo* FbxImporter::GetTakeInfo(int index) {
    // The pointer leads into takes_, which the next initialization clears. An index out of range
    // gives null.
    return index >= 0 && size_t(index) < takes_.size() ? &takes_[size_t(index)] : nullptr;
}

bool FbxImporter::GetFrameRate(FbxTime::EMode& mode) const {
    // Reads the mode straight from the file's records, so it works before Import and needs no
    // scene. mode is written only when the result is true.
    if (!file_) return false;
    const fbxfile::FbxRecord* globals = file_->root.Find("GlobalSettings");
    const fbxfile::FbxRecord* props = globals ? globals->Find("Properties70") : nullptr;
    if (!props) return false;
    for (const fbxfile::FbxRecord& p : props->children) {
        // In a P record value 0 is the property name and value 4 its first data value, hence the
        // minimum of five. The types are checked before use, and records that do not fit are
        // skipped.
        if (p.name != "P" || p.values.size() < 5 || !p.values[0].IsText() || p.values[0].text != "TimeMode" || !p.values[4].IsNumber()) continue;
        int64_t m = p.values[4].AsInteger();
        // The first usable TimeMode decides: if it is out of range, the search ends here without
        // looking at later records.
        if (m < 0 || m >= FbxTime::eModesCount) return false;
        mode = FbxTime::EMode(m);
        return true;
    }
    return false;
}
