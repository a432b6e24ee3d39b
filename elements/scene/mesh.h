// CDmeMesh: the polygon mesh shape. It owns its vertex data (base states,
// one of which is the bind pose, and delta states, each with a pair of
// weights) and its face sets. "currentState" is the base state it shows and
// measures.
#pragma once

#include <vector>

#include "elements/scene/faceset.h"
#include "elements/scene/shape.h"
#include "elements/scene/meshgeometry.h"
#include "elements/scene/vertexdata.h"
#include "foundation/color.h"
#include "platform/materialsystem/rendercontext.h"

class CDmeMesh : public CDmeShape {
    DECLARE_ELEMENT(CDmeMesh, CDmeShape)
public:
    void RegisterAttributes() override;
    void NotifyAttributeChanged(CDmAttribute* attribute) override;
    void Unserialized() override;
    void ReleaseAttributes() override;

    void Draw(const matrix3x4_t& shapeToWorld, CDmeDrawSettings* drawSettings = nullptr) override;
    void GetBoundingSphere(Vector& center, float& radius) const override;
    void GetBoundingBox(Vector& minimum, Vector& maximum) const override;

    CDmeVertexData* GetCurrentState() const { return m_CurrentState.GetElement(); }
    void SetCurrentState(CDmeVertexData* state) { m_CurrentState.Set(state); }
    CDmeVertexData* GetBindStateElement() const { return m_BindState.GetElement(); }
    void SetBindState(CDmeVertexData* state) { m_BindState.Set(state); }

    int GetBaseStateCount() const { return m_BaseStates.Count(); }
    CDmeVertexData* GetBaseState(int i) const { return i >= 0 && i < m_BaseStates.Count() ? m_BaseStates[i] : nullptr; }
    int AddBaseState(CDmeVertexData* state) { return m_BaseStates.AddToTail(state); }
    // The first base state with the name (case-insensitive).
    CDmeVertexData* FindBaseState(const char* name) const;
    // "bindState", else the base state named "bind".
    CDmeVertexData* GetBindBaseState() const;

    int GetDeltaStateCount() const { return m_DeltaStates.Count(); }
    CDmeVertexDeltaData* GetDeltaState(int i) const {
        return i >= 0 && i < m_DeltaStates.Count() ? m_DeltaStates[i] : nullptr;
    }
    int AddDeltaState(CDmeVertexDeltaData* delta) { return m_DeltaStates.AddToTail(delta); }
    // By name (case-insensitive); with canonicalise, a miss tries the
    // canonical name and then the parts compared without case.
    int FindDeltaStateIndex(const char* name, bool canonicalise = false) const;
    CDmeVertexDeltaData* FindOrCreateDeltaState(const char* name, bool canonicalise = false);
    // The weight pair of delta state i; (0, 0) for a pair a file left out.
    Vector2D GetDeltaStateWeight(int i, bool lagged = false) const;
    bool HasActiveDeltaStates() const;

    int GetFaceSetCount() const { return m_FaceSets.Count(); }
    CDmeFaceSet* GetFaceSet(int i) const { return i >= 0 && i < m_FaceSets.Count() ? m_FaceSets[i] : nullptr; }
    int AddFaceSet(CDmeFaceSet* faceSet) { return m_FaceSets.AddToTail(faceSet); }

    CDmMemberArray<Vector2D>& DeltaStateWeights(bool lagged = false) {
        return lagged ? m_DeltaStateWeightsLagged : m_DeltaStateWeights;
    }

    // Normalises every base state's normals, then merges nearly equal ones
    // (dot product above the cosine), keeping delta states consistent.
    void NormalizeAndMergeNormals(float cosine);
    void NormalizeBaseStateNormals();

    // Drawing. The weighted offsets of every active delta state, per value
    // of each field of the bind state; true when some delta gave wrinkle.
    bool ComputeDeltaSums(MeshDeltaSums& sums);
    // Per bind position value a colour word (alpha top, then red, green,
    // blue) by the largest "renderVerts" delta offset; empty when no delta
    // moves anything.
    std::vector<uint32_t> ComputeDeltaHighlightColors(const Color& color);

private:
    struct FaceSetMeshCacheEntry {
        IRenderStaticMesh* mesh = nullptr;
        unsigned contextSerial = 0;  // the context the mesh belongs to
        unsigned drawGeneration = 0;
        bool valid = false;
    };
    void DrawWireframeFaceSet(CDmeFaceSet* faceSet, const matrix3x4_t* matrices, int matrixCount, bool deltas,
                              CDmeDrawSettings* settings);
    void DrawDynamicFaceSet(CDmeFaceSet* faceSet, const matrix3x4_t* matrices, int matrixCount, bool deltas,
                            CDmeDrawSettings* settings);
    IRenderStaticMesh* BuildStaticFaceSetMesh(CDmeFaceSet* faceSet);
    void DrawNormals(const matrix3x4_t* matrices, int matrixCount, const MeshDeltaSums* sums);
    void ReleaseFaceSetMeshes();

    // Each weight array grows to the delta-state count; never shrinks.
    void GrowWeightArrays();
    const CUtlVector<Vector>* CurrentPositions() const;

    CDmMemberElement<CDmeVertexData> m_BindState;
    CDmMemberElement<CDmeVertexData> m_CurrentState;
    CDmMemberElementArray<CDmeVertexData> m_BaseStates;
    CDmMemberElementArray<CDmeVertexDeltaData> m_DeltaStates;
    CDmMemberElementArray<CDmeFaceSet> m_FaceSets;
    CDmMemberArray<Vector2D> m_DeltaStateWeights;
    CDmMemberArray<Vector2D> m_DeltaStateWeightsLagged;
    std::vector<FaceSetMeshCacheEntry> m_FaceSetMeshCache;
};

// A "bind" base state in the file, attached to nothing.
CDmeVertexData* CreateBindVertexData(DmFileId_t fileId);
