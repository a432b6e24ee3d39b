#include "compiler/elementsources/dmxsource.h"

#include "compiler/sources/sourcemesh.h"
#include "compiler/state/sourcereader.h"
#include "datamodel/datamodel.h"
#include "datamodel/dmserializers.h"
#include "elements/scene/dmecombinationoperator.h"
#include "elements/scene/model.h"
#include "platform/base/logging.h"

#include <cstring>
#include <filesystem>
#include <string>
#include <strings.h>

namespace {

std::string WithForwardSlashes(std::string path) {
    for (char& c : path)
        if (c == '\\') c = '/';
    return path;
}

}  // namespace

bool LoadDmxRoot(s_loadedsource_t* source, CDmElement* root, const char* path) {
    ProcessDmxMakefileSources(root, path);
    LoadDmxConstraints(root);
    CDmeDag* skeleton = root->GetValueElement<CDmeDag>("skeleton");
    CDmeModel* model = root->GetValueElement<CDmeModel>("model");
    CDmeCombinationOperator* combination = root->GetValueElement<CDmeCombinationOperator>("combinationOperator");
    DmxNodeMap map;
    const bool loaded = LoadModelFromDmx(source, map, skeleton, model, combination);
    if (loaded) {
        LoadDmxQcModelElements(source, model);
        if (CDmElement* animations = root->GetValueElement<CDmElement>("animationList"))
            LoadDmxAnimations(source, animations, map);
    }
    ClearDmxDeltaStates();
    return loaded;
}


void ProcessOriginalContentFile(const char* modelPath, const char* sourcePath) {
    const std::string model = WithForwardSlashes(modelPath ? modelPath : "");
    std::string lower = model;
    for (char& c : lower) c = (char)std::tolower((unsigned char)c);
    if (lower.find("/content/") == std::string::npos) {
        Msg("ProcessOriginalContentFile for '%s' cannot detect scene source file from '%s'!\n", modelPath,
            sourcePath ? sourcePath : "");
        return;
    }
    const std::string source = WithForwardSlashes(sourcePath ? sourcePath : "");
    if (source.empty()) return;
    // The makefile names its sources relative to the model file's folder.
    std::filesystem::path full(source);
    if (full.is_relative()) full = std::filesystem::path(model).parent_path() / full;
    std::error_code error;
    if (!std::filesystem::is_regular_file(full, error)) return;
    AddSourceDependency(full.lexically_normal().string());
}

void ProcessDmxMakefileSources(CDmElement* root, const char* path) {
    const CDmElement* makefile = root->GetValueElement<CDmElement>("makefile");
    const CDmAttribute* sources = makefile ? makefile->FindTypedAttribute("sources", AT_ELEMENT_ARRAY) : nullptr;
    if (!sources) return;
    const CUtlVector<DmElementHandle_t>& handles = sources->GetValue<CUtlVector<DmElementHandle_t>>();
    for (int i = 0; i < handles.Count(); ++i)
        if (const CDmElement* entry = g_pDataModel->GetElement(handles[i]))
            ProcessOriginalContentFile(path, entry->GetName() ? entry->GetName() : "");
}

bool LoadModelFromDmx(s_loadedsource_t* source, DmxNodeMap& map, CDmeDag* skeleton, CDmeModel* model,
                      CDmeCombinationOperator* combination) {
    SourceMeshScratch& s = g_sourceMesh();
    s.Clear();
    ClearDmxDeltaStates();
    if (!skeleton) return false;
    if (BuildDmxNodeTable(skeleton, model, source, map) == 0) return false;
    source->faces.clear();
    // Without a model the dags' own transforms are the bind pose, so that
    // the bone table finds one.
    LoadDmxBindPose(model, map, source);
    if (model) {
        if (combination) combination->GenerateWrinkleDeltas();
        if (!LoadDmxMeshes(model, map, source)) return false;
        UnifyFaceVertices();
        // The corners are in the unified vertices and the temporary faces
        // now, each vertex with its face's material: the face list, 164
        // bytes a face, goes before the vertex lists are built.
        std::vector<SourceFace>().swap(s.faces);
        BuildDmxVertexAnimations(source);
        FinishSourceMesh(source);
        // The source holds its vertices and faces now; the other reading
        // lists would otherwise stay through the compile.
        s.Release();
    }
    if (source->faces.empty() && map.defaultRoot == 0)
        MdlError("Error - dmx has no contents: %s\n", source->filename);
    if (combination && model) {
        AddDmxFlexControllers(model, combination, source);
        AddDmxDeltaRules(source, combination);
    }
    LoadDmxAttachments(skeleton, source, false);
    return true;
}

int Load_DMX(s_loadedsource_t* source) {
    std::string path;
    if (!ResolveSourcePath(source->filename, path)) return 0;
    CDmElement* root = nullptr;
    // A fresh id for every element read: no element loaded before stands in
    // for one of this file.
    const DmFileId_t file = g_pDmSerializers->RestoreFromFile(path.c_str(), nullptr, nullptr, &root, CR_COPY_NEW);
    if (file == DMFILEID_INVALID) return 0;
    if (!root) {
        g_pDataModel->RemoveFileId(file);
        return 0;
    }
    if (!g_quiet) Msg("DMX Model %s\n", path.c_str());
    const bool loaded = LoadDmxRoot(source, root, path.c_str());
    g_pDataModel->RemoveFileId(file);
    return loaded ? 1 : 0;
}

void RegisterDmxReader() { RegisterSourceReader("dmx", Load_DMX); }
