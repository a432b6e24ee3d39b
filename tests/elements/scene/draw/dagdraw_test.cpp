// Drawing a dag hierarchy, attachments and a model's skinning matrices
// through the recording context.
#include "elements/scene/joint.h"
#include "elements/scene/model.h"
#include "elements/scene/transformlist.h"
#include "drawtestutil.h"

class DagDrawTest : public DrawTest {
protected:
    // Gives where each recorded draw was placed, taken from the translation column of its matrix.
    std::vector<Vector> AttachmentOrigins() const {
        std::vector<Vector> origins;
        for (const RecordedRenderCall* draw : Draws())
            origins.push_back(Vector(draw->matrix.m[0][3], draw->matrix.m[1][3], draw->matrix.m[2][3]));
        return origins;
    }
};

TEST_F(DagDrawTest, NestedDagsDrawTheirShapesAtTheWorldMatrix) {
    CDmeDag* a = Dag("a", Vector(1, 0, 0));
    CDmeDag* b = Dag("b", Vector(1, 0, 0));
    // The marker hangs on the innermost dag alone, so there is one draw, and the three steps of 1
    // along x add up to 3.
    CDmeDag* c = Dag("c", Vector(1, 0, 0), CreateTypedElement<CDmeAttachment>("marker"));
    a->AddChild(b);
    b->AddChild(c);
    a->DrawHierarchy();
    const std::vector<Vector> origins = AttachmentOrigins();
    ASSERT_EQ(origins.size(), 1u);
    ExpectVectorNear(origins[0], Vector(3, 0, 0));

    // The axis cross: three lines from the origin, red, green and blue.
    const RecordedRenderCall* cross = Draws()[0];
    EXPECT_EQ(cross->value, int(RENDER_LINES));
    EXPECT_EQ(cross->materialName, "__DmeAttachment");
    ASSERT_EQ(cross->vertices.size(), 6u);
    // Line vertices come in pairs, so vertex 3 ends the second line, the tip of the y axis at
    // length 6. Vertices 0, 2 and 4 start the lines and carry their colours.
    ExpectVectorNear(PositionOf(cross->vertices[3]), Vector(0, 6, 0));
    EXPECT_EQ(cross->vertices[0].color, 0xFFFF0000u);
    EXPECT_EQ(cross->vertices[2].color, 0xFF00FF00u);
    EXPECT_EQ(cross->vertices[4].color, 0xFF0000FFu);
    // The context's model matrix is back where it was.
    EXPECT_EQ(context.CallsOf(RenderCall::PushMatrix).size(), context.CallsOf(RenderCall::PopMatrix).size());
}

TEST_F(DagDrawTest, AHiddenDagDrawsNeitherItsShapeNorItsChildren) {
    CDmeDag* hidden = Dag("hidden", Vector(0, 0, 0), CreateTypedElement<CDmeAttachment>("m1"));
    CDmeDag* child = Dag("child", Vector(0, 0, 0), CreateTypedElement<CDmeAttachment>("m2"));
    hidden->AddChild(child);
    hidden->SetVisible(false);
    // Drops whatever the setup recorded, so an empty list speaks for DrawHierarchy alone.
    context.Clear();
    hidden->DrawHierarchy();
    EXPECT_TRUE(context.Calls().empty());
}

TEST_F(DagDrawTest, ALoopInTheHierarchyDrawsEachDagOnce) {
    CDmeDag* a = Dag("a", Vector(1, 0, 0), CreateTypedElement<CDmeAttachment>("m"));
    CDmeDag* b = Dag("b", Vector(0, 1, 0), CreateTypedElement<CDmeAttachment>("n"));
    a->AddChild(b);
    b->AddChild(a);
    // Adds a second kind of loop, a dag that is its own child, next to the one from a through b
    // back to a. Two markers must still give two draws.
    b->AddChild(b);
    a->DrawHierarchy();
    EXPECT_EQ(AttachmentOrigins().size(), 2u);
}

TEST_F(DagDrawTest, WithoutAContextNothingIsDrawnOrMade) {
    // Done before the elements are made, so the joint is also created without a context. The
    // recording object itself still exists and can be asked whether anything reached it.
    scope.reset();
    CDmeDag* dag = Dag("a", Vector(1, 0, 0), CreateTypedElement<CDmeAttachment>("m"));
    CDmeJoint* joint = CreateTypedElement<CDmeJoint>("j");
    dag->AddChild(joint);
    dag->DrawHierarchy();
    EXPECT_EQ(joint->GetDrawMaterial(), nullptr);
    EXPECT_TRUE(context.Calls().empty());
    scope = std::make_unique<ScopedRenderContext>(&context);
    // With a context a new joint takes the class-wide material, made once.
    CDmeJoint* second = CreateTypedElement<CDmeJoint>("k");
    CDmeJoint* third = CreateTypedElement<CDmeJoint>("l");
    ASSERT_NE(second->GetDrawMaterial(), nullptr);
    EXPECT_EQ(second->GetDrawMaterial(), third->GetDrawMaterial());
    EXPECT_STREQ(second->GetDrawMaterial()->FindParameter("$ignorez"), "1");
    // The joint made earlier without a context got no material, and that did not use up the
    // one-time creation.
    EXPECT_EQ(context.CallsOf(RenderCall::CreateMaterial).size(), 1u);
}

class SkinningTest : public DagDrawTest {
protected:
    // model → root joint → child joint, each moved (0, 0, 1) from its parent,
    // bind pose captured from that.
    void SetUp() override {
        DagDrawTest::SetUp();
        model = CreateTypedElement<CDmeModel>("model");
        root = CreateTypedElement<CDmeJoint>("root");
        child = CreateTypedElement<CDmeJoint>("child");
        root->GetTransform()->SetPosition(Vector(0, 0, 1));
        child->GetTransform()->SetPosition(Vector(0, 0, 1));
        model->AddChild(root);
        root->AddChild(child);
        // The order of AddJoint sets the matrix index, root 0 and child 1. Being in the hierarchy
        // is not enough: a dag that is not listed as a joint is not walked into.
        model->AddJoint(root);
        model->AddJoint(child);
        // Comes last because it records the pose and joint list as they stand. Moves made after
        // this are what skinning measures.
        model->CaptureJointsToBaseState("bind");
    }
    std::vector<matrix3x4_t> Skin(bool forceSoftware = true) {
        model->ComputeSkinningMatrices(Identity(), forceSoftware);
        return SkinningMatrices();
    }
    CDmeModel* model = nullptr;
    CDmeJoint* root = nullptr;
    CDmeJoint* child = nullptr;
};

TEST_F(SkinningTest, TheBindPoseGivesIdentityAndAMovedJointOnlyItsOwnMatrix) {
    std::vector<matrix3x4_t> matrices = Skin();
    ASSERT_EQ(matrices.size(), 2u);
    for (const matrix3x4_t& m : matrices) ExpectMatrixNear(m, Identity());

    // The child goes from (0, 0, 1) to (1, 0, 1), so its matrix holds just the difference of (1,
    // 0, 0), and the root keeps identity.
    child->GetTransform()->SetPosition(Vector(1, 0, 1));
    matrices = Skin();
    ExpectMatrixNear(matrices[0], Identity());
    ExpectVectorNear(Mat34_GetOrigin(matrices[1]), Vector(1, 0, 0));
}

TEST_F(SkinningTest, AJointMissingFromTheListHidesItsSubtree) {
    CDmeModel* other = CreateTypedElement<CDmeModel>("other");
    other->AddChild(root);
    other->AddJoint(child);  // root is not a joint of this model
    other->CaptureJointsToBaseState("bind");
    // A large move that must have no effect: the walk stops at the unlisted root, so the child's
    // matrix stays identity.
    child->GetTransform()->SetPosition(Vector(5, 0, 0));
    other->ComputeSkinningMatrices(Identity(), true);
    ASSERT_EQ(SkinningMatrices().size(), 1u);
    ExpectMatrixNear(SkinningMatrices()[0], Identity());
}

TEST_F(SkinningTest, HardwareSkinningLoadsBoneMatricesWithinTheLimit) {
    child->GetTransform()->SetPosition(Vector(2, 0, 1));
    // Both joints just fit. Each load carries its bone index as the value, and the child's move to
    // x = 2 shows in the second matrix.
    context.SetMaxBoneMatrices(2);
    EXPECT_EQ(model->ComputeSkinningMatrices(Identity(), false), 2);
    const auto loads = context.CallsOf(RenderCall::LoadBoneMatrix);
    ASSERT_EQ(loads.size(), 2u);
    EXPECT_EQ(loads[1]->value, 1);
    EXPECT_NEAR(loads[1]->matrix.m[0][3], 2.0f, 1e-6f);
    // With room for one bone, the result falls from 2 to 1 although the model has two joints.
    context.SetMaxBoneMatrices(1);
    EXPECT_EQ(model->ComputeSkinningMatrices(Identity(), false), 1);
}
