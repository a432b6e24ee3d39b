// The preview object's pose: stored local poses chained from the root.
#include "bones/mdlpreview.h"

#include <gtest/gtest.h>

#include "platform/materialsystem/recordingrendercontext.h"
#include "testmodel.h"

namespace {

class MdlPreviewTest : public ::testing::Test {
protected:
    // The cache outlives a single test, so it is reset here to keep handles and models from
    // carrying over.
    void TearDown() override { ModelDataCache_Reset(); }
};

}  // namespace

TEST_F(MdlPreviewTest, BoneMatricesChainTheStoredPoseFromTheRoot) {
    TestModel model;
    for (int i = 0; i < 3; ++i) {
        model.hdr().pBone(i)->pos = Vector(1, 0, 0);
        model.hdr().pBone(i)->quat = Quaternion(0, 0, 0, 1);
    }
    // TestModel chains the bones 0, 1, 2; this makes bone 2 a second root. With each bone one unit
    // along x from its parent, the x positions become 1, 2 and 1 instead of 1, 2 and 3.
    model.hdr().pBone(2)->parent = -1;
    CMDL mdl;
    mdl.SetMDL(ModelDataCache().AddModel("m.mdl", model.Bytes(), model.Size()));
    ASSERT_NE(mdl.GetStudioHdr(), nullptr);
    matrix3x4_t root;
    Mat34_SetIdentity(root);
    Mat34_SetOrigin(root, Vector(0, 0, 10));
    // One slot more than the model has bones, to show what the surplus entry is filled with.
    matrix3x4_t bones[4];
    mdl.ComputeBoneMatrices(root, 4, bones);
    EXPECT_EQ(Mat34_GetOrigin(bones[0]).x, 1.0f);
    EXPECT_EQ(Mat34_GetOrigin(bones[1]).x, 2.0f);
    EXPECT_EQ(Mat34_GetOrigin(bones[2]).x, 1.0f);
    EXPECT_EQ(Mat34_GetOrigin(bones[3]).z, 10.0f);  // past the model's bones: the root

    CRecordingRenderContext context;
    {
        ScopedRenderContext scope(&context);
        RenderMatrix matrices[3] = {RenderMatrix_Identity(), RenderMatrix_Identity(), RenderMatrix_Identity()};
        mdl.DrawWithTransform(matrices, 3);
        // Drawing with no model must record nothing, which is why a single call is expected below
        // for two draws.
        mdl.SetMDL(MDLHANDLE_INVALID);
        mdl.DrawWithTransform(matrices, 3);
    }
    const auto draws = context.CallsOf(RenderCall::DrawStudioModel);
    ASSERT_EQ(draws.size(), 1u);
    EXPECT_EQ(draws[0]->bones.size(), 3u);
}
