// Passes that run on the final bone table: bone flex-driver binding,
// procedural-bone checks and usage, $forcerealign, $centerbonesonverts
// and the same-name attachment check. The $limitrotation alignment and the
// IK knee directions read final frames and belong to the animation pass.
#pragma once

#include "compiler/state/compilestate.h"

// Bone flex drivers ($boneflexdriver, boneflexdrivers.h). Source side:
// controls bound to flex controllers, a driven bone's nodes get every LOD
// bit so they are never collapsed. Bone side: drivers bound to final bones,
// the result left in the compile state's table. Unbound entries are dropped
// with a warning.
void BindBoneFlexDriversToSource(s_loadedsource_t& source);
void BindBoneFlexDriversToBones();

// Resolves the bones of every procedural-bone definition (axis and
// quaternion interpolation, aim constraints, jiggle bones) and marks them
// procedural; a definition whose bone is not in the table is reported as
// unused. A missing control is fatal. Then the constraint and twist bones.
void CheckProceduralBones();
// Gives each procedural bone's control bone, and the control's ancestors,
// the procedural bone's usage bits so the controls are set up with it.
void MarkProceduralBoneControls();

// $forcerealign: turns each named bone so that its x axis points at its only
// child; the bone keeps its place and the children keep theirs.
void ForceRealignBones();

// $centerbonesonverts: moves each bone that has vertices weighted to it to
// the centre of their bounding box (bind pose only, rotation kept); the
// other bones keep their place in the model.
void CenterBonesOnVerts();

// The sequence transition graph: each sequence links its entry node to its
// exit node (and back when it has the reverse flag); with $calctransitions
// every node that can reach another through others heads for the first
// node on the way; $skiptransition pairs are cleared; -printgraph prints it.
// Fatal for a node outside 1..MAX_TRANSITION_NODES.
constexpr int MAX_TRANSITION_NODES = 100;
void BuildTransitionGraph();

// Warns about two attachments of the same name with different parameters.
void CheckAttachmentMerge();
