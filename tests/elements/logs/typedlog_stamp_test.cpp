// Stamping a value over a time selection (the whole stamp, the last-value
// stamp and the keys-at-time mode).
#include <gtest/gtest.h>

#include "elements/logs/logtimeselection.h"
#include "logtestutil.h"

namespace {

using FloatKeys = std::vector<std::pair<int, float>>;

// Checks stamping one value over a time selection, where the hold takes the value and the falloffs
// blend back to what the log held before. The tests set up a base layer and a top layer, mark the
// value as supplied in the selection, stamp from an attribute or from the log's last value, and
// read the keys of the top layer. Key times are compared exactly and values mostly within a small
// tolerance, as blending leaves rounding errors. The cases also cover refused input, infinite
// sides and the mode that writes keys at the head.
void ExpectKeysNear(const FloatKeys& actual, const FloatKeys& expected, const std::string& what) {
    // A size mismatch ends this helper before the loop could index past the shorter list. It does
    // not end the test that called it.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].first, expected[i].first) << what << " key " << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-5f) << what << " at " << actual[i].first;
    }
}

class StampTest : public LogTest {
protected:
    CDmAttribute* FloatAttribute(float value) {
        CDmElement* element = Create("source", file);
        CDmAttribute* attribute = element->AddAttribute("value", AT_FLOAT);
        attribute->SetValueFloat(value);
        return attribute;
    }
};

TEST_F(StampTest, StampHoldsTheValueAndAddsKeysWhereTheRangeIsCrossed) {
    struct Case {
        float value;
        FloatKeys expected;
    };
    // With 1.3 the rise from 0.5 covers 0.8 in 1000 ticks and reaches 1 after 0.5 / 0.8 of them,
    // at 2625. The fall mirrors it at 5375. Without those two keys the slope would run straight
    // from 0.5 to 1 and be too flat.
    const Case cases[] = {
        {0.9f, {{2000, 0.5f}, {3000, 0.9f}, {5000, 0.9f}, {6000, 0.5f}}},
        // The unclamped curve leaves [0, 1]: keys at the bound where it crosses.
        {1.3f, {{2000, 0.5f}, {2625, 1}, {3000, 1}, {5000, 1}, {5375, 1}, {6000, 0.5f}}},
    };
    for (const Case& c : cases) {
        CDmeFloatLog* log = FloatLog({{0, 0.5f}, {8000, 0.5f}}, {{}});
        LogTimeSelectionParams params = MakeTimeSelection(2000, 3000, 5000, 6000);
        // Without this the stamp is refused, as the "head attribute missing" case below checks.
        params.m_nValueSupplied = 1;
        LogStampParams stamp;
        log->StampAttributeValueOverTimeSelection(DmeTime_t(4000), DmeTime_t(4000), params, stamp,
                                                  FloatAttribute(c.value), -1, false, -1);
        ExpectKeysNear(Keys(log->GetTypedTopLayer()), c.expected, "value " + std::to_string(c.value));
    }
}

TEST_F(StampTest, CurvedFalloffsGetResampleKeys) {
    CDmeFloatLog* log = FloatLog({{0, 0}, {8000, 0}}, {{}});
    LogTimeSelectionParams params = MakeTimeSelection(1000, 3000, 5000, 6000);
    params.m_nValueSupplied = 1;
    // Just the left falloff is given a curve, so the right one shows that a straight falloff needs
    // no keys between its borders.
    params.m_nLeftFalloffCurve = 1;
    LogStampParams stamp;
    log->StampAttributeValueOverTimeSelection(DmeTime_t(4000), DmeTime_t(4000), params, stamp,
                                              FloatAttribute(1.0f), -1, false, -1);
    std::vector<int> times;
    for (const auto& key : Keys(log->GetTypedTopLayer())) times.push_back(key.first);
    // Resample keys stand every 500 ticks between 1000 and 3000, where two keys alone could not
    // follow the curve.
    EXPECT_EQ(times, (std::vector<int>{1000, 1500, 2000, 2500, 3000, 5000, 6000}));

    // No interval: no resample keys, and the walk still ends.
    params.m_nResampleInterval = DMETIME_ZERO;
    log->StampAttributeValueOverTimeSelection(DmeTime_t(4000), DmeTime_t(4000), params, stamp,
                                              FloatAttribute(1.0f), -1, false, -1);
    // Only the four borders remain: the second stamp has also removed the keys at 1500, 2000 and
    // 2500 left by the first.
    EXPECT_EQ(log->GetTypedTopLayer()->GetKeyCount(), 4);
}

TEST_F(StampTest, RefusedStamps) {
    struct Case {
        const char* what;
        std::function<void(LogTimeSelectionParams&)> edit;
        int index;
    };
    // The third row puts the hold start at 7000, past the hold end at 5000. An interval of zero is
    // accepted by the stamp, so the refused value here is a negative one.
    const Case cases[] = {
        {"negative interval", [](LogTimeSelectionParams& p) { p.m_nResampleInterval = DmeTime_t(-1); }, -1},
        {"head attribute missing", [](LogTimeSelectionParams& p) { p.m_nValueSupplied = 0; }, -1},
        {"borders out of order", [](LogTimeSelectionParams& p) { p.m_nHoldStart = DmeTime_t(7000); }, -1},
    };
    for (const Case& c : cases) {
        CDmeFloatLog* log = FloatLog({{0, 0.5f}, {8000, 0.5f}}, {{{100, 0.25f}}});
        LogTimeSelectionParams params = MakeTimeSelection(2000, 3000, 5000, 6000);
        params.m_nValueSupplied = 1;
        // Runs after the valid setup, so that a case can undo one part of it, such as the supplied
        // flag.
        c.edit(params);
        LogStampParams stamp;
        log->StampAttributeValueOverTimeSelection(DmeTime_t(4000), DmeTime_t(4000), params, stamp,
                                                  FloatAttribute(0.9f), c.index, false, -1);
        EXPECT_EQ(Keys(log->GetTypedTopLayer()), (FloatKeys{{100, 0.25f}})) << c.what;
    }
    // An array element outside the array stamps nothing.
    CDmeFloatLog* log = FloatLog({{0, 0.5f}, {8000, 0.5f}}, {{{100, 0.25f}}});
    // The array is left empty, so element 3 asked for below does not exist.
    CDmAttribute* array = Create("array", file)->AddAttribute("values", AT_FLOAT_ARRAY);
    LogTimeSelectionParams params = MakeTimeSelection(2000, 3000, 5000, 6000);
    params.m_nValueSupplied = 1;
    LogStampParams stamp;
    log->StampAttributeValueOverTimeSelection(DmeTime_t(4000), DmeTime_t(4000), params, stamp, array, 3, false, -1);
    EXPECT_EQ(Keys(log->GetTypedTopLayer()), (FloatKeys{{100, 0.25f}}));
}

// The stamped value is the one the log has at the head, 0.8 from the key at 2500. That key lies
// inside the left falloff, yet it stays as it is because it comes before the head at 4000; the
// hold after the head takes 0.8.
TEST_F(StampTest, LastValueStampKeepsKeysBeforeTheHead) {
    CDmeFloatLog* log = FloatLog({{0, 0}, {8000, 0}}, {{{1000, 0.2f}, {2500, 0.8f}}});
    LogTimeSelectionParams params = MakeTimeSelection(2000, 3000, 5000, 6000);
    params.m_nValueSupplied = 1;
    params.m_nRequestFlags = TIMESELECTION_REQUEST_ONE_SHOT;
    log->StampLastValueOverTimeSelection(DmeTime_t(4000), params);
    const CDmeFloatLogLayer* top = log->GetTypedTopLayer();
    EXPECT_EQ(top->GetValueAtTime(DmeTime_t(1000)), 0.2f);
    EXPECT_EQ(top->GetValueAtTime(DmeTime_t(2500)), 0.8f);
    EXPECT_NEAR(top->GetValueAtTime(DmeTime_t(5000)), 0.8f, 1e-6f);
    // The call clears the request in the caller's params, which is why they are passed as a
    // variable that can be changed.
    EXPECT_EQ(params.m_nRequestFlags & TIMESELECTION_REQUEST_ONE_SHOT, 0);

    // The request is one-shot: a second call stamps nothing.
    const auto before = Keys(top);
    // The same params are used again on purpose: their request flag is now clear, so the keys must
    // stay exactly the same.
    log->StampLastValueOverTimeSelection(DmeTime_t(4000), params);
    EXPECT_EQ(Keys(top), before);
}

TEST_F(StampTest, SelectionAtTheEndOfTime) {
    CDmeFloatLog* log = FloatLog({{0, 0}, {8000, 0}}, {{{1000, 0.5f}}});
    // Hold end and right border both sit at the largest 32-bit time, where adding even one tick
    // would overflow.
    LogTimeSelectionParams params = MakeTimeSelection(2000, 3000, 0x7fffffff, 0x7fffffff);
    params.m_nValueSupplied = 1;
    params.m_nRequestFlags = TIMESELECTION_REQUEST_ONE_SHOT;
    log->StampLastValueOverTimeSelection(DmeTime_t(2500), params);
    const CDmeFloatLogLayer* top = log->GetTypedTopLayer();
    EXPECT_EQ(top->GetKeyTime(top->GetKeyCount() - 1), DmeTime_t::MaxTime());
    // 9000 is past the base layer's last key but still within the hold, so it reads the 0.5 taken
    // from the key at 1000.
    EXPECT_NEAR(top->GetValueAtTime(DmeTime_t(9000)), 0.5f, 1e-6f);
}

TEST_F(StampTest, InfiniteLeftStartsWithTheHold) {
    // The base key at 2500 lies in what would be the left falloff, where a key could wrongly be
    // written.
    CDmeFloatLog* log = FloatLog({{0, 0}, {2500, 0}, {8000, 0}}, {{}});
    LogTimeSelectionParams params = MakeTimeSelection(2000, 3000, 5000, 6000);
    params.m_nValueSupplied = 1;
    params.m_bInfiniteLeft = 1;
    LogStampParams stamp;
    log->StampAttributeValueOverTimeSelection(DmeTime_t(4000), DmeTime_t(4000), params, stamp,
                                              FloatAttribute(1.0f), -1, false, -1);
    // No key at 2000 or 2500: an infinite left side has no falloff, so the stamp begins at the
    // hold start with the full value. The right side still falls off to the base's 0 at 6000.
    ExpectKeysNear(Keys(log->GetTypedTopLayer()), {{3000, 1}, {5000, 1}, {6000, 0}}, "infinite left");
}

TEST_F(StampTest, KeysAtTimeWriteTheCrossedBorders) {
    CDmeFloatLog* log = FloatLog({{0, 0}, {8000, 0}}, {{}});
    LogTimeSelectionParams params = MakeTimeSelection(2000, 3000, 5000, 6000);
    params.m_nValueSupplied = 1;
    params.m_nRequestFlags = TIMESELECTION_REQUEST_ONE_SHOT;
    LogStampParams stamp;
    // The two times span 1500 to 3500, which crosses the borders at 2000 and 3000 but not those at
    // 5000 and 6000.
    log->StampAttributeValueOverTimeSelection(DmeTime_t(3500), DmeTime_t(1500), params, stamp,
                                              FloatAttribute(0.75f), -1, true, -1);
    // The crossed borders and the head get the full 0.75 without falloff blending, and the borders
    // not reached yet get no key.
    ExpectKeysNear(Keys(log->GetTypedTopLayer()), {{2000, 0.75f}, {3000, 0.75f}, {3500, 0.75f}}, "borders");
}

TEST_F(StampTest, QuaternionStampKeepsOnlyTheMaskedAngles) {
    CDmeQuaternionLog* log = CreateTypedLog<Quaternion>(file);
    Fill(log->GetTypedLayer(0), std::vector<std::pair<int, Quaternion>>{{0, Quaternion(0, 0, 0, 1)}});
    log->AddNewLayer();
    CDmAttribute* attribute = Create("q", file)->AddAttribute("value", AT_QUATERNION);
    // All three angles differ from the base's zero, so one that slips past the mask is noticed.
    attribute->SetValue(Angles_ToQuat(QAngle(30, 50, 10)));
    LogTimeSelectionParams params = MakeTimeSelection(2000, 3000, 5000, 6000);
    params.m_nValueSupplied = 1;
    // Mask 2 lets the y angle through; x and z must keep the base's 0.
    params.m_nComponentMask = 2;
    LogStampParams stamp;
    log->StampAttributeValueOverTimeSelection(DmeTime_t(4000), DmeTime_t(4000), params, stamp, attribute, -1, false,
                                              -1);
    const auto keys = Keys(log->GetTypedTopLayer());
    ASSERT_EQ(keys.size(), 4u);
    // Checks the keys on the falloff borders as well as those on the hold, since blending must not
    // bring in the masked angles either.
    for (const auto& [t, q] : keys) {
        const QAngle angles = Quat_ToAngles(q);
        EXPECT_NEAR(angles.x, 0.0f, 1e-3f) << t;
        EXPECT_NEAR(angles.z, 0.0f, 1e-3f) << t;
    }
    // 4000 has no key of its own, so this reads between the two hold keys, both at 50 degrees.
    EXPECT_NEAR(Quat_ToAngles(log->GetValue(DmeTime_t(4000))).y, 50.0f, 1e-2f);
}

}  // namespace
