// Game models, sprites and portals: dags with their own attributes and
// defaults.
#include "elements/scene/dmegamemodel.h"

#include "scenetestutil.h"

class GameModelTest : public SceneElementTest {};

// A new element of each type must already carry its attributes, since the checks read them without
// setting anything first.
TEST_F(GameModelTest, GameObjectsAreDagsWithTheirDefaults) {
    CDmeGameModel* model = CreateTypedElement<CDmeGameModel>("model");
    ASSERT_NE(model, nullptr);
    EXPECT_NE(model->GetTransform(), nullptr);
    EXPECT_EQ(model->FlexWeights().Count(), 0);
    EXPECT_STREQ(model->GetValueString("modelName"), "");
    // The flag means that a change of the model name is reported to the element, so losing it
    // would make such changes go unnoticed.
    EXPECT_TRUE(model->FindAttribute("modelName")->IsFlagSet(FATTRIB_HAS_CALLBACK));
    EXPECT_EQ(model->GetValueInt("sequence"), 0);
    EXPECT_FALSE(model->GetValueBool("computeBounds"));
    EXPECT_TRUE(model->GetValueBool("evaluateProceduralBones"));
    // A bone must be a transform.
    CDmMemberElementArray<>& controllers = model->GlobalFlexControllers();
    EXPECT_EQ(controllers.Count(), 0);
    CDmAttribute* bones = model->FindAttribute("bones");
    ASSERT_NE(bones, nullptr);
    // A negative index means the array refused the element. A dag has a transform but is not one
    // itself, so only the second call may succeed.
    EXPECT_LT(CDmArrayAttributeOp<DmElementHandle_t>(bones).AddToTail(Create("DmeDag")->GetHandle()), 0);
    EXPECT_GE(CDmArrayAttributeOp<DmElementHandle_t>(bones).AddToTail(Create("DmeTransform")->GetHandle()), 0);

    CDmElement* sprite = Create("DmeGameSprite");
    ASSERT_TRUE(sprite->IsA("DmeDag"));
    EXPECT_EQ(sprite->GetValueFloat("renderscale"), 1.0f);
    // The fallback Color() is not opaque white, so a missing attribute fails here instead of
    // passing as the default.
    EXPECT_EQ(sprite->GetValueColorOr("color", Color()).GetRawColor(), Color(255, 255, 255, 255).GetRawColor());
    EXPECT_EQ(sprite->GetValueFloat("frame"), 0.0f);

    CDmElement* portal = Create("DmeGamePortal");
    ASSERT_TRUE(portal->IsA("DmeDag"));
    EXPECT_EQ(portal->GetValueInt("linkedPortalId"), 0);
    EXPECT_FALSE(portal->GetValueBool("isVesper7"));
    EXPECT_STREQ(portal->GetValueString("portalType"), "");
}
