// The vertex data the optimised-mesh writer takes from the .vvd just
// written: read back and checked like any other input file.
#pragma once

#include "compiler/output/vtxinput.h"

#include <cstddef>
#include <string>
#include <vector>

// Reads the vertices of a .vvd image (bone weights and positions, .vvd
// order) and its LOD count; false with the reason when the image is not a
// well-formed "IDSV" version 4 file.
bool ReadVvdVertices(const void* data, size_t size, std::vector<VtxVertex>* vertices, int32_t* numLODs,
                     int32_t* checksum, std::string* why);
