// The debug box drawer: twelve edges in the box's frame.
#include "elements/scene/draw/debugbox.h"

#include <set>

#include "drawtestutil.h"

TEST_F(DrawTest, ADebugBoxIsTwelveEdgesInItsFrame) {
    DrawDebugOrientedBox(Vector(10, 0, 0), QAngle(0, 90, 0), Vector(0, 0, 0), Vector(1, 2, 3), Color(1, 2, 3, 4));
    const auto draws = Draws();
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->materialName, "__utilWireframe");
    ASSERT_EQ(draws[0]->vertices.size(), 24u);
    EXPECT_EQ(draws[0]->vertices[0].color, 0x04010203u);
    // Yaw 90 turns +x to +y: the corner (1, 2, 3) lands at (10 − 2, 1, 3).
    bool found = false;
    for (const RenderVertex& v : draws[0]->vertices) {
        const Vector p = PositionOf(v);
        if (std::fabs(p.x - 8) < 1e-5f && std::fabs(p.y - 1) < 1e-5f && std::fabs(p.z - 3) < 1e-5f) found = true;
    }
    EXPECT_TRUE(found);
    // The four debug materials are made once; ignoreZ picks its own.
    DrawDebugOrientedBox(Vector(0, 0, 0), QAngle(0, 0, 0), Vector(0, 0, 0), Vector(1, 1, 1), Color(), nullptr, true);
    EXPECT_EQ(Draws().back()->materialName, "__utilWireframeIgnoreZ");
    EXPECT_EQ(context.CallsOf(RenderCall::CreateMaterial).size(), 4u);
}
