// Mesh finishing shared by the source readers: the scratch lists a reader
// fills (positions, normals, texture coordinates, weights, faces), the
// unification of face corners into vertices, and the sort of vertices and
// faces into per-material meshes of a source record.
#pragma once

#include "compiler/state/compilestate.h"

#include <cstdint>
#include <vector>

constexpr int MAX_UNIFIED_VERTICES = 524288;

// One vertex made of a position, a normal and a texture coordinate of each
// set; the readers refer to it by its index.
struct UnifiedVertex {
    int32_t refCount = 0;
    int32_t lastReference = -1;  // sort key within a mesh
    int32_t position = -1;
    int32_t material = -1;
    int32_t normal = -1;
    int32_t texCoord[MAXSTUDIOTEXCOORDS] = {-1, -1, -1, -1, -1, -1, -1, -1};
    int32_t nextInChain = -1;
};

// The scratch lists of the source being read; one set, reused per source.
struct SourceMeshScratch {
    std::vector<Vector> positions;
    std::vector<Vector> normals;
    std::vector<Vector2D> texCoords[MAXSTUDIOTEXCOORDS];
    int texCoordCount[MAXSTUDIOTEXCOORDS] = {};  // per-source count of each set; 0 = unused
    std::vector<SourceBoneWeight> weights;       // by position index
    std::vector<SourceFace> faces;
    std::vector<s_face_t> tempFaces;             // unified corners; d = -1 for a triangle
    std::vector<UnifiedVertex> unified;

    void Clear();
    // Clear, and hands the lists' memory back: for a reader whose source is
    // finished, so that it is not held through the rest of the compile.
    void Release();
};

SourceMeshScratch& g_sourceMesh();

// A face with every index -1.
void InitSourceFace(SourceFace* face);
// Inserts `count` zeroed weight records before `index`.
void InsertSourceBoneWeights(std::vector<SourceBoneWeight>& list, int index, int count);
// Inserts `count` default faces (every index -1) before `index`.
void InsertSourceFaces(std::vector<SourceFace>& list, int index, int count);

// Unifies the corners of the scratch faces into vertices: corners that share
// position, material, normal and every texture-coordinate index become one
// vertex. Fills the unified list and the temporary faces.
void UnifyFaceVertices();

// Builds the source's vertices, faces and meshes from the unified vertices
// and temporary faces (sorted by material, then last reference), maps the
// source's vertex-animation frames to the new vertex order and computes the
// per-vertex tangents.
void FinishSourceMesh(s_loadedsource_t* source);
