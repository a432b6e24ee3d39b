/*
 * Covers two small scene elements: a list that hands out append positions, null entries included,
 * and a material that keeps its cached pointer through ResolveElement until its name attribute is
 * modified.
 */
#include "elements/scene/dmeanimationlist.h"

#include "elements/scene/dmeclip.h"
#include "elements/scene/dmematerial.h"
#include "scenetestutil.h"

using AnimationListTest = SceneElementTest;

TEST_F(AnimationListTest, AddAnimationGivesIndexesInOrder) {
    CDmeAnimationList* list = CreateTypedElement<CDmeAnimationList>("list");
    CDmeChannelsClip* clip = CreateTypedElement<CDmeChannelsClip>("clip");
    EXPECT_EQ(list->AddAnimation(clip), 0);
    EXPECT_EQ(list->AddAnimation(nullptr), 1);
    EXPECT_EQ(list->GetAnimation(0), clip);
    EXPECT_EQ(list->GetAnimation(1), nullptr);
}

TEST_F(AnimationListTest, MaterialDropsItsCacheOnlyWhenTheNameChanged) {
    CDmeMaterial* material = CreateTypedElement<CDmeMaterial>("material");
    material->SetMaterialName("models/crate");
    material->ResolveElement();
    IMaterial* fake = reinterpret_cast<IMaterial*>(material);  // never used as a material
    material->SetCachedMaterial(fake);
    // Clears the mark that setting the name leaves, so the next ResolveElement meets an unmodified
    // name and must keep the pointer. The rename below gives the opposite case.
    material->FindAttribute("mtlName")->RemoveFlag(FATTRIB_MODIFIED);
    material->ResolveElement();
    EXPECT_EQ(material->GetCachedMaterial(), fake);
    material->SetMaterialName("models/barrel");
    material->ResolveElement();
    EXPECT_EQ(material->GetCachedMaterial(), nullptr);
}
