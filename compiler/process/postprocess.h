// The post-processing driver: runs once after the script, turning the
// loaded sources and the script's settings into the final bone table,
// animations, IK data, attachments, hitboxes, bounds and LOD meshes that the
// writers read. Each pass reads what the earlier ones produced.
#pragma once

#include "compiler/process/animscript.h"

// The whole pass order. Fatal on a model without sequences (and without
// $includemodel); with -definebones it prints the $definebone lines and ends
// the compile with status 0.
void PostProcessModel();

// Puts the handlers of the bone, LOD, attachment, IK, hitbox and $origin
// commands into the script command table through the front end's hooks (the
// same hooks the animation commands take). Called once at start-up.
void RegisterPostProcessCommands(const AnimScriptHooks& hooks);

// The own passes, in the order PostProcessModel runs them.
void LinkIkChains();          // foot bone and its two parents; then the IK locks
void BuildFinalBindPose();    // boneToPose of every final bone
void LinkBoneControllers();   // $controller bones
void LinkAttachments();       // attachment bones and bone-space transforms
void LinkMouths();            // mouth bones
void BuildHitboxes();         // given hitboxes resolved; automatic ones when none
void DumpBoneTable();         // -d
void ComputeSequenceBounds(); // per-sequence boxes over every frame's pose
void ComputeModelCenter();    // midpoint of the first sequence's box
