#include "logtestutil.h"

namespace {

// A float log with curve info (range 0..1, both bytes "linear_interp") and
// keys 0: 0.2, 1000: b.
class CurveEvalTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        log = CreateTypedLog<float>(file);
        info = static_cast<CDmeFloatCurveInfo*>(log->GetOrCreateCurveInfo());
        info->SetDefaultCurveType(0x0606);
        layer = log->GetTypedLayer(0);
    }
    void Keys(float second, int firstEntry = 0x0606, int secondEntry = 0x0606) {
        layer->ClearKeys();
        layer->InsertKey(DmeTime_t(0), 0.2f, 0, firstEntry);
        layer->InsertKey(DmeTime_t(1000), second, 0, secondEntry);
    }
    float At(int t) { return log->GetValue(DmeTime_t(t)); }

    CDmeFloatLog* log = nullptr;
    CDmeFloatCurveInfo* info = nullptr;
    CDmeFloatLogLayer* layer = nullptr;
};

}  // namespace

TEST_F(CurveEvalTest, SegmentsFollowTheKeysCurveBytes) {
    Keys(0.6f);
    EXPECT_NEAR(At(250), 0.3f, 1e-6f);
    Keys(0.6f, 0x060F);  // the segment leaving key 0 holds
    EXPECT_FLOAT_EQ(At(250), 0.2f);
    Keys(0.6f, 0x0606, 0x0F06);  // the segment arriving at key 1 jumps
    EXPECT_FLOAT_EQ(At(250), 0.6f);
    Keys(1.6f);
    EXPECT_FLOAT_EQ(At(750), 1.0f);  // cut at "maxvalue"
    // Bytes outside the table (200) count as type 0, a Catmull-Rom through
    // the zero edges, not as an index past the table.
    Keys(0.6f, 0xC8C8, 0xC8C8);
    const float wild = At(250);
    Keys(0.6f, 0x0B0B, 0x0B0B);  // "catmullrom", the same curve as type 0
    EXPECT_FLOAT_EQ(wild, At(250));
    EXPECT_NE(wild, 0.3f);
}

TEST_F(CurveEvalTest, MixedTypesBlendByTheFraction) {
    // Leaving key 0 "easein", arriving at key 1 "linear_interp".
    Keys(0.6f, 0x0002, 0x0600);
    const float t = 0.25f;
    const float easeIn = 0.2f + 0.4f * (1.0f - std::cos(t * 3.14159265f / 2));
    const float linear = 0.2f + 0.4f * t;
    EXPECT_NEAR(At(250), easeIn + (linear - easeIn) * t, 1e-6f);
}

TEST_F(CurveEvalTest, RightEdgeTimeAndEdgeValues) {
    layer->ClearKeys();
    layer->InsertKey(DmeTime_t(0), 0.2f, 0, 0x0606);
    layer->InsertKey(DmeTime_t(400), 0.4f, 0, 0x0606);
    info->SetUseEdgeInfo(true);
    info->SetEdge(1, true, 0.7f, 0);
    info->SetRightEdgeTime(DmeTime_t(500));
    EXPECT_FLOAT_EQ(At(600), 0.7f);
    EXPECT_FLOAT_EQ(log->GetEdgeValue(1), 0.7f);
    // Between the last key and the edge time the curve runs to the edge.
    EXPECT_NEAR(At(450), 0.55f, 1e-5f);
    info->SetRightEdgeTime(DmeTime_t(0));
    EXPECT_FLOAT_EQ(At(600), 0.4f);
    info->SetUseEdgeInfo(false);
    EXPECT_FLOAT_EQ(log->GetEdgeValue(1), 0.0f);
}

TEST_F(CurveEvalTest, AnEmptyLayerWithCurveInfoGivesTheEmptyLayerAnswer) {
    layer->ClearKeys();
    EXPECT_FLOAT_EQ(At(100), 0.0f);
    log->SetDefaultValue(0.25f);
    log->SetUseDefaultValue(true);
    EXPECT_FLOAT_EQ(At(100), 0.25f);
}

TEST_F(CurveEvalTest, QuaternionAndVectorLogsUseTheirCurves) {
    CDmeQuaternionLog* rotations = CreateTypedLog<Quaternion>(file);
    static_cast<CDmeQuaternionCurveInfo*>(rotations->GetOrCreateCurveInfo())->SetDefaultCurveType(0x0F0F);
    CDmeQuaternionLogLayer* q = rotations->GetTypedLayer(0);
    q->InsertKey(DmeTime_t(0), Quaternion(0, 0, 0, 1));
    q->InsertKey(DmeTime_t(100), Quaternion(0, 0, 1, 0));
    EXPECT_EQ(rotations->GetValue(DmeTime_t(50)), Quaternion(0, 0, 0, 1));  // hold
    EXPECT_EQ(rotations->GetEdgeValue(0), Quaternion(0, 0, 0, 0));

    CDmeVector3Log* points = CreateTypedLog<Vector>(file);
    static_cast<CDmeVector3CurveInfo*>(points->GetOrCreateCurveInfo())->SetDefaultCurveType(0x0606);
    CDmeVector3LogLayer* v = points->GetTypedLayer(0);
    v->InsertKey(DmeTime_t(0), Vector(0, 0, 0));
    v->InsertKey(DmeTime_t(100), Vector(10, 20, 30));
    const Vector mid = points->GetValue(DmeTime_t(50));
    EXPECT_NEAR(mid.x, 5.0f, 1e-5f);
    EXPECT_NEAR(mid.z, 15.0f, 1e-5f);
}
