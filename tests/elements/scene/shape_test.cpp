/*
 * Checks a new shape's visibility flag, which is stored in the "visible" attribute, and the base
 * class bounds and Draw, which report an empty volume and draw nothing.
 */
#include "elements/scene/shape.h"

#include "scenetestutil.h"

using ShapeTest = SceneElementTest;

TEST_F(ShapeTest, NewShapeIsVisibleWithAnEmptyBoundAtTheOrigin) {
    CDmeShape* shape = CreateTypedElement<CDmeShape>("s");
    ASSERT_NE(shape, nullptr);
    EXPECT_TRUE(shape->IsVisible());
    EXPECT_TRUE(shape->GetValueBool("visible"));
    shape->SetVisible(false);
    EXPECT_FALSE(shape->GetValueBool("visible"));

    // All outputs start nonzero, so the zeros checked below must have been written by the two
    // calls.
    Vector center(1, 2, 3), minimum(1, 1, 1), maximum(2, 2, 2);
    float radius = 5;
    shape->GetBoundingSphere(center, radius);
    shape->GetBoundingBox(minimum, maximum);
    for (const Vector& v : {center, minimum, maximum}) {
        EXPECT_EQ(v.x, 0.0f);
        EXPECT_EQ(v.y, 0.0f);
        EXPECT_EQ(v.z, 0.0f);
    }
    EXPECT_EQ(radius, 0.0f);
    matrix3x4_t identity = {};
    shape->Draw(identity);  // draws nothing, needs no material system
}
