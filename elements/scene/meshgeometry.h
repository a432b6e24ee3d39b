// Geometry of meshes and vertex data: polygon triangulation, normal clean-up
// before a compile (normalise, merge nearly equal normals, keep delta
// states consistent), wrinkle data of a delta state and skinned vertex
// evaluation for the drawing.
//
// Input comes from files: every index into a value array is checked, and an
// entry that points nowhere is skipped (a position that cannot be resolved
// counts as the origin).
#pragma once

#include <vector>

#include "elements/scene/vertexdata.h"
#include "foundation/mathlib.h"

class CDmeFaceSet;

// Appends the triangles of the polygon of the face set's "faces" that starts
// at firstIndex and runs to the next -1 or the end: n − 2 triangles as
// "faces" values, a fan from the corner whose summed distance to the
// non-adjacent corners is smallest (ties keep the earlier corner; a quad
// only tries corners 0 and 1). Returns the polygon's corner count n.
int TriangulateFacePolygon(const CDmeVertexDataBase* vertexData, const CDmeFaceSet* faceSet, int firstIndex,
                           std::vector<int>& outIndices);

// For each old normal value of a bind state, the new normal values it became,
// in the order of the vertices that first use them. A normal shared by
// several positions can be split into several values.
using NormalRemap = std::vector<std::vector<int>>;

// Merges the normals of each position's vertices whose dot product is above
// the cosine. False, and nothing touched, when the merge would not reduce
// the number of normal values.
bool MergeNormalsByPosition(CDmeVertexDataBase* state, NormalRemap& remap, float cosine);
// Merges normal values across the whole state (used without delta states).
bool MergeNormalValues(CDmeVertexDataBase* state, float cosine);
// The straightforward form of the merge: each value against every kept one.
// MergeNormalValues gives the same result through a grid of cells; both are
// public so tests and the bench can compare them.
bool MergeNormalValuesByScan(CDmeVertexDataBase* state, float cosine);
// Moves a delta's normal offsets onto the bind state's new normal values;
// an offset of a split normal goes to every copy. Entries whose index lies
// outside the remap, and later entries landing on a value already given an
// offset, are dropped.
void RemapDeltaNormals(CDmeVertexDeltaData* delta, const NormalRemap& remap);

// The element-wise weighted sum of the joint matrices for 2 or more
// influences, matrices[indices[0]] for one (weight ignored). Influences
// whose joint index is outside the matrices add nothing; a single bad one
// gives the identity.
void SkinBlendMatrix(int jointCount, const float* weights, const int* jointIndices, const matrix3x4_t* matrices,
                     int matrixCount, matrix3x4_t& out);

// Weighted delta offsets summed per value of each field they refer to.
struct MeshDeltaSums {
    std::vector<Vector> position;    // per position value
    std::vector<Vector> normal;      // per normal value
    std::vector<Vector2D> texcoord;  // per texture-coordinate value
    std::vector<Vector4D> color;     // per colour value, in channel bytes
    std::vector<float> wrinkle;      // per texture-coordinate value
    bool hasWrinkle = false;
};

// Skinned evaluation of one vertex data's vertices.
class SkinnedVertexSource {
public:
    explicit SkinnedVertexSource(const CDmeVertexDataBase* vertexData);

    // matrices: the joint matrices when the data is skinned (matrixCount of
    // them), else matrices[0] is the one matrix; null draws unskinned.
    void ComputeVertex(int vertex, const matrix3x4_t* matrices, int matrixCount, const MeshDeltaSums* sums,
                       Vector& position, Vector& normal, Vector4D& tangent) const;
    Vector ComputePosition(int positionValue, const matrix3x4_t* matrices, int matrixCount,
                           const Vector* offset) const;
    bool IsSkinned() const { return m_skinned; }

private:
    void BlendMatrix(int positionValue, const matrix3x4_t* matrices, int matrixCount, matrix3x4_t& out) const;

    const CDmeVertexDataBase* m_data;
    const CUtlVector<Vector>* m_positions = nullptr;
    const CUtlVector<int>* m_positionIndices = nullptr;
    const CUtlVector<Vector>* m_normals = nullptr;
    const CUtlVector<int>* m_normalIndices = nullptr;
    const CUtlVector<Vector4D>* m_tangents = nullptr;
    const CUtlVector<int>* m_tangentIndices = nullptr;
    bool m_hasNormals = false;
    bool m_hasTangents = false;
    int m_jointCount = 0;
    bool m_skinned = false;
};

// The typed value array of a field; null when the field is missing or of
// another type.
template <class T>
const CUtlVector<T>* FieldValuesOf(const CDmeVertexDataBase* data, int field) {
    if (!data || field < 0) return nullptr;
    const CDmAttribute* values = data->GetFieldValueAttribute(field);
    if (!values || values->GetType() != ArrayTypeOf<T>()) return nullptr;
    return &values->GetValue<CUtlVector<T>>();
}

// The value index of vertex v in a field, -1 when the field or entry is
// missing or points outside valueCount.
int FieldValueIndex(const CUtlVector<int>* indices, int vertex, int valueCount);
