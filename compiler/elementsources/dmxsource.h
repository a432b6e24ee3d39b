// The DMX model source reader: walks the element tree of a DMX file
// (skeleton, model, meshes, bind pose, attachments) into a source record the
// way the text readers fill it. The elements are removed again at the end of
// every source, so sources never share elements.
#pragma once

#include "compiler/state/compilestate.h"
#include "elements/scene/vertexdata.h"

#include <vector>

class CDmElement;
class CDmeDag;
class CDmeModel;
class CDmeTransform;
class CDmeCombinationOperator;
class CDmeMesh;

constexpr int MAX_DMX_NODES = 1024;

// Nodes of one source and their ties to the model's "jointList".
struct DmxNodeMap {
    int nodeCount = 0;       // including "defaultRoot"
    int defaultRoot = -1;    // index of "defaultRoot", the count of real nodes
    std::vector<CDmeTransform*> transform;  // per node; null for "defaultRoot"
    std::vector<int> nodeOfJoint;           // per "jointList" index, -1 when none
    std::vector<int> jointOfNode;           // per node, -1 when not a joint
};

// Reads the source's file; 1 when it was filled, 0 on failure.
int Load_DMX(s_loadedsource_t* source);
// Registers the reader for the extension dmx.
void RegisterDmxReader();
// A content file the model was made from (named relative to the model file)
// joins the compile's dependencies when it exists; the model file must lie
// in a "content" folder.
void ProcessOriginalContentFile(const char* modelPath, const char* sourcePath);
// The walk of a model file's root that DMX and FBX sources share: makefile
// sources, constraints, skeleton, model, combination operator, model
// elements, animations. False when the tree has no skeleton or no nodes;
// the caller removes the file's elements.
bool LoadDmxRoot(s_loadedsource_t* source, CDmElement* root, const char* path);

bool LoadModelFromDmx(s_loadedsource_t* source, DmxNodeMap& map, CDmeDag* skeleton, CDmeModel* model,
                      CDmeCombinationOperator* combination);
void ProcessDmxMakefileSources(CDmElement* root, const char* path);

// The node table of the skeleton's dags (depth first, "children" order) and
// "defaultRoot"; the node count, 0 on failure.
int BuildDmxNodeTable(CDmeDag* skeleton, CDmeModel* model, s_loadedsource_t* source, DmxNodeMap& map);
// "BindPose": the model's bind transforms, else each dag's own transform.
void LoadDmxBindPose(CDmeModel* model, const DmxNodeMap& map, s_loadedsource_t* source);
void LoadDmxAttachments(CDmeDag* root, s_loadedsource_t* source, bool worldSpace);
void AddDmxJiggleBone(CDmeDag* dag);

// The meshes below the model's dags into the scratch lists; false when a
// mesh has no "bind" state.
bool LoadDmxMeshes(CDmeModel* model, const DmxNodeMap& map, s_loadedsource_t* source);

// Plays every channels clip of the list's "animations" into a source
// animation of its name.
void LoadDmxAnimations(s_loadedsource_t* source, CDmElement* list, const DmxNodeMap& map);

// Operations of the flex rules built from a combination operator; the
// model file stores them as they are.
enum DmxFlexOp : int {
    FLEXOP_CONST = 1,   // push value
    FLEXOP_FETCH1 = 2,  // push flex controller `index`
    FLEXOP_FETCH2 = 3,  // push flex description `index`
    FLEXOP_ADD = 4,
    FLEXOP_SUB = 5,     // second from top minus top
    FLEXOP_MUL = 6,
    FLEXOP_DIV = 7,
};

// Empties the source's delta states (at the start of every DMX source).
void ClearDmxDeltaStates();
// Balance and speed of the mesh's position values, for its delta states.
void RecordDmxBalanceAndSpeed(const CDmeVertexData* bind, const CUtlVector<int>& positionIndices, int positionBase,
                              int positionCount);
// One delta state of a mesh, its indices offset by the mesh's bases into
// the source-wide lists (texBase -1 when the mesh has no coordinates).
void LoadDmxDeltaState(const CDmeMesh* mesh, const CDmeVertexDeltaData* delta, const CDmeVertexData* bind,
                       const matrix3x4_t& world, const matrix3x4_t& normalMatrix, float scale, int positionBase,
                       int normalBase, int texBase, bool bindHasNormals);
// After UnifyFaceVertices: a one-frame vertex animation per delta state.
void BuildDmxVertexAnimations(s_loadedsource_t* source);
// Source flex controllers for every delta state of the model's meshes.
void AddDmxFlexControllers(CDmeModel* model, CDmeCombinationOperator* combination, s_loadedsource_t* source);
// The controllers of one delta name: one per raw control it combines,
// "left_" and "right_" ones for a stereo control.
void AddSourceFlexController(s_loadedsource_t* source, CDmeCombinationOperator* combination, const char* deltaName);
// A flex description, flex key and rule per delta state, for the `$model`
// being defined (nothing for another source).
void AddDmxDeltaRules(s_loadedsource_t* source, CDmeCombinationOperator* combination);
// Eyeballs, eyelids and mouths of the model's "qcModelElements".
void LoadDmxQcModelElements(s_loadedsource_t* source, CDmeModel* model);
// Constraint and twist bones of the root's "constraints".
void LoadDmxConstraints(CDmElement* root);

// The values of a vertex-data field when they have the type asked for,
// else null.
template <class T>
const CUtlVector<T>* DmxFieldValues(const CDmeVertexDataBase* data, int field) {
    if (field < 0) return nullptr;
    const CDmAttribute* values = data->GetFieldValueAttribute(field);
    if (!values || values->GetType() != ArrayTypeOf<T>()) return nullptr;
    return &values->GetValue<CUtlVector<T>>();
}

// A node pose from a transform: position × scale, angles (roll, pitch, yaw)
// in radians.
s_bone_t DmxTransformPose(const CDmeTransform* transform, float scale);
