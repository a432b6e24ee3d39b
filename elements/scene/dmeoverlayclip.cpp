/*
 * Binds the placement, colour and movement attributes of the material overlay clip and, when a
 * renderer is there, creates the material used for its blit. The attributes are set up first, so
 * the clip is complete as data even without a renderer.
 */
#include "elements/scene/dmeoverlayclip.h"

#include "datamodel/fxclipfactory.h"
#include "elements/scene/dmematerial.h"
#include "foundation/keyvalues.h"
#include "platform/materialsystem/materialsystem.h"

IMPLEMENT_FXCLIP_ELEMENT_FACTORY(DmeMaterialOverlayFXClip, CDmeMaterialOverlayFXClip, "Material Overlay Effect")

void CDmeMaterialOverlayFXClip::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Material.Init(this, "material", "");
    m_Color.Init(this, "overlaycolor", Color(255, 255, 255, 255));
    m_Left.Init(this, "left", 0);
    m_Top.Init(this, "top", 0);
    m_Width.Init(this, "width", 0);
    m_Height.Init(this, "height", 0);
    m_FullScreen.Init(this, "fullscreen", false);
    m_UseSubRect.Init(this, "useSubRect", false);
    m_MovementAngle.Init(this, "movementAngle", 0.0f);
    m_MovementSpeed.Init(this, "movementSpeed", 0.0f);
    m_SubRectLeft.Init(this, "subRectLeft", 0);
    m_SubRectTop.Init(this, "subRectTop", 0);
    m_SubRectWidth.Init(this, "subRectWidth", 0);
    m_SubRectHeight.Init(this, "subRectHeight", 0);

    // Cleared before the early return below, so the getter gives null when there is no material
    // system or render context.
    m_pBlitMaterial = nullptr;
    IMaterialSystem* materials = FindLoadedMaterialSystem();
    if (!materials || !materials->GetRenderContext()) return;
    KeyValues* parameters = new KeyValues("UnlitGeneric");
    parameters->SetString("$basetexture", "Effects/FilmScan256");
    // Passing true makes FindKey create a missing key, so these calls build the nested proxy
    // block.
    KeyValues* proxies = parameters->FindKey("Proxies", true);
    proxies->FindKey("$INPUT", true);
    proxies->FindKey("accumbuff4sample", true);
    m_pBlitMaterial = materials->CreateMaterial("qmv_blt", parameters);
    parameters->deleteThis();
}
