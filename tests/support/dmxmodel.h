// Builds DMX model files for the tests: the skeleton, bind pose, skinned
// mesh and face sets of a TQD source, written in one DMX encoding.
#pragma once

#include <string>
#include <vector>

// The DMX file ("binary" or "keyvalues2") of a TQD mesh source's nodes, the
// "time 0" skeleton and its triangles: one joint per node, one mesh whose
// corners are the distinct (position, normal, uv) triples, one face set per
// material. Runs the data model of the process (reset before and after).
// `makefileSources` name the root's "makefile" "sources" when given.
std::string MakeDmxModelFromTqd(const std::string& tqdText, const char* encoding,
                                const std::vector<std::string>& makefileSources = {});
