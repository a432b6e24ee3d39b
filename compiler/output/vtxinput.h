// What the optimised-mesh writer needs to know about the compiled model,
// gathered by the model writer from its .mdl buffer and the vertex data of
// the .vvd (in .vvd order). Kept apart from the .mdl section records so that
// the strip builder can be driven, tested and benchmarked on its own.
#pragma once

#include "foundation/mathlib.h"

#include <cstdint>
#include <string>
#include <vector>

// One .vvd vertex as the optimiser sees it: its bone weights (in .vvd order)
// and, for the debug dumps, its position.
struct VtxVertex {
    float weight[3] = {};
    uint8_t bone[3] = {};
    uint8_t numbones = 0;
    Vector position;
};

// One primitive of a LOD mesh: corner indices within its .mdl mesh (the
// vertex's index from the mesh's first .vvd vertex); d is -1 for a triangle.
struct VtxFace {
    int32_t a = 0, b = 0, c = 0, d = -1;
};

// One mesh of a .mdl model, with its faces in every LOD.
struct VtxMesh {
    int32_t material = 0;      // skin reference of the mesh (column of the skin table)
    int32_t materialType = 0;  // non-zero for an eyeball mesh
    int32_t vertexOffset = 0;  // first .vvd vertex of the mesh
    int32_t vertexCount = 0;
    // Per mesh vertex: non-zero when one of the mesh's flexes moves it. Empty
    // when the mesh has no flexes.
    std::vector<uint8_t> flexed;
    // Per LOD: the faces of the mesh. A LOD that drops the mesh's material
    // has removed set and no faces.
    struct Lod {
        bool removed = false;
        std::vector<VtxFace> faces;
    };
    std::vector<Lod> lods;  // one per LOD of the compile
};

struct VtxModel {
    std::vector<VtxMesh> meshes;
};

struct VtxBodyPart {
    std::vector<VtxModel> models;
};

// Per LOD of the compile (root LOD first).
struct VtxLod {
    float switchPoint = 0.0f;
    bool flexSwitch = true;                    // false: every face counts as unflexed
    std::vector<std::string> removedMaterials; // material names the LOD drops
    struct Replacement {
        int32_t materialID = 0;  // index in the model's material table
        std::string name;
    };
    std::vector<Replacement> replacements;
};

struct VtxModelInput {
    int32_t checksum = 0;  // the .mdl header's
    std::vector<VtxLod> lods;
    std::vector<VtxBodyPart> bodyParts;
    // Every .vvd vertex, in .vvd order, its weights as the .vvd holds them
    // (tidied by TidyVertexBoneWeights before the .vvd is written).
    std::vector<VtxVertex> vertices;
    // Texture names in .mdl order, their flags, and the skin table
    // (skinFamilies rows of skinReferences texture numbers).
    std::vector<std::string> textureNames;
    std::vector<int32_t> textureFlags;
    int32_t skinReferences = 0;
    std::vector<int16_t> skinTable;
    // Per model bone: its usage flags (0x400 << k when LOD k uses it).
    std::vector<uint32_t> boneFlags;
    bool quadPrimitives = false;  // model flag 0x80000: faces have four corners
    bool boneFree = false;        // compiled without bone weights
    // Copy index lists as they are instead of reordering them for the cache.
    bool forceListsA = false;
    bool forceListsB = false;
};
