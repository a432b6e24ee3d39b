/*
 * Stacks float layers on a base layer, flattens the log and checks the keys that remain in the
 * single layer left over. Where a higher layer starts or ends, flattening adds a helper key one
 * tick outside the border, holding the value that showed there before. Further tests cover the
 * event listing, calls that must change nothing, shared settings that must survive the call, and a
 * very large number of layers.
 */
#include <cstdio>

#include "logtestutil.h"

namespace {

using KeyList = std::vector<std::pair<int, float>>;

class LogFlattenTest : public LogTest {
protected:
    // Times must match exactly, while values get a tolerance because helper keys hold interpolated
    // floats. The size is asserted first so that the loop cannot index past the shorter list.
    static void ExpectKeys(const CDmeFloatLogLayer* layer, const KeyList& expected) {
        const KeyList keys = Keys(layer);
        ASSERT_EQ(keys.size(), expected.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].first, expected[i].first) << i;
            EXPECT_NEAR(keys[i].second, expected[i].second, 1e-5f) << keys[i].first;
        }
    }
};

// A straight line worth t / 100 at time t, so a helper value taken from the base can be read off
// its time: 1.99 at 199, 4.01 at 401.
const KeyList kBase = {{0, 0.0f}, {1000, 10.0f}};


}  // namespace

TEST_F(LogFlattenTest, HelperKeysPinBothSidesOfEachBorder) {
    // The lists in above are ordered from the bottom up, so the last one is the topmost layer.
    struct Case {
        const char* name;
        std::vector<KeyList> above;
        int flags;
        KeyList expected;
    };
    // Without helper keys the result ramps from 0 at time 0 to 50 at time 200, giving 25 at 100
    // where the base gave 1; the key at 199 prevents that. In the case where a lower span ends
    // under the top, the helper at 199 comes from the lower layer: 5 - 2 * 99 / 200 = 4.01. The
    // one at 501 comes from the base, as the lower layer ended at 300.
    const Case cases[] = {
        {"one layer", {{{200, 50.0f}, {400, 60.0f}}}, 0,
         {{0, 0.0f}, {199, 1.99f}, {200, 50.0f}, {400, 60.0f}, {401, 4.01f}, {1000, 10.0f}}},
        {"no helper keys", {{{200, 50.0f}, {400, 60.0f}}}, FLATTEN_NO_HELPER_KEYS,
         {{0, 0.0f}, {200, 50.0f}, {400, 60.0f}, {1000, 10.0f}}},
        // L2 is on top where L1 starts: no helper at 299, and L2's end
        // shows L1 one tick later.
        {"a border under a higher layer", {{{300, 5.0f}, {400, 5.0f}}, {{100, 20.0f}, {300, 30.0f}}}, 0,
         {{0, 0.0f}, {99, 0.99f}, {100, 20.0f}, {300, 30.0f}, {301, 5.0f}, {400, 5.0f}, {401, 4.01f},
          {1000, 10.0f}}},
        // A top key at the end of a lower span is kept.
        {"a lower span ends under the top", {{{100, 5.0f}, {300, 3.0f}}, {{200, 40.0f}, {300, 42.0f}, {500, 44.0f}}},
         0,
         {{0, 0.0f}, {99, 0.99f}, {100, 5.0f}, {199, 4.01f}, {200, 40.0f}, {300, 42.0f}, {500, 44.0f},
          {501, 5.01f}, {1000, 10.0f}}},
        // A single-key layer starts and ends at one time.
        {"one key", {{{500, 7.0f}}}, 0, {{0, 0.0f}, {499, 4.99f}, {500, 7.0f}, {501, 5.01f}, {1000, 10.0f}}},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        CDmeFloatLog* log = FloatLog(kBase, c.above);
        log->FlattenLayers(0.0f, c.flags);
        ASSERT_EQ(log->GetNumLayers(), 1);
        ExpectKeys(log->GetTypedLayer(0), c.expected);
    }
}

TEST_F(LogFlattenTest, VerboseOutputListsTheEventsInTimeOrder) {
    CDmeFloatLog* log = FloatLog(kBase, {{{200, 50.0f}, {400, 60.0f}}});
    log->FlattenLayers(0.0f, FLATTEN_VERBOSE);
    // The local variable log hides the fixture member of the same name, so this-> is needed to
    // reach the captured output.
    const std::string& text = this->log.text;
    // Events are numbered layer by layer but listed by time, hence the order 0, 2, 3, 1. The base
    // spans the whole tick range here, not just its keys at 0 and 1000.
    const size_t e0 = text.find("Event 0 layer 0 at time -2147483647 type start\n");
    const size_t e2 = text.find("Event 2 layer 1 at time 200 type start\n");
    const size_t e3 = text.find("Event 3 layer 1 at time 400 type end\n");
    const size_t e1 = text.find("Event 1 layer 0 at time 2147483647 type end\n");
    ASSERT_NE(e0, std::string::npos);
    EXPECT_LT(e0, e2);
    EXPECT_LT(e2, e3);
    EXPECT_LT(e3, e1);
    EXPECT_NE(text.find("Adding start helper key at 199 value 1.990000\n"), std::string::npos);
    EXPECT_NE(text.find("Layer 1:  adding key at time 200 [200 -> 400], value 50.000000\n"), std::string::npos);
    EXPECT_NE(text.find("removing layer 0 from stack\n"), std::string::npos);
}

TEST_F(LogFlattenTest, NothingChangesWithoutALayerAboveTheBase) {
    CDmeFloatLog* log = FloatLog(kBase, {{{200, 50.0f}}});
    // The last argument picks the layer to flatten onto. Layer 1 is already the top one and -1 is
    // no layer, so both calls leave the two layers alone.
    log->FlattenLayers(0.0f, 0, 1);
    log->FlattenLayers(0.0f, 0, -1);
    EXPECT_EQ(log->GetNumLayers(), 2);
}

TEST_F(LogFlattenTest, StateIsRestoredAndFlagsCarryOver) {
    // The threshold is static and the undo switch belongs to the data model, so both outlive the
    // call. They are set to recognisable values first, so that a change left behind by flattening
    // shows.
    CDmeFloatLogLayer::SetKeyReductionThreshold(0.5f);
    g_pDataModel->SetUndoEnabled(false);
    // The third layer has no keys. It adds nothing to the result but still has to be gone
    // afterwards.
    CDmeFloatLog* log = FloatLog(kBase, {{{200, 50.0f}, {400, 60.0f}}, {}});
    log->GetTypedLayer(1)->SetInfinite(false, true);
    log->FlattenLayers(0.0f, 0);
    EXPECT_FLOAT_EQ(CDmeFloatLogLayer::GetKeyReductionThreshold(), 0.5f);
    EXPECT_FALSE(g_pDataModel->IsUndoEnabled());
    ASSERT_EQ(log->GetNumLayers(), 1);
    EXPECT_TRUE(log->GetTypedLayer(0)->IsInfiniteRight());
    // With its right side infinite, the upper layer never gives way to the base, so its last value
    // 60 holds at 5000.
    EXPECT_FLOAT_EQ(log->GetValue(DmeTime_t(5000)), 60.0f);
    // Put back to 0 because the static value would carry over into tests that run later in the
    // same process.
    CDmeFloatLogLayer::SetKeyReductionThreshold(0.0f);
}

// More layers than 16-bit tree links could hold.
TEST_F(LogFlattenTest, FortyThousandLayersFlatten) {
    CDmeFloatLog* log = CreateTypedLog<float>(file);
    log->GetTypedLayer(0)->InsertKey(DmeTime_t(0), 0.0f);
    log->GetTypedLayer(0)->InsertKey(DmeTime_t(10000000), 1.0f);
    // With a start and an end for each layer this makes 80000 events, more than the 65535 that a
    // 16-bit number can count.
    constexpr int kLayers = 40000;
    for (int i = 1; i < kLayers; ++i) {
        CDmeFloatLogLayer* layer = static_cast<CDmeFloatLogLayer*>(log->AddNewLayer());
        // Values that wander, so that the final thinning splits evenly.
        const float value = float((i * 7919) % 1000);
        // Each layer spans 50 ticks and the next starts 50 later, so the base shows between them.
        // The last one ends at 3999950, well inside the base's range.
        layer->InsertKey(DmeTime_t(i * 100), value);
        layer->InsertKey(DmeTime_t(i * 100 + 50), value + 0.5f);
    }
    log->FlattenLayers(0.0f, 0);
    ASSERT_EQ(log->GetNumLayers(), 1);
    for (int i : {1, 123, kLayers - 1}) {
        const float value = float((i * 7919) % 1000);
        EXPECT_FLOAT_EQ(log->GetValue(DmeTime_t(i * 100)), value) << i;
        EXPECT_FLOAT_EQ(log->GetValue(DmeTime_t(i * 100 + 50)), value + 0.5f) << i;
    }
}
