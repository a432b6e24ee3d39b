/*
 * Registers a camera's attributes with their defaults and defines the console variable for the
 * camera stack's size.
 */
#include "elements/scene/dmecamera.h"

#include <bit>
#include <cstdio>

#include "datamodel/factory.h"
#include "foundation/convar.h"

IMPLEMENT_ELEMENT_FACTORY(DmeCamera, CDmeCamera)

static ConVar qmv_maxcamerastack("qmv_maxcamerastack", "10", 0, "Number of work cameras to store in camera stack.");

// Hands out the file-local variable by reference, so callers see later changes to its value.
ConVar& MaxCameraStackConVar() { return qmv_maxcamerastack; }

void CDmeCamera::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_FieldOfView.Init(this, "fieldOfView", 30.0f);
    m_ZNear.Init(this, "znear", 3.0f);
    // Given as a bit pattern, so the default is this exact float with no decimal rounding.
    m_ZFar.Init(this, "zfar", std::bit_cast<float>(0x46ddb3d7u));
    m_FocalDistance.Init(this, "focalDistance", 72.0f);
    m_ZeroParallaxDistance.Init(this, "zeroParallaxDistance", 75.0f);
    m_EyeSeparation.Init(this, "eyeSeparation", 0.75f);
    m_Aperture.Init(this, "aperture", 0.2f);
    // 208 ticks of 1/10000 s, or 20.8 ms.
    m_ShutterSpeed.Init(this, "shutterSpeed", DmeTime_t(208));
    m_ToneMapScale.Init(this, "toneMapScale", 1.0f);
    m_SSAOBias.Init(this, "SSAOBias", 0.0005f);
    m_SSAOStrength.Init(this, "SSAOStrength", 1.0f);
    m_SSAORadius.Init(this, "SSAORadius", 15.0f);
    m_BloomScale.Init(this, "bloomScale", 0.28f);
    m_DepthOfFieldQuality.Init(this, "depthOfFieldQuality", 0);
    m_MotionBlurQuality.Init(this, "motionBlurQuality", 0);
    m_BloomWidth.Init(this, "bloomWidth", 9.0f);
    m_Ortho.Init(this, "ortho", false);
    m_Axis.Init(this, "axis", 0);
    m_BehindFrustum.Init(this, "behindfrustum", false);
    m_Distance.Init(this, "distance", 32.0f);
    // Registers the pairs "scale0", "lookat0" to "scale5", "lookat5". The longest name takes 8
    // bytes with its terminator, well within the buffer.
    for (int i = 0; i < kLookAtCount; ++i) {
        char name[16];
        std::snprintf(name, sizeof(name), "scale%d", i);
        m_Scale[i].Init(this, name, 1.0f);
        std::snprintf(name, sizeof(name), "lookat%d", i);
        m_LookAt[i].Init(this, name, Vector(0, 0, 0));
    }
}
