/*
 * Checks how a typed log layer stores, thins and reads back its keys. Every test makes its own log
 * in the fixture's file and works directly on layer 0, so key indices and counts show what a
 * single call did. Covered are keys placed by time, keys appended at the end, keys dropped because
 * their neighbours imply them, and values read between two keys.
 */
#include "logtestutil.h"

using TypedLayerTest = LogTest;

TEST_F(TypedLayerTest, InsertKeyReplacesOrAddsAndKeepsFlags) {
    CDmeFloatLog* log = CreateTypedLog<float>(file);
    CDmeFloatLogLayer* layer = log->GetTypedLayer(0);
    layer->InsertKey(DmeTime_t(0), 1.0f);
    layer->InsertKey(DmeTime_t(10), 2.0f, 1);
    ASSERT_EQ(layer->NonInterpolatedSegments().Count(), 2);  // zeros first, then the step
    EXPECT_TRUE(layer->IsSegmentNonInterpolated(1));
    // Time 10 already has a key, so its value is replaced at index 1 and the count stays 2; the
    // flag survives although this call passes none.
    EXPECT_EQ(layer->InsertKey(DmeTime_t(10), 3.0f), 1);
    EXPECT_EQ(layer->GetKeyCount(), 2);
    EXPECT_FLOAT_EQ(layer->GetKeyValue(1), 3.0f);
    EXPECT_TRUE(layer->IsSegmentNonInterpolated(1));
    EXPECT_EQ(layer->InsertKey(DmeTime_t(10), 4.0f, 0, 0, true), 2);
    EXPECT_EQ(layer->GetKeyCount(), 3);
    EXPECT_TRUE(layer->IsSegmentNonInterpolated(2));  // a new key takes the flag before it
}

TEST_F(TypedLayerTest, AppendKeyCutsLaterKeysAndReducesPredictedOnes) {
    CDmeFloatLog* log = CreateTypedLog<float>(file);
    CDmeFloatLogLayer* layer = log->GetTypedLayer(0);
    Fill(layer, {{0, 0.0f}, {10, 1.0f}, {20, 2.0f}});
    layer->AppendKey(DmeTime_t(5), 7.0f);
    EXPECT_EQ(Keys(layer), (std::vector<std::pair<int, float>>{{0, 0.0f}, {5, 7.0f}}));
    layer->AppendKey(DmeTime_t(-5), 1.0f);
    EXPECT_EQ(layer->GetKeyCount(), 1);

    struct Case {
        float middle;
        float threshold;
        int keys;
    };
    // The line from 0 at time 0 to 2 at time 20 passes 1.0 at time 10. 1.05 misses it by 0.05,
    // within 0.1, so the middle key goes; 1.5 misses it by 0.5 and stays.
    const Case cases[] = {{1.0f, 0.0f, 2}, {1.05f, 0.1f, 2}, {1.5f, 0.1f, 3}};
    for (const Case& c : cases) {
        CDmeFloatLogLayer::SetKeyReductionThreshold(c.threshold);
        layer->ClearKeys();
        layer->AppendKey(DmeTime_t(0), 0.0f, 0, 0, true);
        layer->AppendKey(DmeTime_t(10), c.middle, 0, 0, true);
        layer->AppendKey(DmeTime_t(20), 2.0f, 0, 0, true);
        EXPECT_EQ(layer->GetKeyCount(), c.keys) << c.middle;
    }
    // The threshold is set on the class and not on one layer, so the 0.1 of the last case would
    // otherwise carry over into later tests.
    CDmeFloatLogLayer::SetKeyReductionThreshold(0.0f);

    CDmeIntLogLayer* ints = CreateTypedLog<int>(file)->GetTypedLayer(0);
    for (int t : {0, 10, 20}) ints->AppendKey(DmeTime_t(t), 4, 0, 0, true);
    EXPECT_EQ(ints->GetKeyCount(), 2);
}

TEST_F(TypedLayerTest, RedundantKeysAndConstantLayers) {
    CDmeFloatLog* log = CreateTypedLog<float>(file);
    CDmeFloatLogLayer* layer = log->GetTypedLayer(0);
    Fill(layer, {{0, 0.0f}, {10, 0.0f}, {20, 0.0f}, {30, 1.0f}, {40, 1.0f}});
    EXPECT_FALSE(layer->IsConstantValued());
    // With false the ends are thinned too: the leading run of 0 shrinks to its last key and the
    // trailing run of 1 to its first.
    layer->RemoveRedundantKeysWithThreshold(0.0f, false);
    EXPECT_EQ(Keys(layer), (std::vector<std::pair<int, float>>{{20, 0.0f}, {30, 1.0f}}));

    layer->ClearKeys();
    Fill(layer, {{0, 0.0f}, {10, 1.0f}, {20, 2.1f}, {30, 3.0f}});
    layer->RemoveRedundantKeysWithThreshold(0.2f, true);
    EXPECT_EQ(layer->GetKeyCount(), 2);
    layer->ClearKeys();
    Fill(layer, {{0, 2.0f}, {10, 2.0f}});
    EXPECT_TRUE(layer->IsConstantValued());
    Fill(layer, {{20, 2.0f}});
    EXPECT_FALSE(layer->IsConstantValued());  // three keys never are
}

// Only the symbol holds its earlier key until the next one. Color and DmeTime_t blend and lose the
// fraction: a third of the way from 0 to 10 is 3.33, read as 3.
TEST_F(TypedLayerTest, HoldingTypesKeepTheEarlierKey) {
    CDmeStringLogLayer* strings = CreateTypedLog<CUtlSymbolLarge>(file)->GetTypedLayer(0);
    strings->InsertKey(DmeTime_t(0), g_pDataModel->GetSymbol("a"));
    strings->InsertKey(DmeTime_t(10), g_pDataModel->GetSymbol("b"));
    EXPECT_STREQ(g_pDataModel->GetString(strings->GetValueAtTime(DmeTime_t(9))), "a");
    CDmeColorLogLayer* colors = CreateTypedLog<Color>(file)->GetTypedLayer(0);
    colors->InsertKey(DmeTime_t(0), Color(0, 0, 0, 0));
    colors->InsertKey(DmeTime_t(10), Color(255, 10, 0, 0));
    EXPECT_EQ(colors->GetValueAtTime(DmeTime_t(5)), Color(127, 5, 0, 0));  // truncated per channel
    CDmeTimeLogLayer* times = CreateTypedLog<DmeTime_t>(file)->GetTypedLayer(0);
    times->InsertKey(DmeTime_t(0), DmeTime_t(0));
    times->InsertKey(DmeTime_t(3), DmeTime_t(10));
    EXPECT_EQ(times->GetValueAtTime(DmeTime_t(1)).GetTenthsOfMS(), 3);
}
