// Records of one loaded mesh or animation source (`s_loadedsource_t`) and
// the pieces it is made of. Filled by the source readers, read by the
// post-processing passes and the writers.
#pragma once

#include "compiler/state/compilelimits.h"
#include "foundation/mathlib.h"

#include <cstdint>
#include <deque>
#include <vector>

// One node of a source skeleton.
struct s_node_t {
    char name[MAX_NAME] = {};
    int32_t parent = -1;  // -1 for a root
};

// One node's pose in one animation frame (24 bytes: position, Euler radians).
struct s_bone_t {
    Vector pos;
    RadianEuler rot;  // roll, pitch, yaw in radians
};

// One vertex delta of a vertex-animation frame (40 bytes).
struct s_vertanim_t {
    int32_t vertex = 0;
    float speed = 0.0f;
    float side = 0.0f;
    Vector pos;     // position delta
    Vector normal;  // normal delta
    float wrinkle = 0.0f;
};
static_assert(sizeof(s_vertanim_t) == 40);

// One animation as read from a source: node poses per frame and, for a
// vertex animation, per-frame vertex deltas.
struct s_sourceanim_t {
    char name[MAX_NAME] = {};
    int firstFrame = 0;
    int lastFrame = 0;
    int frameCount = 0;
    bool isVertexAnimation = false;
    bool disabled = false;  // skipped by FindEnabledSourceAnimation
    // frames[frame - firstFrame][node]; a frame has one entry per node. Both
    // lists may be shorter than frameCount when a source gives only one kind.
    std::vector<std::vector<s_bone_t>> frames;
    // vertexAnimations[frame]: the deltas of that frame (its count is the size).
    std::vector<std::vector<s_vertanim_t>> vertexAnimations;
};

// Bone influences of one vertex, sorted by weight, largest first.
struct s_boneweight_t {
    int32_t numbones = 0;
    int32_t bone[MAXSTUDIOBONEWEIGHTS] = {};
    float weight[MAXSTUDIOBONEWEIGHTS] = {};
};

// One vertex of a source mesh.
struct s_vertexinfo_t {
    int32_t material = 0;  // material ordinal of its mesh
    Vector position;
    Vector normal;
    float tangentS[4] = {};  // filled by the per-mesh tangent pass
    // Texture-coordinate sets: the first here (u, v), the others in the
    // source's extraTexCoords, which the outputs never read; kept out of
    // the record, which every pass copies and walks, to keep it small.
    int32_t numTexCoords = 1;
    float texCoord[2] = {};
    s_boneweight_t boneweight;
};

// One face: four vertex indices relative to its mesh's first vertex; the
// fourth is -1 for a triangle.
struct s_face_t {
    int32_t a = 0, b = 0, c = 0, d = -1;
};

// The vertex and face range of one material ordinal.
struct s_mesh_t {
    int32_t vertexCount = 0;
    int32_t firstVertex = 0;
    int32_t faceCount = 0;
    int32_t firstFace = 0;
};

// A face as collected by a reader before its corners are unified into
// vertices; -1 where a corner or channel is not filled.
struct SourceFace {
    int32_t material = -1;
    int32_t position[4] = {-1, -1, -1, -1};
    int32_t normal[4] = {-1, -1, -1, -1};
    int32_t texCoord[4][MAXSTUDIOTEXCOORDS] = {{-1, -1, -1, -1, -1, -1, -1, -1},
                                               {-1, -1, -1, -1, -1, -1, -1, -1},
                                               {-1, -1, -1, -1, -1, -1, -1, -1},
                                               {-1, -1, -1, -1, -1, -1, -1, -1}};
};

// Bone influences of one collected position.
struct SourceBoneWeight {
    int32_t count = 0;
    int32_t bone[MAXSTUDIOBONEWEIGHTS] = {};
    float weight[MAXSTUDIOBONEWEIGHTS] = {};
};

// An attachment of a source or of the model.
struct s_attachment_t {
    char name[MAX_NAME] = {};
    char boneName[MAX_NAME] = {};
    int32_t bone = -1;  // final bone, once resolved
    uint32_t flags = 0;
    uint32_t type = 0;
    matrix3x4_t local;  // attachment to bone transform
    bool rigid = false;     // "rigid": ride on the nearest ancestor that moves with the mesh
    bool absolute = false;  // "absolute": the position is in model space, not the bone's
};

// A flex controller named by a source (before it becomes a model one).
struct s_sourceflexcontroller_t {
    char name[MAX_NAME] = {};
    bool isStereo = false;
    bool isEyelid = false;
    float minValue = 0.0f;
    float maxValue = 1.0f;
};

// One loaded source. A fresh record is all zeros / empty; per-node arrays are
// sized by ResizeSourceNodes so that a small source stays small.
struct s_loadedsource_t {
    char filename[MAX_PATHNAME] = {};
    int version = 0;
    bool flipTriangles = false;  // the loading command asked for reversed faces
    bool isActiveModel = false;  // loaded as a $model / $body mesh

    int nodeCount = 0;
    std::vector<s_node_t> nodes;          // nodeCount entries, at most 1024
    std::vector<int32_t> nodeOwnFlags;    // per node: usage caused by the node
    std::vector<int32_t> nodeTreeFlags;   // per node: own flags | descendants'
    std::vector<int32_t> nodeToBone;      // per node: final bone, -1 when none
    std::vector<int32_t> boneToNode;      // per final bone (256): node, -1 when none
    std::vector<matrix3x4_t> boneToWorld; // per node: bind-pose bone-to-world

    std::vector<s_node_t> localBones;     // at most 1024

    int materialMap[MAXSOURCEMATERIALS] = {};  // local material -> global material
    int materialCount = 0;

    int meshCount = 0;
    int meshIndex[MAXSOURCEMESHES] = {};   // ordinals of the meshes with faces, ascending
    s_mesh_t mesh[MAXSOURCEMESHES];        // indexed by material ordinal

    std::vector<s_vertexinfo_t> vertices;  // the vertex count is the size
    std::vector<s_face_t> faces;           // the face count is the size
    // Sets 1 .. MAXSTUDIOTEXCOORDS - 1 of every vertex, that many a vertex
    // in vertex order (unfilled sets zero); empty when no vertex has more
    // than one set.
    std::vector<Vector2D> extraTexCoords;
    static constexpr size_t kExtraTexCoordSets = MAXSTUDIOTEXCOORDS - 1;

    // Stable storage: FindOrAddSourceAnimation hands out pointers.
    std::deque<s_sourceanim_t> animations;

    std::vector<s_attachment_t> attachments;
    std::vector<s_sourceflexcontroller_t> flexControllers;

    char sceneFile[MAX_PATHNAME] = {};     // from a "// SCENE=" comment
};

// Sets the node count and sizes every per-node array (new entries: parent -1,
// flags 0, maps -1, identity matrices). Fatal beyond 1024 nodes.
void ResizeSourceNodes(s_loadedsource_t* source, int nodeCount);
