// The final bone table: the node hierarchies of every loaded source and the
// script's bone commands become the bones the compiled model carries,
// parents before children, at most MAXSTUDIOBONES - 1 of them. Every later
// pass refers to bones by their index in this table.
#pragma once

#include "compiler/state/compilestate.h"

// The name under which a source or script name is looked up: every
// $stripboneprefix prefix is stripped (repeatedly, case-sensitively), then a
// $renamebone row whose `from` equals the result (case-insensitively, first
// row wins) gives its `to`. Otherwise a pointer into `name`.
const char* ApplyBoneRenames(const char* name);

// Index of the first final bone whose name equals ApplyBoneRenames(name)
// case-insensitively; -1 when none.
int FindFinalBoneIndex(const char* name);

// True when the renamed name equals `reference` (which holds no '.'), or
// when `reference` ends in "." followed by the renamed name ("body.Bone"
// matches "Bone"). Case-insensitive.
bool BoneNameMatches(const char* name, const char* reference);

// Builds the final bone table from the sources and the bone commands and
// fills every source's node-to-bone and bone-to-node maps. Fatal on an
// unknown bone in a forced hierarchy, a circular hierarchy and a table of
// 256 or more bones.
void BuildBoneTable();

// Removes the bones nothing needs (the collapse step of BuildBoneTable);
// returns how many went.
int CollapseBones();

// Writes one "$definebone" line per final bone (the -definebones output); the
// lines read back through $definebone.
void WriteDefineBoneLines();

// boneToPose of every final bone from its localMatrix and its parent's pose.
void ComputeFinalBoneToPose();
