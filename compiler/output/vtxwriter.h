// Writes the optimised-mesh files of a model: ".sw.vtx" and ".dx80.vtx"
// when the game supports the older hardware level and -fastbuild is off,
// ".dx90.vtx" always, in that order, each beside the .mdl.
#pragma once

#include "compiler/output/optimize.h"
#include "compiler/output/vtxinput.h"

#include <string>

// outputStem is the .mdl path without its extension ("<game>/models/x").
// Checks the LODs' removed material names against the model's textures
// (fatal "Exiting due to errors" after listing the misses), then builds and
// writes each variant, prints its size table unless -quiet, checks that
// every bone of every vertex in LOD k carries the flag 0x400 << k (fatal
// "Mismarked Bone flag"), and with -d writes the glview dumps. The weights
// of input.vertices are tidied in place (TidyVertexBoneWeights): the model
// writer tidies them before writing the .vvd, so this changes nothing there.
void WriteVtxFiles(VtxModelInput& input, const char* outputStem);

// The variants WriteVtxFiles writes with the current options, in order.
std::vector<const VtxVariant*> VtxVariantsToWrite();

// Prints the size table of one variant.
void PrintOptimizedStats(const VtxSectionSizes& sizes);

// Writes "<glviewPath>.lod%d" text dumps of the written file (per triangle
// "3" and three lines of position and colour) for every body part, model
// and LOD.
void WriteGLViewFiles(const VtxModelInput& input, const std::vector<uint8_t>& file, const std::string& glviewPath);
