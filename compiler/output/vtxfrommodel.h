// The optimised-mesh writer's side of the model writer: gathers what it
// needs from the finished .mdl buffer, the .vvd just written and the LOD
// meshes of the compile state, then writes the .vtx files.
#pragma once

#include "compiler/state/compilestate.h"

#include <vector>

struct studiohdr_t;
struct VtxModelInput;

// Fills input from the model header (which must be the start of the model
// writer's buffer), the compile state's body parts (one per header body
// part), models and LOD commands, and the .vvd beside mdlPath. Fatal when
// the files disagree with the compile state.
void BuildVtxInputFromModel(const studiohdr_t* header, const std::vector<s_bodypart_t>& bodyParts,
                            const char* mdlPath, VtxModelInput* input);

// The model writer's seam: BuildVtxInputFromModel, then WriteVtxFiles.
void WriteVtxFilesForModel(const studiohdr_t* header, const std::vector<s_bodypart_t>& bodyParts,
                           const char* mdlPath);

// Plugs the .vtx writer, the big-endian copies and the performance report
// into the model writer's seams. Idempotent.
void VtxWriter_Register();
