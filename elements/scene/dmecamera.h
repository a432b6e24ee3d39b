// CDmeCamera: a dag with the lens, depth-of-field, tone-mapping and
// ambient-occlusion settings a film clip's camera carries.
#pragma once

#include "elements/scene/dag.h"
#include "elements/scene/elementholders.h"
#include "foundation/mathlib.h"

// A forward declaration is enough, as the header only returns a reference.
class ConVar;

// Being a dag, a camera can stand wherever a CDmeDag is accepted.
class CDmeCamera : public CDmeDag {
    DECLARE_ELEMENT(CDmeCamera, CDmeDag)
public:
    void RegisterAttributes() override;

    float GetFieldOfView() const { return m_FieldOfView.Get(); }

    // Sizes both arrays below and bounds the registration loop, so changing it also changes which
    // "scale" and "lookat" attributes exist.
    static constexpr int kLookAtCount = 6;

private:
    // These members get their attribute names and defaults in RegisterAttributes; of them, only
    // the field of view has a getter here.
    CDmMemberVar<float> m_FieldOfView;
    CDmMemberVar<float> m_ZNear;
    CDmMemberVar<float> m_ZFar;
    CDmMemberVar<float> m_FocalDistance;
    CDmMemberVar<float> m_ZeroParallaxDistance;
    CDmMemberVar<float> m_EyeSeparation;
    CDmMemberVar<float> m_Aperture;
    CDmMemberVar<DmeTime_t> m_ShutterSpeed;
    CDmMemberVar<float> m_ToneMapScale;
    CDmMemberVar<float> m_SSAOBias;
    CDmMemberVar<float> m_SSAOStrength;
    CDmMemberVar<float> m_SSAORadius;
    CDmMemberVar<float> m_BloomScale;
    CDmMemberVar<int> m_DepthOfFieldQuality;
    CDmMemberVar<int> m_MotionBlurQuality;
    CDmMemberVar<float> m_BloomWidth;
    CDmMemberVar<bool> m_Ortho;
    CDmMemberVar<int> m_Axis;
    CDmMemberVar<bool> m_BehindFrustum;
    CDmMemberVar<float> m_Distance;
    // Entry i is the attribute "scale" followed by i, and pairs with the "lookat" entry of the
    // same number.
    CDmMemberVar<float> m_Scale[kLookAtCount];
    CDmMemberVar<Vector> m_LookAt[kLookAtCount];
};

// "qmv_maxcamerastack": the number of work cameras a camera stack keeps.
ConVar& MaxCameraStackConVar();
