// Builds FBX files for the tests from loaded TQD sources, with the test FBX
// writer: the bones as limb nodes under the scene root, the mesh as one
// model beside them (skin clusters per bone, normals and UVs per corner, one
// material for all polygons), and animations as 30 fps stacks keyed at every
// frame. The files are Z up, X front, right-handed, in the sources' own
// units, so that the importer's two axis conversions cancel.
#pragma once

#include "compiler/state/sourcerecords.h"

#include "tests/support/fbx_scenes.h"

#include <cstdint>
#include <string>
#include <vector>

// An empty scene: Z up, X front (even parity), right-handed, one unit per
// unit, 30 fps.
fbxtest::Scene MakeZUpScene();

// The binary 7400 file of a mesh source: its nodes, the first frame of its
// first animation as the pose, and its triangles. `materials` names the
// mesh's materials by mesh ordinal.
std::vector<uint8_t> MakeFbxModelFromSource(const s_loadedsource_t& source, const std::vector<std::string>& materials,
                                            const std::string& meshName);
// The binary 7400 file of an animation source: its nodes and one stack
// "Take 001" keyed at every frame of its first animation.
std::vector<uint8_t> MakeFbxAnimationFromSource(const s_loadedsource_t& source);
