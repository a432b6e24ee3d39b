// CMDL: the model-preview object. It holds a model of the model data cache
// by handle and the display values a preview sets (colour, skin, body,
// sequence, LOD, playback rate, time, view target). There is no animation
// runtime here: the pose is each bone's stored local pose chained from the
// root, whatever the sequence and time; they are kept for the draw.
#pragma once

#include "bones/modelcache.h"
#include "foundation/color.h"
#include "foundation/mathlib.h"
#include "platform/materialsystem/rendercontext.h"

class CMDL {
public:
    // MDLHANDLE_INVALID drops the model.
    void SetMDL(MDLHandle_t handle);
    MDLHandle_t GetMDL() const { return m_handle; }
    // Null without a model, for the error model or without a studio header.
    const CStudioHdr* GetStudioHdr() const;

    // Bone-to-world matrices of the first boneCount bones: each bone's local
    // pose (position and rotation) under its parent, the root for a bone
    // without one (or whose parent does not come before it). Bones past the
    // model's get the root.
    void ComputeBoneMatrices(const matrix3x4_t& root, int boneCount, matrix3x4_t* out) const;
    // A studio model draw through the installed render context; nothing
    // without a context or a model.
    void DrawWithTransform(const RenderMatrix* boneToWorld, int boneCount) const;

    Color m_Color = Color(255, 255, 255, 255);
    int m_nSkin = 0;
    int m_nBody = 0;
    int m_nSequence = 0;
    int m_nLOD = 0;
    float m_flPlaybackRate = 30.0f;
    float m_flTime = 0.0f;
    Vector m_vecViewTarget = Vector(0, 0, 0);
    bool m_bWorldSpaceViewTarget = false;

private:
    MDLHandle_t m_handle = MDLHANDLE_INVALID;
};
