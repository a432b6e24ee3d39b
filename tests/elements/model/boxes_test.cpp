/*
 * Checks what boxes and hitboxes send to the debug box drawer and what the default drawer makes of
 * it. The fixture installs a recording drawer in place of the process's own and puts that one back
 * at the end. One test returns to the default drawer and records the calls on the render context
 * instead. The last test looks at bounds and type chains without drawing.
 */
#include "elements/model/boxes.h"

#include <algorithm>
#include <string>
#include <vector>

#include "elements/model/debugboxdrawer.h"
#include "elements/scene/draw/drawstate.h"
#include "platform/materialsystem/recordingrendercontext.h"
#include "modeltestutil.h"

namespace {

struct DrawnBox {
    Vector origin, mins, maxs;
    QAngle angles;
    Color color;
    std::string material;
    bool final;
};

// Stores every call instead of drawing it, so a test can read the arguments afterwards.
class RecordingBoxDrawer : public IDebugBoxDrawer {
public:
    void EnsureDebugMaterials() override { ++materialCalls; }
    void DrawWireframeBox(const Vector& origin, const QAngle& angles, const Vector& mins, const Vector& maxs,
                          const Color& color, const char* materialName, bool final) override {
        // The material name is copied into a std::string, so the record stays valid whatever
        // happens to the caller's pointer.
        boxes.push_back({origin, mins, maxs, angles, color, materialName, final});
    }
    int materialCalls = 0;
    std::vector<DrawnBox> boxes;
};

class BoxesTest : public ModelElementTest {
protected:
    void SetUp() override {
        ModelElementTest::SetUp();
        // SetDebugBoxDrawer returns the drawer it replaces. TearDown has to put it back, because
        // the recorder is a member and dies with the fixture.
        previous = SetDebugBoxDrawer(&drawer);
    }
    void TearDown() override {
        SetDebugBoxDrawer(previous);
        ModelElementTest::TearDown();
    }
    RecordingBoxDrawer drawer;
    IDebugBoxDrawer* previous = nullptr;
};

void ExpectVector(const Vector& v, float x, float y, float z) {
    EXPECT_NEAR(v.x, x, 1e-4f);
    EXPECT_NEAR(v.y, y, 1e-4f);
    EXPECT_NEAR(v.z, z, 1e-4f);
}

TEST_F(BoxesTest, BoxesDrawTheirCornersAtTheTransformInTheirColour) {
    CDmeBBox* box = Make<CDmeBBox>("box");
    box->m_vMinBounds.Set(Vector(-1, -2, -3));
    box->m_vMaxBounds.Set(Vector(1, 2, 3));
    box->SetVisible(false);  // the caller decides about hidden shapes
    CDmeHitbox* hitbox = Make<CDmeHitbox>("hit");
    hitbox->m_RenderColor.Set(Color(10, 20, 30, 40));

    matrix3x4_t transform;
    Mat34_FromAngles(QAngle(0, 90, 0), Vector(5, 6, 7), transform);
    box->Draw(transform);
    hitbox->Draw(transform);
    ASSERT_EQ(drawer.boxes.size(), 2u);
    // The materials are asked for once per Draw call, so two boxes make two requests; creating
    // them only once is left to the drawer.
    EXPECT_EQ(drawer.materialCalls, 2);
    const DrawnBox& b = drawer.boxes[0];
    ExpectVector(b.origin, 5, 6, 7);
    EXPECT_NEAR(b.angles.y, 90.0f, 1e-3f);
    ExpectVector(b.mins, -1, -2, -3);
    ExpectVector(b.maxs, 1, 2, 3);
    EXPECT_EQ(b.color, Color(0, 192, 0, 0));
    EXPECT_EQ(b.material, "__utilVertexColor");
    EXPECT_FALSE(b.final);
    EXPECT_EQ(drawer.boxes[1].color, Color(10, 20, 30, 40));
    // The hitbox had no bounds set, so it draws with its defaults of zero.
    ExpectVector(drawer.boxes[1].mins, 0, 0, 0);

    // Without a drawer nothing is drawn and nothing fails.
    SetDebugBoxDrawer(nullptr);
    box->Draw(transform);
    EXPECT_EQ(drawer.boxes.size(), 2u);
}

TEST_F(BoxesTest, TheDefaultDrawerDrawsThroughTheRenderContext) {
    SetDebugBoxDrawer(previous);  // the process's own drawer
    CDmeBBox* box = Make<CDmeBBox>("box");
    box->m_vMinBounds.Set(Vector(0, 0, 0));
    box->m_vMaxBounds.Set(Vector(1, 2, 3));
    matrix3x4_t transform;
    Mat34_FromAngles(QAngle(0, 0, 0), Vector(10, 0, 0), transform);
    box->Draw(transform);  // no context: nothing, and no material made

    SceneElements_ResetDraw();
    CRecordingRenderContext context;
    {
        ScopedRenderContext scope(&context);
        box->Draw(transform);
        SceneElements_ResetDraw();
    }
    const std::vector<const RecordedRenderCall*> draws = context.CallsOf(RenderCall::DrawDynamic);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->materialName, "__utilVertexColor");
    // A wireframe is a list of separate lines: 12 edges with 2 vertices each make 24.
    EXPECT_EQ(draws[0]->vertices.size(), 24u);  // twelve edges
    float maxX = -1e9f;
    for (const RenderVertex& v : draws[0]->vertices) {
        maxX = std::max(maxX, v.position[0]);
        EXPECT_EQ(v.color, ColorWord(Color(0, 192, 0, 0)));
    }
    // The vertices are already in world space: the origin at x = 10 plus the upper bound of 1
    // gives 11.
    EXPECT_NEAR(maxX, 11.0f, 1e-5f);
    // The four debug materials, made once.
    EXPECT_EQ(context.CallsOf(RenderCall::CreateMaterial).size(), 4u);
}

TEST_F(BoxesTest, BoundsAreTheShapesWhateverTheCornersAndTypesChain) {
    CDmeBBox* box = Make<CDmeBBox>("box");
    box->m_vMinBounds.Set(Vector(-1, -1, -1));
    box->m_vMaxBounds.Set(Vector(4, 4, 4));
    CDmeHitbox* hitbox = Make<CDmeHitbox>("hit");
    for (CDmeShape* shape : {static_cast<CDmeShape*>(box), static_cast<CDmeShape*>(hitbox)}) {
        // Both vectors start at 9 so that the zeros can only come from the call.
        Vector minimum(9, 9, 9), maximum(9, 9, 9);
        shape->GetBoundingBox(minimum, maximum);
        ExpectVector(minimum, 0, 0, 0);
        ExpectVector(maximum, 0, 0, 0);
    }
    EXPECT_TRUE(hitbox->IsA("DmeBBox"));
    EXPECT_TRUE(hitbox->IsA("DmeShape"));
    EXPECT_FALSE(box->IsA("DmeHitbox"));
}

}  // namespace
