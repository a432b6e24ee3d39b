/*
 * Drives one FBX read from path to finished element tree: ReadFbx opens a file id, has LoadScene
 * import the scene, converts its units and axes, then fills the tree in passes. The node walk
 * comes first because its node-to-dag map is what skin weights, blend shapes and animation are
 * given to find their targets. The scene lives only inside ReadFbx, while the elements stay under
 * the file id after it returns. The small string helpers turn FBX names and paths into element
 * names and makefile entries.
 */
#include "compiler/elementsources/fbx/dmfbxserializer.h"

#include <cmath>
#include <cstring>
#include <strings.h>
#include <unistd.h>

#include "compiler/elementsources/fbx/fbxsystem.h"
#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "elements/scene/axissystem.h"
#include "elements/scene/dag.h"
#include "elements/scene/exporttags.h"
#include "elements/scene/model.h"
#include "foundation/strtools.h"
#include "platform/base/commandline.h"
#include "platform/base/logging.h"
#include "platform/filesystem/filesystem.h"

// "rig:hips" gives "hips", while "rig:" has nothing after its colon and stays whole. Null gives an
// empty string.
std::string StripNamespace(const char* text) {
    if (!text) return std::string();
    const size_t length = std::strlen(text);
    if (length <= 1) return text;
    const char* colon = std::strrchr(text, ':');
    if (colon && colon[1] != '\0') return colon + 1;
    return text;
}

std::string GetFbxNodeName(const FbxObject* object) { return object ? StripNamespace(object->GetNameOnly()) : std::string(); }

// "rig.smile" gives "smile". In "dir.v2/mesh" a slash follows the last dot, so that dot belongs to
// a folder and the name stays whole.
std::string StripFbxExtensionPrefix(const std::string& name) {
    const size_t dot = name.rfind('.');
    if (dot == std::string::npos) return name;
    if (name.find_first_of("/\\", dot) != std::string::npos) return name;
    return name.substr(dot + 1);
}

CDmeDag* FindMappedDag(const FbxNodeMap& map, const FbxNode* node) {
    // Uses find, so looking up a skipped node adds no entry to the map.
    auto it = map.find(node);
    return it == map.end() ? nullptr : GetElement<CDmeDag>(it->second);
}

// The error list hangs on the file's root element, so SetFileRoot must have run for this id.
// Before that a message is neither stored nor printed.
void AddConversionError(DmFileId_t fileId, const char* message) {
    if (!message) return;
    CDmElement* root = GetElement<CDmElement>(g_pDataModel->GetFileRoot(fileId));
    if (!root) return;
    CDmArrayRef<CUtlSymbolLarge> errors;
    errors.InitFromElement(root, "conversionErrors", true);
    if (!errors.IsValid()) return;
    for (int i = 0; i < errors.Count(); ++i) {
        const char* entry = g_pDataModel->GetString(errors[i]);
        // A repeat leaves before both the append and the warning, so the console shows a message
        // once per file too.
        if (entry && strcasecmp(entry, message) == 0) return;
    }
    errors.AddToTail(FindDataModelSymbolOrAdd(message));
    Warning("%s\n", message);
}

namespace {

// Makes two spellings of a path comparable. A path that cannot be made canonical becomes an empty
// string, so two such paths compare equal.
std::string SlashedCanonical(const char* path) {
    char canonical[260];
    if (!K_CanonicalPath(path ? path : "", canonical, sizeof(canonical))) canonical[0] = '\0';
    std::string out = canonical;
    for (char& c : out)
        if (c == '\\') c = '/';
    return out;
}

std::string BareName(const char* path, size_t limit) {
    // One byte more than the limit, for the terminator.
    std::vector<char> out(limit + 1);
    if (!K_BareFileName(path ? path : "", out.data(), out.size())) return std::string();
    return out.data();
}

// The path is stored as the element's name, which is where ProcessDmxMakefileSources reads it back
// to register the dependency.
CDmElement* AddMakefileSource(CDmElement* makefile, const char* path) {
    CDmElement* source = CreateElementByTypeName("DmeSource", path, makefile->GetFileId());
    if (!source) return nullptr;
    CDmArrayRef<DmElementHandle_t> sources;
    sources.InitFromElement(makefile, "sources", true);
    sources.AddToTail(source->GetHandle());
    return source;
}

}  // namespace

// The caller owns the returned scene and must destroy it. Null means the failure left no scene
// behind; timeMode is written only once the import has succeeded.
FbxScene* CDmFbxSerializer::LoadScene(const char* path, FbxTime::EMode& timeMode) {
    FbxManager* manager = FbxSystem().GetFbxManager();
    if (!manager) return nullptr;
    if (verbosity >= 1) Msg("Reading FBX: %s\n", path);
    int sdkMajor = 0, sdkMinor = 0, sdkRevision = 0;
    FbxManager::GetFileFormatVersion(sdkMajor, sdkMinor, sdkRevision);
    if (verbosity >= 2) Msg("FBX file version %d.%d.%d - SDK\n", sdkMajor, sdkMinor, sdkRevision);

    FbxIOSettings* settings = FbxIOSettings::Create(manager, "IOSRoot");
    FbxImporter* importer = FbxImporter::Create(manager, "");
    importer->ParseForGlobalSettings(true);
    const bool initialized = importer->Initialize(path, -1, settings);
    int fileMajor = 0, fileMinor = 0, fileRevision = 0;
    importer->GetFileVersion(fileMajor, fileMinor, fileRevision);
    // Every exit from here on goes through this, so the importer and settings are released on
    // failure as well as on success. Error texts belong to the importer's status and have to be
    // printed before it is called.
    auto finish = [&](FbxScene* scene) {
        importer->Destroy();
        if (settings) settings->Destroy();
        return scene;
    };
    if (!initialized) {
        Warning("Warning! Couldn't import specified file as FBX \"%s\": %s\n", path, importer->GetStatus().GetErrorString());
        if (importer->GetStatus().GetCode() == FbxStatus::eInvalidFileVersion)
            Warning("Warning! FBX file version mismatch SDK %d.%d.%d vs File %d.%d.%d\n", sdkMajor, sdkMinor, sdkRevision,
                    fileMajor, fileMinor, fileRevision);
        return finish(nullptr);
    }
    if (importer->IsFBX()) {
        if (verbosity >= 2) {
            Msg("FBX file version %d.%d.%d - %s\n", fileMajor, fileMinor, fileRevision, path);
            Msg("Animation Stack Information\n");
            Msg("    Number of Animation Stacks: %d\n", importer->GetAnimStackCount());
            Msg("    Current Animation Stack: \"%s\"\n", importer->GetActiveAnimStackName().Buffer());
            Msg("\n");
            for (int i = 0; i < importer->GetAnimStackCount(); ++i) {
                const FbxTakeInfo* take = importer->GetTakeInfo(i);
                if (!take) continue;
                Msg("    Animation Stack %d\n", i);
                Msg("         Name: \"%s\"\n", take->mName.Buffer());
                Msg("         Description: \"%s\"\n", take->mDescription.Buffer());
                Msg("         Import Name: \"%s\"\n", take->mImportName.Buffer());
                Msg("         Import State: %s\n", take->mSelect ? "true" : "false");
                Msg("\n");
            }
        }
        // These switches must be set before Import, which reads them from the settings handed to
        // Initialize.
        if (settings) {
            for (const char* option : {"Material", "Texture", "Link", "Shape", "Gobo", "Animation", "Global_Settings"}) {
                std::string name = std::string("Import|AdvOptGrp|FileFormat|Fbx|") + option;
                settings->SetBoolProp(name.c_str(), true);
            }
        }
    }
    FbxScene* scene = FbxScene::Create(manager, "");
    if (!scene) {
        Warning("Warning! Couldn't create FbxScene\n");
        return finish(nullptr);
    }
    if (!importer->Import(scene, false)) {
        // A failed import gives nothing: what it left behind cannot be
        // trusted to be a scene, and a truncated file must fail the load.
        if (importer->GetStatus().GetCode() == FbxStatus::ePasswordError)
            Warning("Warning! Password protected FBX files unsupported\n");
        else
            Warning("Warning! Couldn't import FBX file \"%s\": %s\n", path, importer->GetStatus().GetErrorString());
        scene->Destroy(false);
        return finish(nullptr);
    }
    timeMode = FbxTime::eFrames30;
    // The default is assigned again on failure, in case the call changed timeMode before giving
    // up.
    if (!importer->GetFrameRate(timeMode)) timeMode = FbxTime::eFrames30;
    return finish(scene);
}

// On success the file id stays alive with the returned tree, and the caller removes it when done.
// Once the id exists, each failure exit removes it.
CDmElement* CDmFbxSerializer::ReadFbx(const char* path) {
    if (!path) return nullptr;
    if (!FbxSystem().GetFbxManager()) return nullptr;
    const DmFileId_t fileId = g_pDataModel->FindOrCreateFileId(path);
    if (fileId == DMFILEID_INVALID) {
        Warning("Warning! Couldn't create DmFileId_t for \"%s\"\n", path);
        return nullptr;
    }
    FbxTime::EMode timeMode = FbxTime::eFrames30;
    FbxScene* scene = LoadScene(path, timeMode);
    if (!scene) {
        // Nothing refers to the id; leaving it would make the next read of
        // the path land in a stale file.
        g_pDataModel->RemoveFileId(fileId);
        return nullptr;
    }

    // The tolerance grows with the scale: near 1 it is about 0.0002, so 1.0001 leaves the scene
    // alone and 1.001 converts it. The unit is the inverse of the scale in centimetres: scale 2
    // makes a unit of 0.5 cm, and a length of 10 cm then reads as 20.
    if (std::fabs(scale - 1.0f) > 1e-4f * std::fabs(scale) + 1.0381469e-4f)
        FbxSystemUnit(1.0 / double(scale), 1.0).ConvertScene(scene, FbxSystemUnit::DefaultConversionOptions);
    FbxAxisSystem sourceAxes = scene->GetGlobalSettings().GetAxisSystem();
    (void)sourceAxes;
    // Has to precede the node walk, so that the transforms read there are already in the requested
    // axes.
    FbxAxisSystem(upAxis, frontVector, coordSystem).ConvertScene(scene);

    CDmeModel* model = CreateTypedElement<CDmeModel>(BareName(path, 259).c_str(), fileId);
    CDmElement* root = nullptr;
    // The root's shape decides what LoadDmxRoot finds. With animationOnly there is a "skeleton"
    // but no "model", so no meshes are loaded from it; otherwise both names point to the same
    // element. A model that is itself the root gets neither attribute here, and animationOnly
    // takes precedence over modelIsRoot.
    if (animationOnly || !modelIsRoot) {
        root = CreateElementByTypeName("DmElement", "root", fileId);
        if (root) {
            root->SetValueElement("skeleton", model);
            if (!animationOnly) root->SetValueElement("model", model);
        }
    } else {
        root = model;
    }
    if (!root || !model) {
        scene->Destroy(false);
        g_pDataModel->RemoveFileId(fileId);
        return nullptr;
    }
    // Set before the conversion passes, since AddConversionError reaches its list through the file
    // root.
    g_pDataModel->SetFileRoot(fileId, root->GetHandle());

    if (CDmElement* makefile = CreateElementByTypeName("DmeDCCMakefile", "makefile", fileId)) {
        root->SetValueElement("makefile", makefile);
        char full[260];
        // May come to point into the buffer above, so that buffer has to stay in scope until the
        // source is added. Without a resolved full path the name is used as given.
        const char* sourcePath = path;
        if (g_pFullFileSystem && g_pFullFileSystem->RelativePathToFullPath(path, nullptr, full, int(sizeof(full)))) sourcePath = full;
        AddMakefileSource(makefile, sourcePath);
        if (FbxDocumentInfo* info = scene->GetSceneInfo()) {
            const FbxString saved = info->LastSavedUrl().Get<FbxString>();
            const FbxString original = info->Original_FileName().Get<FbxString>();
            // The original file becomes a second source only when it differs from the last saved
            // one after both are made canonical with forward slashes.
            if (SlashedCanonical(saved.Buffer()) != SlashedCanonical(original.Buffer()))
                AddMakefileSource(makefile, original.Buffer());
        }
    }

    if (CDmeExportTags* tags = CreateTypedElement<CDmeExportTags>("exportTags", fileId)) {
        tags->FillIn(FbxManager::GetVersion(true));
        const char* commandLine = CommandLine() ? CommandLine()->GetCmdLine() : "";
        tags->SetValueString("cmdLine", commandLine ? commandLine : "");
        char cwd[260];
        // A failed call leaves an empty string, so the loop below and the attribute still get
        // terminated text.
        if (!getcwd(cwd, sizeof(cwd))) cwd[0] = '\0';
        for (char* c = cwd; *c; ++c)
            if (*c == '\\') *c = '/';
        tags->SetValueString("pwd", cwd);
        root->SetValueElement("exportTags", tags);
    }

    // A way back from the model to the root, kept out of saved files by the flag. When the model
    // is the root, it refers to itself.
    if (CDmAttribute* rootRef = model->AddAttribute("__rootElement", AT_ELEMENT)) {
        rootRef->AddFlag(FATTRIB_DONTSAVE);
        model->SetValueElement("__rootElement", root);
    }

    FbxNodeMap map;
    if (verbosity >= 2) Msg(" * Skeleton\n");
    FbxNode* fbxRoot = scene->GetRootNode();
    const int childCount = fbxRoot ? fbxRoot->GetChildCount() : 0;
    // The FBX root node gets no dag of its own; its children hang directly below the model.
    for (int i = 0; i < childCount; ++i) ConvertNode(map, model, model, fbxRoot->GetChild(i), animationOnly, 0);
    // Taken once the whole hierarchy exists, so that the bind state covers all its joints, and
    // before animation is imported.
    model->CaptureJointsToBaseState("bind");

    // Cleared for each read, because a serializer used for a second file would otherwise keep the
    // first file's turn.
    m_ConvertTopKeys = false;
    if (const CDmeAxisSystem* axes = model->GetAxisSystem()) {
        matrix3x4_t conversion;
        // The target 3, 1, 0 is the one given to ConvertToAxisSystem at the end, and the two must
        // stay equal or keys and bind pose would part. A model already in that system needs no
        // turn, and the flag stays false if no matrix can be computed.
        if (axes->HasValidAxes() &&
            !(axes->GetUpAxis() == 3 && axes->GetForwardParity() == 1 && axes->GetCoordSys() == 0) &&
            CDmeAxisSystem::ComputeConversionMatrix(conversion, axes->GetUpAxis(), axes->GetForwardParity(),
                                                    axes->GetCoordSys(), 3, 1, 0)) {
            m_ConvertTopKeys = true;
            for (int r = 0; r < 3; ++r)
                for (int c = 0; c < 4; ++c) m_TopKeyConversion[r][c] = conversion[r][c];
        }
    }

    // An animation-only read samples the animation whatever importAnimation says, and skips
    // weights and shapes.
    if (animationOnly) {
        ImportAnimation(root, model, map, scene, fbxRoot, timeMode);
    } else {
        // A second pass over the tree, because a mesh can be weighted to joints in a branch that
        // the node walk reaches after it.
        for (int i = 0; i < childCount; ++i) {
            ImportSkinWeightsInTree(map, model, fbxRoot->GetChild(i));
            ImportBlendShapesInTree(map, root, fbxRoot->GetChild(i));
        }
        if (importAnimation) ImportAnimation(root, model, map, scene, fbxRoot, timeMode);
    }
    // The map's keys are pointers into this scene, so no lookup may follow.
    scene->Destroy(false);
    // Comes last: the key conversion above was computed from the axes the model had before this
    // call.
    if (model->GetAxisSystem()) model->ConvertToAxisSystem(3, 1, 0);
    return root;
}
