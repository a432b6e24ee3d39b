// CDmeMaterialOverlayFXClip: an effect clip that lays a material over the
// picture, full screen or in a rectangle, optionally moving. Its blit
// material "qmv_blt" exists only when a renderer is present.
#pragma once

#include "elements/scene/dmeclip.h"

class IMaterial;

class CDmeMaterialOverlayFXClip : public CDmeFXClip {
    DECLARE_ELEMENT(CDmeMaterialOverlayFXClip, CDmeFXClip)
public:
    void RegisterAttributes() override;
    IMaterial* GetBlitMaterial() const { return m_pBlitMaterial; }

private:
    CDmMemberVar<CUtlSymbolLarge> m_Material;
    CDmMemberVar<Color> m_Color;
    CDmMemberVar<int> m_Left;
    CDmMemberVar<int> m_Top;
    CDmMemberVar<int> m_Width;
    CDmMemberVar<int> m_Height;
    CDmMemberVar<bool> m_FullScreen;
    CDmMemberVar<bool> m_UseSubRect;
    CDmMemberVar<float> m_MovementAngle;
    CDmMemberVar<float> m_MovementSpeed;
    CDmMemberVar<int> m_SubRectLeft;
    CDmMemberVar<int> m_SubRectTop;
    CDmMemberVar<int> m_SubRectWidth;
    CDmMemberVar<int> m_SubRectHeight;
    IMaterial* m_pBlitMaterial = nullptr;
};
