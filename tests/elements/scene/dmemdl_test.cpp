// The compiled-model preview shape: display attributes, view target, the
// rotated bounding box and the draw through the preview object.
#include "elements/scene/dmemdl.h"

#include "bones/testmodel.h"
#include "compiler/output/records/sections.h"
#include "elements/scene/draw/drawstate.h"
#include "platform/materialsystem/recordingrendercontext.h"
#include "scenemath.h"
#include "scenetestutil.h"

class DmeMdlTest : public SceneElementTest {
protected:
    void TearDown() override {
        // The cache outlives a single test, so it is emptied here to keep a preview.mdl added by
        // one test from being found by the next.
        ModelDataCache_Reset();
        SceneElementTest::TearDown();
    }
    // The test model with sequence 0's box from minimum to maximum.
    MDLHandle_t AddModel(const Vector& minimum, const Vector& maximum) {
        // The record is edited in place inside the model's bytes, so the box must be set before
        // those bytes are handed to the cache.
        mstudioseqdesc_t* seq = model.Record<mstudioseqdesc_t>(model.hdr().localseqindex);
        seq->bbmin = minimum;
        seq->bbmax = maximum;
        return ModelDataCache().AddModel("preview.mdl", model.Bytes(), model.Size());
    }
    CDmeMDL* Make() { return CreateTypedElement<CDmeMDL>("mdl"); }
    TestModel model;
};

TEST_F(DmeMdlTest, ANewPreviewHasItsDefaultsAndNoBound) {
    CDmeMDL* mdl = Make();
    EXPECT_EQ(mdl->GetValueFloatOr("playbackrate", 0.0f), 30.0f);
    EXPECT_TRUE(mdl->GetValue<Color>("color") == Color(255, 255, 255, 255));
    // Center and radius start at 1, so the expected zeros must have been written by the call.
    Vector center(1, 1, 1);
    float radius = 1;
    mdl->GetBoundingSphere(center, radius);
    EXPECT_EQ(radius, 0.0f);
    ExpectVectorNear(center, Vector(0, 0, 0));
    mdl->SetMDLHandle(MDLHANDLE_INVALID);
    ExpectVectorNear(mdl->GetViewTarget(), Vector(100, 0, 0));
    EXPECT_FALSE(mdl->IsWorldSpaceViewTarget());
}

TEST_F(DmeMdlTest, TheBoxIsRotatedIntoThePreviewAxesUnlessWorldSpace) {
    CDmeMDL* mdl = Make();
    mdl->SetMDLHandle(AddModel(Vector(0, 0, 0), Vector(1, 2, 3)));
    // With a model the view target takes its height from that model; with an invalid handle, as in
    // the test above, it stays at 0.
    ExpectVectorNear(mdl->GetViewTarget(), Vector(100, 0, 3));
    Vector minimum, maximum;
    mdl->GetBoundingBox(minimum, maximum);
    // The axes change places here: X takes the box's Y, Y its Z and Z its X, so the maximum (1, 2,
    // 3) becomes (2, 3, 1).
    ExpectVectorNear(minimum, Vector(0, 0, 0));
    ExpectVectorNear(maximum, Vector(2, 3, 1));
    mdl->m_bZUp = true;  // X to -Y, Y to +X
    mdl->GetBoundingBox(minimum, maximum);
    // Turning X to -Y maps the range 0..1 to -1..0, so the two ends must be sorted again: Y now
    // has its minimum at -1 and its maximum at 0.
    ExpectVectorNear(minimum, Vector(0, -1, 0));
    ExpectVectorNear(maximum, Vector(2, 0, 3));
    // World space takes precedence: m_bZUp is still set, yet the box comes back unrotated.
    mdl->m_bWorldSpace = true;
    mdl->GetBoundingBox(minimum, maximum);
    ExpectVectorNear(maximum, Vector(1, 2, 3));
}

TEST_F(DmeMdlTest, DrawLocksOneMatrixPerBoneAndDrawsTheModel) {
    CRecordingRenderContext context;
    // While this scope lives, draw calls go to the recording context. It is declared after the
    // context and therefore ends before it.
    ScopedRenderContext scope(&context);
    CDmeMDL* mdl = Make();
    mdl->SetValueInt("skin", 2);
    mdl->SetMDLHandle(AddModel(Vector(0, 0, 0), Vector(1, 1, 1)));
    matrix3x4_t world;
    Mat34_SetIdentity(world);
    mdl->Draw(world);
    // The skin was set only as an attribute, so finding it in the preview object shows that the
    // attributes had been carried over by the end of the draw.
    EXPECT_EQ(mdl->GetMDL().m_nSkin, 2);
    const auto draws = context.CallsOf(RenderCall::DrawStudioModel);
    ASSERT_EQ(draws.size(), 1u);
    // The test model has three bones and the draw carries a matrix for each, though the matrices
    // are locked only once.
    EXPECT_EQ(draws[0]->bones.size(), 3u);
    ASSERT_EQ(context.CallsOf(RenderCall::LockBoneMatrices).size(), 1u);
    EXPECT_EQ(context.CallsOf(RenderCall::UnlockBoneMatrices)[0]->value, 1);
    // The preview state is switched off around the draw and back on.
    const auto states = context.CallsOf(RenderCall::SetPreviewState);
    ASSERT_EQ(states.size(), 2u);
    EXPECT_EQ(states[0]->value, 0);
    EXPECT_EQ(states[1]->value, 1);

    // Without a model nothing is drawn.
    context.Clear();
    mdl->SetMDLHandle(MDLHANDLE_INVALID);
    mdl->Draw(world);
    // No call at all may be recorded, so even the switching of the preview state must be skipped
    // when there is no model.
    EXPECT_TRUE(context.Calls().empty());
}
