#include "compiler/elementsources/dmxsource.h"

#include "compiler/sources/sourcemesh.h"
#include "compiler/state/sourcereader.h"
#include "datamodel/datamodel.h"
#include "datamodel/dmserializers.h"
#include "elements/scene/dmecombinationoperator.h"
#include "elements/scene/model.h"
#include "platform/base/logging.h"

#include <cstring>
#include <string>

void ProcessDmxMakefileSources(CDmElement* root, const char* path) {
    // The content files a model was made from are listed for the makefile
    // only; nothing here needs them to compile.
    (void)root;
    (void)path;
}

bool LoadModelFromDmx(s_loadedsource_t* source, DmxNodeMap& map, CDmeDag* skeleton, CDmeModel* model,
                      CDmeCombinationOperator* combination) {
    SourceMeshScratch& s = g_sourceMesh();
    s.Clear();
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
        FinishSourceMesh(source);
    }
    if (source->faces.empty() && map.defaultRoot == 0)
        MdlError("Error - dmx has no contents: %s\n", source->filename);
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

bool LoadDmxRoot(s_loadedsource_t* source, CDmElement* root, const char* path) {
    ProcessDmxMakefileSources(root, path);
    CDmeDag* skeleton = root->GetValueElement<CDmeDag>("skeleton");
    CDmeModel* model = root->GetValueElement<CDmeModel>("model");
    CDmeCombinationOperator* combination = root->GetValueElement<CDmeCombinationOperator>("combinationOperator");
    DmxNodeMap map;
    if (!LoadModelFromDmx(source, map, skeleton, model, combination)) return false;
    if (CDmElement* animations = root->GetValueElement<CDmElement>("animationList"))
        LoadDmxAnimations(source, animations, map);
    return true;
}

void RegisterDmxReader() { RegisterSourceReader("dmx", Load_DMX); }
