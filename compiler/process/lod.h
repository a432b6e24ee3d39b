// LOD processing: the $lod commands become per-LOD meshes of every $model,
// and each bone learns which LODs use it. LOD 0 is the model as loaded; the
// $lod commands in script order are LODs 1, 2 … (so at most MAX_NUM_LODS - 1
// commands). Bone usage of LOD k is BONE_USED_BY_VERTEX_LOD0 << k.
#pragma once

#include "compiler/state/compilestate.h"

// Number of LODs of the model: LOD 0 and one per $lod command.
int LodCount();

// Before the bone table: the source of each LOD of each model, and the
// replacement chains of each $lod command settled (a later entry with the
// same source name overrides an earlier one).
void PrepareLodBones();

// After the bone table: every bonetreecollapse bone gets a replacement of
// each of its descendants by itself in that LOD.
void CollapseLodBoneTrees();

// Rebuilds the vertices of every LOD of every model with the LOD's bone
// replacements applied (bones are final bone indices), shares the vertices
// equal to a LOD 0 vertex of the same material, and marks the bones each LOD
// uses. Fatal on a mesh without vertices and a material without a texture.
void BuildLodMeshes();

// Gives every bone's LOD bits to all its ancestors (a bone a LOD uses needs
// its parents set up).
void MergeLodBoneUsage();

// Bones with each LOD bit; [k] is LOD k.
std::vector<int> CountLodBones();

// The -printbones report: the bone tree with each bone's uses, then the
// number of bones of each LOD.
void PrintLodBoneUsage();
