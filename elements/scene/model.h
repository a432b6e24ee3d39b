// CDmeModel: the root of a skinned model. Besides being a dag it lists the
// model's joints in skinning order, keeps named sets of joint transforms
// (base states; the one named "bind" is the bind pose) and records its axis
// system.
#pragma once

#include "elements/scene/axissystem.h"
#include "elements/scene/dag.h"
#include "elements/scene/transformlist.h"

class CDmeModel : public CDmeDag {
    DECLARE_ELEMENT(CDmeModel, CDmeDag)
public:
    void RegisterAttributes() override;
    void ReleaseAttributes() override;

    int GetJointCount() const { return m_JointList.Count(); }
    // Null for an entry that is not a dag.
    CDmeDag* GetJoint(int i) const { return i >= 0 && i < m_JointList.Count() ? m_JointList[i] : nullptr; }
    int AddJoint(CDmeDag* joint) { return m_JointList.AddToTail(joint); }
    // The index of the first "jointList" entry that is the dag; -1 when none.
    int FindJointIndex(const CDmeDag* dag) const;

    int GetBaseStateCount() const { return m_BaseStates.Count(); }
    CDmeTransformList* GetBaseState(int i) const {
        return i >= 0 && i < m_BaseStates.Count() ? m_BaseStates[i] : nullptr;
    }
    int AddBaseState(CDmeTransformList* list) { return m_BaseStates.AddToTail(list); }
    // The first base state with the name (case-insensitive); null when none.
    CDmeTransformList* FindBaseState(const char* name) const;
    CDmeTransformList* FindBindBaseState() const { return FindBaseState("bind"); }
    // Copies the joints' current transforms into the named base state,
    // creating it and sizing it to the joint count first.
    void CaptureJointsToBaseState(const char* baseStateName = "bind");

    CDmeAxisSystem* GetAxisSystem() const { return m_AxisSystem.GetElement(); }
    const char* GetUpAxis() const { return m_UpAxis.GetString(); }
    // Rotates the model into other axes (see docs/formats.md, "Scene
    // elements"): false, nothing changed, for invalid axes or none stored.
    bool ConvertToAxisSystem(int upAxis, int forwardParity, int coordSys);

    // Skinned drawing, defined with the element drawing: the skinning
    // matrices of the innermost model being drawn, or null when the render
    // context holds them or the mesh is not skinned.
    // matrixCount, when given, receives the number of matrices given.
    static const matrix3x4_t* PrepareSkinningMatrices(const matrix3x4_t& world, bool skinned, bool forceSoftware,
                                                      int* matrixCount = nullptr);
    void DrawHierarchy(CDmeDrawSettings* drawSettings = nullptr) override;
    // 0 without joints, 1 software skinning, 2 hardware (the matrices are
    // also loaded as the render context's bone matrices); the matrices are
    // in SkinningMatrices() either way.
    int ComputeSkinningMatrices(const matrix3x4_t& world, bool forceSoftware);

private:
    void ComputeJointSkinningMatrix(CDmeDag* dag, const CDmeTransformList* bind, const matrix3x4_t& parentWorld,
                                    const matrix3x4_t& parentBindWorld, bool hardware);

    CDmMemberElementArray<CDmeDag> m_JointList;
    CDmMemberElementArray<CDmeTransformList> m_BaseStates;
    CDmMemberVar<CUtlSymbolLarge> m_UpAxis;
    CDmMemberElement<CDmeAxisSystem> m_AxisSystem;
};
