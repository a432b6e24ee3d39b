// The vertex data the optimised-mesh writer takes from the .vvd just
// written: read back and checked like any other input file.
#pragma once

#include "compiler/output/records/vertexfile.h"
#include "compiler/output/vtxinput.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Length of the vertex array of a .vvd image. The array holds the vertices
// of every LOD (numLODVertexes[k] counts only those LOD k uses), so its
// length is the room between the vertex and the tangent array; -1 with the
// reason when that room, or the tangents after it, do not fit the image.
int64_t VvdVertexArrayCount(const vertexFileHeader_t& header, size_t size, std::string* why);

// Reads the vertices of a .vvd image (bone weights and positions, .vvd
// order, all LODs) and its LOD count; false with the reason when the image
// is not a well-formed "IDSV" version 4 file.
bool ReadVvdVertices(const void* data, size_t size, std::vector<VtxVertex>* vertices, int32_t* numLODs,
                     int32_t* checksum, std::string* why);
