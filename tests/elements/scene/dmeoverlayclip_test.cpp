/*
 * Checks that the overlay clip type is listed in the effect clip table, then makes one and reads
 * its default attribute values and its null blit material.
 */
#include "elements/scene/dmeoverlayclip.h"

#include "datamodel/fxclipfactory.h"
#include "scenetestutil.h"

using OverlayClipTest = SceneElementTest;

TEST_F(OverlayClipTest, ListedAsAnEffectWithDefaultsAndNoBlitMaterialWithoutARenderer) {
    bool listed = false;
    const FXClipTypeTable_t& table = FXClipTypeTable();
    for (int i = 0; i < table.m_nCount; ++i)
        listed |= std::string(table.m_pTypeNames[i]) == "DmeMaterialOverlayFXClip" &&
                  std::string(table.m_pDescriptions[i]) == "Material Overlay Effect";
    EXPECT_TRUE(listed);

    CDmeMaterialOverlayFXClip* clip = CreateTypedElement<CDmeMaterialOverlayFXClip>("overlay");
    ASSERT_NE(clip, nullptr);
    EXPECT_EQ(clip->GetClipType(), DMECLIP_FX);
    // The fallback is transparent black, so 255 in red and alpha can come just from the
    // attribute's own default.
    const Color white = clip->GetValueColorOr("overlaycolor", Color(0, 0, 0, 0));
    EXPECT_EQ(white.r, 255);
    EXPECT_EQ(white.a, 255);
    EXPECT_EQ(clip->GetValueInt("width"), 0);
    EXPECT_FALSE(clip->GetValueBool("fullscreen"));
    EXPECT_NE(clip->FindAttribute("timeFrame"), nullptr);
    EXPECT_EQ(clip->GetBlitMaterial(), nullptr);
}
