// Reads an optimised-mesh (.vtx) file image back into plain lists. The file
// is treated as hostile: every count and offset is checked against the
// buffer before it is followed, and the walk has a work budget so that
// records pointing at each other cannot make it run for ever.
#pragma once

#include "compiler/output/records/optimisedmesh.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

struct VtxReadStrip {
    uint8_t flags = 0;
    int32_t indexOffset = 0, numIndices = 0, vertOffset = 0, numVerts = 0, numBones = 0;
    int32_t topologyOffset = 0, numTopologyIndices = 0;
    std::vector<OptimisedMesh::BoneStateChangeHeader_t> boneStateChanges;
};

struct VtxReadStripGroup {
    uint8_t flags = 0;
    std::vector<OptimisedMesh::Vertex_t> verts;
    std::vector<uint16_t> indices;
    std::vector<uint16_t> topology;
    std::vector<VtxReadStrip> strips;
};

struct VtxReadMesh {
    uint8_t flags = 0;
    std::vector<VtxReadStripGroup> stripGroups;
};

struct VtxReadLod {
    float switchPoint = 0.0f;
    std::vector<VtxReadMesh> meshes;
};

struct VtxReadModel {
    std::vector<VtxReadLod> lods;
};

struct VtxReadBodyPart {
    std::vector<VtxReadModel> models;
};

struct VtxReadReplacement {
    int16_t materialID = 0;
    std::string name;
};

struct VtxReadFile {
    OptimisedMesh::FileHeader_t header;
    std::vector<VtxReadBodyPart> bodyParts;
    std::vector<std::vector<VtxReadReplacement>> replacements;  // per LOD
};

// False (with the reason) when the image is not a well-formed version-7
// file: a record or array outside the buffer, a strip outside its group's
// arrays, an index past its group's vertices, a list whose length is not a
// whole number of primitives.
bool ReadOptimisedMeshFile(const void* data, size_t size, VtxReadFile* out, std::string* why);

// One drawn primitive of a mesh: corners as indices within the .mdl mesh
// (origMeshVertID), d = -1 for a triangle.
struct VtxPrimitive {
    int32_t a, b, c, d;
};

// The primitives of one mesh in one LOD, strip group after strip group, in
// drawn order and winding.
std::vector<VtxPrimitive> VtxMeshPrimitives(const VtxReadMesh& mesh);
