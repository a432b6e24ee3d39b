/*
 * Builds float logs as a base layer with optional layers stacked on top and checks which layer
 * answers for a given time. The lookup depends on the key range of a layer and on its infinite
 * flags, so the tests vary both, down to a log with no layers. The last test attaches and detaches
 * a curve info and follows the per-key entries in the layer.
 */
#include "logtestutil.h"

using LogBaseTest = LogTest;

TEST_F(LogBaseTest, TheTopmostCoveringLayerAnswers) {
    CDmeFloatLog* log = FloatLog({{0, 0.0f}, {1000, 1.0f}}, {{{400, 5.0f}, {600, 6.0f}}});
    // Both ends of the upper layer count as covered (400 and 600 give 1). Times outside the keys
    // of both layers, -10 and 2000, fall back to layer 0.
    const std::pair<int, int> cases[] = {{500, 1}, {700, 0}, {2000, 0}, {400, 1}, {600, 1}, {-10, 0}};
    for (const auto& [time, layer] : cases) EXPECT_EQ(log->FindLayerForTime(DmeTime_t(time)), layer) << time;
    EXPECT_EQ(log->FindLayerForTimeBelow(DmeTime_t(500), 1), 0);
    EXPECT_EQ(log->FindLayerForTimeBelow(DmeTime_t(500), 0), -1);

    CUtlVector<int> covering;
    log->CollectLayersCoveringTime(DmeTime_t(2000), covering);
    ASSERT_EQ(covering.Count(), 1);
    log->CollectLayersCoveringTime(DmeTime_t(500), covering);
    // Two rather than three: the call replaces what the vector held from the query before.
    EXPECT_EQ(covering.Count(), 2);

    log->GetTypedLayer(1)->SetInfinite(false, true);
    EXPECT_EQ(log->FindLayerForTime(DmeTime_t(5000)), 1);
    // The open right side changes the lookup but not the log's extent, which still comes from the
    // keys.
    EXPECT_EQ(log->GetBeginTime().GetTenthsOfMS(), 0);
    EXPECT_EQ(log->GetEndTime().GetTenthsOfMS(), 1000);
}

TEST_F(LogBaseTest, KeylessLayersCoverNothingUnlessInfiniteBothWays) {
    CDmeFloatLog* log = FloatLog({{0, 0.0f}, {1000, 1.0f}}, {{}});
    CDmeFloatLogLayer* top = log->GetTypedLayer(1);
    top->SetInfinite(true, false);
    EXPECT_EQ(log->FindLayerForTime(DmeTime_t(500)), 0);
    top->SetInfinite(true, true);
    for (int t : {-100000, 500, 100000}) EXPECT_EQ(log->FindLayerForTime(DmeTime_t(t)), 1);
}

TEST_F(LogBaseTest, ALogWithoutLayers) {
    CDmeFloatLog* log = CreateTypedLog<float>(file);
    // A new log already has one layer, so it has to be removed to get a log with none.
    log->RemoveTopLayer();
    ASSERT_EQ(log->GetNumLayers(), 0);
    EXPECT_EQ(log->FindLayerForTime(DmeTime_t(0)), -1);
    EXPECT_EQ(log->GetBeginTime(), DmeTime_t::MinTime());
    EXPECT_EQ(log->GetEndTime(), DmeTime_t::MaxTime());
    EXPECT_TRUE(log->IsEmpty());
    EXPECT_EQ(log->GetLayer(0), nullptr);
    EXPECT_EQ(log->GetLayer(-1), nullptr);
    EXPECT_EQ(log->InsertKeyAtTime(DmeTime_t(0), 0), -1);
    EXPECT_FALSE(log->AppendKeyAtTime(DmeTime_t(0)));
    EXPECT_EQ(log->RemoveTopLayer(), nullptr);
    EXPECT_EQ(log->RemoveLayer(3), nullptr);
}

TEST_F(LogBaseTest, ACurveInfoGivesEveryKeyTheDefaultEntry) {
    CDmeFloatLog* log = FloatLog({{0, 0.0f}, {10, 1.0f}});
    CDmeCurveInfo* info = log->GetOrCreateCurveInfo();
    ASSERT_NE(info, nullptr);
    EXPECT_EQ(log->GetOrCreateCurveInfo(), info);
    EXPECT_STREQ(info->GetName(), "curveinfo");
    info->SetDefaultCurveType(0x0606);
    log->SetCurveInfo(info);
    // A reference to the layer's own array, so the count after detaching is checked on fresh
    // access below.
    const CUtlVector<int>& entries = log->GetTypedLayer(0)->CurveTypes();
    ASSERT_EQ(entries.Count(), 2);
    EXPECT_EQ(entries[0], 0x0606);
    log->SetCurveInfo(nullptr);
    EXPECT_FALSE(log->HasCurveInfo());
    EXPECT_EQ(log->GetTypedLayer(0)->CurveTypes().Count(), 0);
}
