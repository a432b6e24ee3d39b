/*
 * Reads an FBX file into an element tree, passes the tree to the DMX loader to fill the source,
 * then discards it. The tree lives under one file id, and root must not be used after that id is
 * removed. Load_FBX is found by extension once RegisterFbxReader has run.
 */
#include "compiler/elementsources/fbxsource.h"

#include "compiler/elementsources/dmxsource.h"
#include "compiler/elementsources/fbx/dmfbxserializer.h"
#include "compiler/state/mdlerror.h"
#include "compiler/state/sourcereader.h"
#include "datamodel/datamodel.h"
#include "datamodel/dmserializers.h"
#include "platform/base/logging.h"

#include <string>

std::string DebugDad2UvuPath(const char* fbxPath) {
    std::string path = fbxPath ? fbxPath : "";
    const size_t dot = path.find_last_of('.');
    const size_t separator = path.find_last_of("/\\");
    // A dot counts only after the last separator: "v1.2/hero.fbx" becomes "v1.2/hero.dad2uvu.dmx",
    // and "v1.2/hero" isn't cut at "v1".
    if (dot != std::string::npos && (separator == std::string::npos || dot > separator)) path.resize(dot);
    return path + ".dad2uvu.dmx";
}

int Load_FBX(s_loadedsource_t* source) {
    std::string path;
    if (!ResolveSourcePath(source->filename, path)) return 0;
    CDmFbxSerializer serializer;
    serializer.upAxis = 2;
    serializer.frontVector = 2;
    serializer.importAnimation = true;
    CDmElement* root = serializer.ReadFbx(path.c_str());
    if (!root) return 0;
    const DmFileId_t file = root->GetFileId();
    if (!g_quiet) Msg("FBX Model %s\n", path.c_str());
    if (!LoadDmxRoot(source, root, path.c_str())) {
        g_pDataModel->RemoveFileId(file);
        return 0;
    }
    // Has to come before the file id is removed, while the tree exists. A failed save only warns;
    // the source still counts as loaded.
    if (g_options.debugDad2uvu) {
        const std::string debugPath = DebugDad2UvuPath(path.c_str());
        if (g_pDmSerializers->SaveToFile(debugPath.c_str(), nullptr, "keyvalues2", "model", root))
            RecordWrittenOutput(debugPath.c_str());
        else
            MdlWarning("could not write \"%s\"\n", debugPath.c_str());
    }
    g_pDataModel->RemoveFileId(file);
    return 1;
}

void RegisterFbxReader() { RegisterSourceReader("fbx", Load_FBX); }
