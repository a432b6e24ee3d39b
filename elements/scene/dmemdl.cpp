/*
 * Shows a compiled model as a scene shape by copying the display attributes into a preview object,
 * computing bone matrices and drawing with them. Setting a model handle also derives a view target
 * from the sequence bounds. Drawing and measuring both apply the preview axis rotation unless the
 * world-space flag is set.
 */
#include "elements/scene/dmemdl.h"

#include <cmath>
#include <cstring>
#include <vector>

#include "datamodel/factory.h"
#include "elements/scene/draw/drawstate.h"

IMPLEMENT_ELEMENT_FACTORY(DmeMDL, CDmeMDL)

void MdlPreviewAxisRotation(bool zUp, matrix3x4_t& out) {
    // With a quarter turn of -90 degrees, s is -1 and c is 0. In the Y-up case rx is applied
    // first: model Y goes to -Z, and ry then takes that to +X.
    const float angle = -3.14159265f / 2.0f;
    const float s = std::sin(angle), c = std::cos(angle);
    matrix3x4_t rx = {{{1, 0, 0, 0}, {0, c, -s, 0}, {0, s, c, 0}}};
    matrix3x4_t ry = {{{c, 0, s, 0}, {0, 1, 0, 0}, {-s, 0, c, 0}}};
    matrix3x4_t rz = {{{c, -s, 0, 0}, {s, c, 0, 0}, {0, 0, 1, 0}}};
    if (zUp)
        out = rz;
    else
        Mat34_Concat(ry, rx, out);
}

void CDmeMDL::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Color.Init(this, "color", Color(255, 255, 255, 255));
    m_nSkin.Init(this, "skin", 0);
    m_nBody.Init(this, "body", 0);
    m_nSequence.Init(this, "sequence", 0);
    m_nLOD.Init(this, "lod", 0);
    m_flPlaybackRate.Init(this, "playbackrate", 30.0f);
    m_flTime.Init(this, "time", 0.0f);
    m_ViewTarget.Init(this, "viewTarget", Vector(0, 0, 0));
    m_WorldSpaceViewTarget.Init(this, "worldSpaceViewTarget", false);
    // These two flags are plain members, not attributes, so they are not stored with the element
    // and start as false here.
    m_bWorldSpace = false;
    m_bZUp = false;
}

void CDmeMDL::ReleaseAttributes() {
    m_MDL.SetMDL(MDLHANDLE_INVALID);
    BaseClass::ReleaseAttributes();
}

void CDmeMDL::SetMDLHandle(MDLHandle_t handle) {
    m_MDL.SetMDL(handle);
    Vector minimum, maximum;
    // The bounds use the sequence attribute as it is at this moment. Changing the sequence later
    // does not move the view target.
    GetMdlSequenceBounds(minimum, maximum, handle, m_nSequence.Get());
    m_ViewTarget.Set(Vector(100.0f, 0.0f, maximum.z));
    m_WorldSpaceViewTarget.Set(false);
}

void CDmeMDL::Update() {
    m_MDL.m_Color = m_Color.Get();
    m_MDL.m_nSkin = m_nSkin.Get();
    m_MDL.m_nBody = m_nBody.Get();
    m_MDL.m_nSequence = m_nSequence.Get();
    m_MDL.m_nLOD = m_nLOD.Get();
    m_MDL.m_flPlaybackRate = m_flPlaybackRate.Get();
    m_MDL.m_flTime = m_flTime.Get();
    m_MDL.m_vecViewTarget = m_ViewTarget.Get();
    m_MDL.m_bWorldSpaceViewTarget = m_WorldSpaceViewTarget.Get();
}

void CDmeMDL::GetBoundingBox(Vector& minimum, Vector& maximum) const {
    GetMdlSequenceBounds(minimum, maximum, m_MDL.GetMDL(), m_nSequence.Get());
    if (m_bWorldSpace) return;
    matrix3x4_t r;
    MdlPreviewAxisRotation(m_bZUp, r);
    const Vector center = (minimum + maximum) * 0.5f;
    const Vector extent = maximum - center;
    const Vector newCenter = Mat34_VectorRotate(r, center);
    Vector newExtent;
    // The absolute matrix entries give the half size of the box that encloses the rotated one. In
    // the Y-up case a half size of (1, 2, 3) becomes (2, 3, 1).
    for (int row = 0; row < 3; ++row)
        newExtent[row] = std::fabs(r[row][0]) * extent.x + std::fabs(r[row][1]) * extent.y +
                         std::fabs(r[row][2]) * extent.z;
    minimum = newCenter - newExtent;
    maximum = newCenter + newExtent;
}

void CDmeMDL::ComputeBoneMatrices(const matrix3x4_t& shapeToWorld, int boneCount, matrix3x4_t* out) const {
    matrix3x4_t root = shapeToWorld;
    if (!m_bWorldSpace) {
        matrix3x4_t r;
        MdlPreviewAxisRotation(m_bZUp, r);
        // The rotation stands on the left, so it turns the shape's translation as well as its
        // axes.
        Mat34_Concat(r, shapeToWorld, root);
    }
    m_MDL.ComputeBoneMatrices(root, boneCount, out);
}

void CDmeMDL::Draw(const matrix3x4_t& shapeToWorld, CDmeDrawSettings*) {
    // The copy must come before the bones are computed, since they are taken from the preview
    // object.
    Update();
    const CStudioHdr* hdr = m_MDL.GetStudioHdr();
    RenderContextRef context;
    if (!hdr || !context) return;
    const int boneCount = hdr->numbones();
    if (!m_bWorldSpace) context->SetPreviewState(false);
    RenderMatrixLock lock;
    // Without bones or without a buffer nothing is drawn, but control still reaches the unlock and
    // the restoring of the preview state below.
    if (RenderMatrix* buffer = boneCount > 0 ? lock.Lock(context.Get(), boneCount) : nullptr) {
        std::vector<matrix3x4_t> bones(static_cast<size_t>(boneCount));
        ComputeBoneMatrices(shapeToWorld, boneCount, bones.data());
        for (int i = 0; i < boneCount; ++i) buffer[i] = ToRenderMatrix(bones[size_t(i)]);
        m_MDL.DrawWithTransform(buffer, boneCount);
    }
    lock.Unlock();
    if (!m_bWorldSpace) context->SetPreviewState(true);
}
