// Compares two loaded sources of one model that different readers made:
// node names and parents exactly (a trailing "defaultRoot" of either is
// left out), bind poses, the multiset of vertices and the triangles as
// tuples of vertices within a tolerance. Vertex order, index order and
// face winding start may differ between readers.
#pragma once

#include "compiler/state/sourcerecords.h"

#include <string>

// "" when the sources agree, else the first difference found.
std::string CompareModelDigests(const s_loadedsource_t& a, const s_loadedsource_t& b, float tolerance = 1e-5f);

// Compares two compiled models (.mdl and .vvd images) that differ only in
// the reader of their body: bone names and parents exactly, bone poses and
// vertices (as multisets of position, normal, texture coordinate and bone
// weights) within `tolerance`, the meshes' vertex counts exactly and the
// boxes within `boxTolerance`. "" when they agree.
std::string CompareCompiledModels(const std::string& mdlA, const std::string& vvdA, const std::string& mdlB,
                                  const std::string& vvdB, float tolerance = 1e-5f, float boxTolerance = 1e-4f);
