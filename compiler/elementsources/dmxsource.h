// The DMX model source reader: walks the element tree of a DMX file
// (skeleton, model, meshes, bind pose, attachments) into a source record the
// way the text readers fill it. The elements are removed again at the end of
// every source, so sources never share elements.
#pragma once

#include "compiler/state/compilestate.h"

#include <vector>

class CDmElement;
class CDmeDag;
class CDmeModel;
class CDmeTransform;
class CDmeCombinationOperator;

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
// The walk of a model file's root that DMX and FBX sources share: makefile
// sources, skeleton, model, combination operator, animations. False when
// the model gives no source; the caller removes the file's elements.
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

// A node pose from a transform: position × scale, angles (roll, pitch, yaw)
// in radians.
s_bone_t DmxTransformPose(const CDmeTransform* transform, float scale);
