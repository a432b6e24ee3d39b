// Mesh flexes of the model records: the flex keys' vertex animations on the
// vertices of every LOD, in fixed point.
#pragma once

#include "compiler/output/modelsections.h"

// The file's fixed-point scale of vertex-animation deltas: the largest delta
// component over every flex key / 32767; 0 when no key moves a vertex.
float VertAnimFixedPointScale();

// Writes the flexes of the model's meshes at the cursor (after its mesh
// records, the first at `firstMeshRecord`) and sets each mesh's flex count
// and offset. Nothing without a scale.
void WriteMeshFlexes(ModelBuffer& mdl, const ModelVertexLayout& layout, int32_t firstMeshRecord, float scale);
