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
