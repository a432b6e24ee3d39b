// The model data cache: validated images by handle, the error model, and
// sequence bounds read from the sequence records.
#include "bones/modelcache.h"

#include <gtest/gtest.h>

#include "compiler/output/records/sections.h"
#include "testmodel.h"

namespace {

// Sequence records lie STUDIO_SEQDESC_SIZE bytes apart from localseqindex on, so sequence 1 starts
// one record further. The index is not checked: TestModel has only sequences 0 and 1.
void SetSequenceBox(TestModel& model, int sequence, const Vector& minimum, const Vector& maximum) {
    mstudioseqdesc_t* seq = model.Record<mstudioseqdesc_t>(model.hdr().localseqindex + sequence * STUDIO_SEQDESC_SIZE);
    seq->bbmin = minimum;
    seq->bbmax = maximum;
}

class ModelCacheTest : public ::testing::Test {
protected:
    void TearDown() override { ModelDataCache_Reset(); }
};

}  // namespace

TEST_F(ModelCacheTest, AValidImageGetsAHandleAndItsSequenceBounds) {
    TestModel model;
    // All six numbers differ, so a swapped corner or axis would show in the checks.
    SetSequenceBox(model, 1, Vector(-1, -2, -3), Vector(4, 5, 6));
    const MDLHandle_t handle = ModelDataCache().AddModel("props/test.mdl", model.Bytes(), model.Size());
    ASSERT_FALSE(ModelDataCache().IsErrorModel(handle));
    ASSERT_NE(ModelDataCache().GetStudioHdr(handle), nullptr);
    EXPECT_EQ(ModelDataCache().GetStudioHdrView(handle)->numbones(), 3);
    // Adding the same name again must give back the first handle, not a second entry.
    EXPECT_EQ(ModelDataCache().AddModel("props/test.mdl", model.Bytes(), model.Size()), handle);

    Vector minimum, maximum;
    GetMdlSequenceBounds(minimum, maximum, handle, 1);
    EXPECT_EQ(minimum.y, -2.0f);
    EXPECT_EQ(maximum.z, 6.0f);
    // Out of range sequences and absent models: zero corners.
    for (int sequence : {-1, 2}) {
        // The model has sequences 0 and 1, so -1 and 2 lie just outside. The corners still hold
        // the box read above on the first pass, so a zero proves that the call wrote them.
        GetMdlSequenceBounds(minimum, maximum, handle, sequence);
        EXPECT_EQ(maximum.z, 0.0f) << sequence;
    }
    GetMdlSequenceBounds(minimum, maximum, MDLHANDLE_INVALID, 1);
    EXPECT_EQ(maximum.z, 0.0f);
}

TEST_F(ModelCacheTest, ARefusedImageGivesTheErrorModel) {
    TestModel model;
    model.hdr().numlocalseq = 1000000;  // runs past the file
    const MDLHandle_t refused = ModelDataCache().AddModel("bad.mdl", model.Bytes(), model.Size());
    EXPECT_TRUE(ModelDataCache().IsErrorModel(refused));
    EXPECT_EQ(ModelDataCache().GetStudioHdr(refused), nullptr);
    // No data at all and a file that cannot be opened end in the same error model as a refused
    // image.
    EXPECT_TRUE(ModelDataCache().IsErrorModel(ModelDataCache().AddModel("empty.mdl", nullptr, 0)));
    EXPECT_TRUE(ModelDataCache().IsErrorModel(ModelDataCache().LoadModelFile("/nonexistent/x.mdl")));
}
