// CDmeMDL: a shape that shows a compiled model of the model data cache in an
// element scene. Its attributes are the display choices, copied into the
// preview object at every draw. Unless `worldSpace` is set, the model is
// shown (and measured) under the preview axis rotation: Y-up by default
// (model X to +Z, Y to +X, Z to +Y), Z-up (X to −Y, Y to +X) with `zUp`.
#pragma once

#include "bones/mdlpreview.h"
#include "elements/scene/shape.h"

class CDmeMDL : public CDmeShape {
    DECLARE_ELEMENT(CDmeMDL, CDmeShape)
public:
    void RegisterAttributes() override;
    void ReleaseAttributes() override;

    void Draw(const matrix3x4_t& shapeToWorld, CDmeDrawSettings* drawSettings = nullptr) override;
    void GetBoundingBox(Vector& minimum, Vector& maximum) const override;

    // Hands the model to the preview object and aims "viewTarget" at
    // (100, 0, top of the current sequence's box).
    void SetMDLHandle(MDLHandle_t handle);
    MDLHandle_t GetMDLHandle() const { return m_MDL.GetMDL(); }
    // Copies the display attributes into the preview object.
    void Update();
    // Bone-to-world matrices at the shape-to-world matrix, with the preview
    // rotation unless worldSpace.
    void ComputeBoneMatrices(const matrix3x4_t& shapeToWorld, int boneCount, matrix3x4_t* out) const;
    const CMDL& GetMDL() const { return m_MDL; }

    Vector GetViewTarget() const { return m_ViewTarget.Get(); }
    bool IsWorldSpaceViewTarget() const { return m_WorldSpaceViewTarget.Get(); }

    bool m_bWorldSpace = false;
    bool m_bZUp = false;

private:
    CDmMemberVar<Color> m_Color;
    CDmMemberVar<int> m_nSkin;
    CDmMemberVar<int> m_nBody;
    CDmMemberVar<int> m_nSequence;
    CDmMemberVar<int> m_nLOD;
    CDmMemberVar<float> m_flPlaybackRate;
    CDmMemberVar<float> m_flTime;
    CDmMemberVar<Vector> m_ViewTarget;
    CDmMemberVar<bool> m_WorldSpaceViewTarget;
    CMDL m_MDL;
};

// The preview axis rotation (zero translation).
void MdlPreviewAxisRotation(bool zUp, matrix3x4_t& out);
