// Helpers shared by the source readers and the passes: the global material
// and flex tables, source animations, vertex transforms, bone weights and
// bone-to-world poses.
#pragma once

#include "compiler/state/animrecords.h"
#include "compiler/state/sourcerecords.h"
#include "foundation/mathlib.h"

#include <vector>

// Index of the material in the global table, appended (slot -1) when new.
// Names compare without regard to case with '/' and '\' equal. Fatal beyond
// the table's capacity.
int AddMaterialName(const char* name, bool relative);
// Gives the material the next slot of the material order unless it has one;
// returns its slot.
int AssignMaterialSlot(int material);

// Index of the flex description of that name, appended when absent.
int FindOrAddFlexDesc(const char* name);

// The source animation of that name (case-insensitive), or a new empty one
// appended to the source. The pointer stays valid while the source lives.
s_sourceanim_t* FindOrAddSourceAnimation(s_loadedsource_t* source, const char* name);
// The enabled source animation of that name, else null.
s_sourceanim_t* FindEnabledSourceAnimation(s_loadedsource_t* source, const char* name);

// Applies the 3x4 matrix to every vertex position (rotation and translation)
// and normal (rotation, renormalised) of the source.
void TransformSourceVertices(const matrix3x4_t& matrix, s_loadedsource_t* source);
// Appends the vertices and faces of `appended`, transformed, to `target`,
// mesh by mesh so that faces stay grouped by material ordinal.
void AppendSourceMesh(s_loadedsource_t* target, const s_loadedsource_t* appended, const matrix3x4_t& transform);

// The bone's surface property: its $jointsurfaceprop (newest first), else the
// nearest ancestor's in the final bone table, else the $surfaceprop default
// ("default" when none was set).
const char* GetBoneSurfaceProp(const char* boneName);
// The bone's contents flags, found the same way; the $contents default else.
int GetBoneContents(const char* boneName);

// Merges equal bones, sorts by weight (largest first), drops trailing
// non-positive weights (at least one stays), keeps MAXSTUDIOBONEWEIGHTS and
// renormalises (equal weights when the sum is not positive). In place;
// returns the new count.
int NormalizeBoneWeights(int count, int* bones, float* weights);

// The local matrix of one pose: rotation from the Euler angles, then the
// position.
matrix3x4_t BoneLocalMatrix(const s_bone_t& pose);

// Bone-to-world of every node of the source at one frame of one of its
// animations: each node's local matrix from its position and rotation,
// concatenated onto its parent's (parents precede children in a source).
// False (and `boneToWorld` untouched) when the frame does not exist.
bool BuildAnimFrameBoneToWorld(const s_loadedsource_t* source, const s_sourceanim_t* animation, int frame,
                               std::vector<matrix3x4_t>& boneToWorld);
// Fills source->boneToWorld from frame 0 of the named animation; fatal when
// the source has no such animation or it has no frame.
void BuildSourceBindPose(s_loadedsource_t* source, const char* animationName);
// Bone-to-world of every final bone at one frame of a final animation,
// walking the final bone table's parents.
bool ExtractAnimationFrame(const s_compiledanim_t& animation, int frame, std::vector<matrix3x4_t>& boneToWorld);
