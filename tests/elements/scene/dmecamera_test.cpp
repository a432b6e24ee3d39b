/*
 * Checks the attribute defaults of a newly made camera, its numbered scale and lookat pairs, and
 * the default text of one console variable.
 */
#include "elements/scene/dmecamera.h"

#include <bit>

#include "foundation/convar.h"
#include "scenetestutil.h"

using CameraTest = SceneElementTest;

TEST_F(CameraTest, NewCameraHasTheLensDefaultsAndSixLookAtPairs) {
    CDmeCamera* camera = CreateTypedElement<CDmeCamera>("camera");
    ASSERT_NE(camera, nullptr);
    EXPECT_EQ(camera->GetValueFloat("fieldOfView"), 30.0f);
    EXPECT_EQ(camera->GetValueFloat("znear"), 3.0f);
    // Compared by bit pattern, so a difference in the last bit fails as well.
    EXPECT_EQ(std::bit_cast<uint32_t>(camera->GetValueFloat("zfar")), 0x46ddb3d7u);
    // In tenths of a millisecond: 20.8 ms, about 1/48 second.
    EXPECT_EQ(camera->GetValueTime("shutterSpeed").GetTenthsOfMS(), 208);
    EXPECT_EQ(camera->GetValueFloat("distance"), 32.0f);
    EXPECT_NE(camera->FindAttribute("transform"), nullptr);  // a dag
    for (int i = 0; i < 6; ++i) {
        const std::string scale = "scale" + std::to_string(i), lookat = "lookat" + std::to_string(i);
        EXPECT_EQ(camera->GetValueFloat(scale.c_str()), 1.0f) << i;
        ASSERT_NE(camera->FindTypedAttribute(lookat.c_str(), AT_VECTOR3), nullptr) << i;
    }
    EXPECT_STREQ(MaxCameraStackConVar().GetString(), "10");
}
