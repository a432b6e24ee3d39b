// Builds DMX model files for the tests: the skeleton, bind pose, skinned
// mesh and face sets of a TQD source, written in one DMX encoding.
#pragma once

#include "datamodel/element.h"

#include <string>
#include <vector>

class CDmeDag;
class CDmeMesh;
class CDmeModel;
class CDmeVertexData;

// The data model made ready to write DMX model files (process state reset,
// encodings and format updaters installed), and a root in a new file with
// an empty "skeleton" and "model".
struct DmxModelScaffold {
    DmFileId_t file;
    CDmElement* root;
    CDmeDag* skeleton;
    CDmeModel* model;
};
DmxModelScaffold BeginDmxModel(const char* fileName);
// A dag below the model holding a mesh with an empty "bind" state.
CDmeVertexData* AddDmxMesh(const DmxModelScaffold& scaffold, const char* name, CDmeMesh** mesh = nullptr);
// The root in an encoding; the process state is reset after.
std::string EndDmxModel(const DmxModelScaffold& scaffold, const char* encoding);

// The DMX file ("binary" or "keyvalues2") of a TQD mesh source's nodes, the
// "time 0" skeleton and its triangles: one joint per node, one mesh whose
// corners are the distinct (position, normal, uv) triples, one face set per
// material. Runs the data model of the process (reset before and after).
// `makefileSources` name the root's "makefile" "sources" when given.
std::string MakeDmxModelFromTqd(const std::string& tqdText, const char* encoding,
                                const std::vector<std::string>& makefileSources = {});
