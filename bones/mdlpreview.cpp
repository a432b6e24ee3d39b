/*
 * Poses and draws one model, looked up by handle in the shared data cache at each call, so no
 * header pointer is kept between calls.
 */
#include "bones/mdlpreview.h"

#include <cstdint>

void CMDL::SetMDL(MDLHandle_t handle) { m_handle = handle; }

const CStudioHdr* CMDL::GetStudioHdr() const { return ModelDataCache().GetStudioHdrView(m_handle); }

void CMDL::ComputeBoneMatrices(const matrix3x4_t& root, int boneCount, matrix3x4_t* out) const {
    if (!out || boneCount <= 0) return;
    const CStudioHdr* hdr = GetStudioHdr();
    const int modelBones = hdr ? hdr->numbones() : 0;
    for (int i = 0; i < boneCount; ++i) {
        const mstudiobone_t* bone = i < modelBones ? hdr->pBone(i) : nullptr;
        if (!bone) {
            out[i] = root;
            continue;
        }
        matrix3x4_t local;
        Quat_ToMat34WithOrigin(bone->quat, bone->pos, local);
        // Bones are filled in index order, so only an earlier parent has a finished matrix; bone 3
        // with parent 5 hangs from the root.
        const matrix3x4_t& parent = bone->parent >= 0 && bone->parent < i ? out[bone->parent] : root;
        Mat34_Concat(parent, local, out[i]);
    }
}

void CMDL::DrawWithTransform(const RenderMatrix* boneToWorld, int boneCount) const {
    IMatRenderContext* context = GetInstalledRenderContext();
    if (!context || !GetStudioHdr()) return;
    // Packed as alpha, red, green, blue from the top byte: opaque (255, 128, 0) gives 0xFFFF8000.
    const uint32_t color = uint32_t(m_Color.a) << 24 | uint32_t(m_Color.r) << 16 | uint32_t(m_Color.g) << 8 |
                           uint32_t(m_Color.b);
    context->DrawStudioModel(m_handle, boneToWorld, boneCount, m_nSkin, m_nBody, m_nLOD, color);
}
