// Layer filters over a time selection and the blend of a lower layer into
// the top layer.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>

#include "datamodel/undomanager.h"
#include "elements/logs/logtimeselection.h"
#include "elements/logs/randomsource.h"
#include "logtestutil.h"

namespace {

using FloatKeys = std::vector<std::pair<int, float>>;

// These numbers are the filter kinds. The two ease values are also passed to
// GetInterpolatorCurveValue as curve types, so they have to fit both uses.
enum { kSmooth = 0, kNoise = 1, kEaseIn = 2, kEaseOut = 3, kStraightHold = 4 };

// Answers the high bound of every draw and counts the draws.
class StubRandom : public RandomNumberSource {
public:
    // Always drawing the high bound gives the noise its full positive size, so the tests can state
    // exact results.
    float RandomFloat(float, float high) override {
        ++draws;
        return high;
    }
    int RandomInt(int, int high) override {
        ++draws;
        return high;
    }
    int draws = 0;
};

class LayerFilterTest : public LogTest {
protected:
    // Layer 0 takes the source keys, and the added layer 1 is the one Filter writes and Top reads.
    template <class T>
    CDmeTypedLog<T>* TwoLayerLog(const std::vector<std::pair<int, T>>& base) {
        CDmeTypedLog<T>* log = CreateTypedLog<T>(file);
        Fill(log->GetTypedLayer(0), base);
        log->AddNewLayer();
        return log;
    }
    // Several tests run kNoise without a random source, so the filter has to accept a null pointer
    // there. A repeated call on the same log replaces the earlier result in layer 1.
    template <class T>
    void Filter(CDmeTypedLog<T>* log, const LogTimeSelectionParams& params, int kind, bool resample, bool useWeight,
                RandomNumberSource* random = nullptr, float strength = 1.0f) {
        log->FilterLayerOverTimeSelection(random, strength, params, kind, resample, useWeight, log->GetTypedLayer(0),
                                          log->GetTypedLayer(1));
    }
    template <class T>
    CDmeTypedLogLayer<T>* Top(CDmeTypedLog<T>* log) {
        return log->GetTypedLayer(1);
    }
};

void ExpectKeysNear(const FloatKeys& actual, const FloatKeys& expected, const char* what = "") {
    // A failed ASSERT leaves just this helper, not the calling test. It is needed here because the
    // loop indexes both lists by the size of the first.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
        EXPECT_EQ(actual[i].first, expected[i].first) << what << " key " << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-5f) << what << " at " << actual[i].first;
    }
}

}  // namespace

TEST_F(LayerFilterTest, StraightHoldLinesUpTheHoldAndKeepsTheFalloffs) {
    CDmeFloatLog* log = TwoLayerLog<float>({{0, 2}, {1000, 4}, {2000, 0}, {3000, 6}, {4000, 1}});
    // The hold runs from 4 at 1000 to 6 at 3000, so the key at 2000 moves from 0 onto that line,
    // to 5. The keys at 0 and 4000 have weight 0 and keep their values.
    Filter(log, MakeTimeSelection(0, 1000, 3000, 4000), kStraightHold, false, true);
    ExpectKeysNear(Keys(Top(log)), {{0, 2}, {1000, 4}, {2000, 5}, {3000, 6}, {4000, 1}});

    // An empty hold leaves the target empty, even one that held keys.
    Filter(log, MakeTimeSelection(0, 2000, 2000, 4000), kStraightHold, false, true);
    EXPECT_EQ(Top(log)->GetKeyCount(), 0);
}

TEST_F(LayerFilterTest, SampleWalkStepsHalfTheIntervalAndEndsOnTheFalloffEnd) {
    CDmeFloatLog* log = TwoLayerLog<float>({{0, 0}, {4000, 4000}});
    Filter(log, MakeTimeSelection(0, 1000, 3000, 3100), kStraightHold, true, false);
    std::vector<int> expected;
    // The walk takes steps of 250 from the falloff start. After 3000 the next step, 3250, would
    // pass the falloff end, so the last key is put exactly on 3100, only 100 further on.
    for (int t = 0; t <= 3000; t += 250) expected.push_back(t);
    expected.push_back(3100);
    std::vector<int> times;
    for (const auto& [t, v] : Keys(Top(log))) times.push_back(t);
    EXPECT_EQ(times, expected);
}

TEST_F(LayerFilterTest, RefusedFiltersLeaveTheTargetAlone) {
    CDmeFloatLog* log = TwoLayerLog<float>({{0, 1}, {1000, 2}});
    Fill(Top(log), {{500, 9.0f}});
    // An interval of 0 is refused even with resampling off, and the target is not emptied first.
    Filter(log, MakeTimeSelection(0, 0, 1000, 1000, 0), kStraightHold, false, false);
    ExpectKeysNear(Keys(Top(log)), {{500, 9}});
    // Source and target are the same layer. Filtering empties the target before writing, so going
    // ahead would destroy the input.
    log->FilterLayerOverTimeSelection(nullptr, 1, MakeTimeSelection(0, 0, 1000, 1000), kSmooth, false, false, Top(log),
                                      Top(log));
    ExpectKeysNear(Keys(Top(log)), {{500, 9}});
    // A one-tick sample grid over all of time would be four billion keys.
    for (int kind : {kSmooth, kNoise, kStraightHold}) {
        Filter(log, MakeTimeSelection(DmeTime_t::kMinTicks, 0, 1000, DmeTime_t::kMaxTicks, 1), kind, true, false);
        ExpectKeysNear(Keys(Top(log)), {{500, 9}});
    }
}

TEST_F(LayerFilterTest, SmoothingAveragesOverTheWindow) {
    CDmeFloatLog* log = TwoLayerLog<float>({{0, 0}, {1000, 6}, {2000, 0}, {3000, 6}});
    // An interval of 1000 gives a window of 950 to either side. The key at 1000 averages 0.3 (at
    // 50), 6 and 0.3 (at 1950), which is 2.2; the key at 2000 averages 5.7, 0 and 5.7, which is
    // 3.8. The keys at both ends of the selection keep their values.
    Filter(log, MakeTimeSelection(0, 0, 3000, 3000, 1000), kSmooth, false, false);
    ExpectKeysNear(Keys(Top(log)), {{0, 0}, {1000, 2.2f}, {2000, 3.8f}, {3000, 6}});
}

TEST_F(LayerFilterTest, SmoothingFadesTheFalloffsBackTowardTheSource) {
    // Window 475: the key at 1000 averages 3.15 (at 525), 6 and 3.15 (at 1475).
    CDmeFloatLog* log = TwoLayerLog<float>({{0, 0}, {1000, 6}, {2000, 0}, {3000, 6}, {4000, 0}});
    Filter(log, MakeTimeSelection(0, 2000, 2000, 4000), kSmooth, false, true);
    const float smoothed = (6.0f * 0.525f + 6.0f + 6.0f * 0.525f) * 0.33333334f;
    const FloatKeys keys = Keys(Top(log));
    ASSERT_EQ(keys.size(), 5u);
    // The key at 1000 has weight 0.5, so it mixes equal parts of the source's 6 and the smoothed
    // 4.1, giving 5.05. The key at 3000 mirrors it on the other falloff.
    EXPECT_NEAR(keys[1].second, 0.5f * 6.0f + 0.5f * smoothed,
                1e-4f);  // half way down the falloff
    EXPECT_NEAR(keys[3].second, 0.5f * 6.0f + 0.5f * smoothed, 1e-4f);
}

// Keys written in order keep their own step flags: a later key does not
// inherit the flag of a stepped key before it.
TEST_F(LayerFilterTest, KeyWalksKeepEachKeysOwnStepFlag) {
    for (int kind : {kSmooth, kNoise, kEaseIn, kStraightHold}) {
        CDmeFloatLog* log = TwoLayerLog<float>({{0, 2}, {1000, 4}, {2000, 0}, {3000, 6}, {4000, 1}});
        // A key already sits at 1000, so this replaces it, as the count of 5 below confirms. The
        // last argument marks the segment after it as stepped.
        log->GetTypedLayer(0)->InsertKey(DmeTime_t(1000), 4.0f, 1);
        Filter(log, MakeTimeSelection(0, 1000, 3000, 4000), kind, false, false);
        const CDmeFloatLogLayer* top = Top(log);
        ASSERT_EQ(top->GetKeyCount(), 5) << kind;
        for (int i = 0; i < 5; ++i) EXPECT_EQ(top->IsSegmentNonInterpolated(i), i == 1) << kind << " key " << i;
    }
}

TEST_F(LayerFilterTest, KeysOutsideTheSelectionNeverReachTheTarget) {
    CDmeFloatLog* log = TwoLayerLog<float>({{-500, 1}, {0, 1}, {1000, 1}, {2000, 1}, {2500, 1}});
    for (int kind : {kSmooth, kNoise, kEaseOut, kStraightHold}) {
        // The source has keys exactly on the falloff ends, 0 and 2000, so those must be the first
        // and last in the target. The ones at -500 and 2500 lie outside and must not appear.
        Filter(log, MakeTimeSelection(0, 500, 1500, 2000), kind, false, true);
        EXPECT_EQ(Top(log)->GetBeginTime(), DmeTime_t(0)) << kind;
        EXPECT_EQ(Top(log)->GetEndTime(), DmeTime_t(2000)) << kind;
    }
}

// The noise of the holding types survives only where the weight is 1, but
// every written key still draws.
TEST_F(LayerFilterTest, NoiseOfHoldingTypesKeepsTheFalloffsButStillDraws) {
    const LogTimeSelectionParams params = MakeTimeSelection(0, 1000, 3000, 4000);
    {
        CDmeIntLog* log = TwoLayerLog<int>({{0, 100}, {500, 100}, {2000, 100}, {3500, 100}, {4000, 100}});
        StubRandom random;
        Filter(log, params, kNoise, false, true, &random);
        // One draw per written key, also where the noise is then discarded. The position in the
        // random stream thus depends on the number of keys and not on their weights.
        EXPECT_EQ(random.draws, 5);
        // The full offset is 100 * 0.05 = 5. Keys 500 and 3500 have weight 0.5, but an int is not
        // faded: it keeps its source value until the weight reaches 1.
        EXPECT_EQ(Keys(Top(log)),
                  (std::vector<std::pair<int, int>>{{0, 100}, {500, 100}, {2000, 105}, {3500, 100}, {4000, 100}}));
    }
    {
        const Vector4D v(20, 40, 60, -80);
        CDmeVector4Log* log = TwoLayerLog<Vector4D>({{0, v}, {500, v}, {2000, v}, {3500, v}, {4000, v}});
        StubRandom random;
        Filter(log, params, kNoise, false, true, &random);
        // Four components in five keys make 20 draws.
        EXPECT_EQ(random.draws, 20);
        const auto keys = Keys(Top(log));
        ASSERT_EQ(keys.size(), 5u);
        // Each component moves by 5 percent of its own size. The offset for -80 is +4, giving -76,
        // so the amplitude comes from the absolute value.
        for (const auto& [t, value] : keys) EXPECT_EQ(value, t == 2000 ? Vector4D(21, 42, 63, -76) : v) << t;
    }
}

TEST_F(LayerFilterTest, FloatNoiseIsFadedByTheWeight) {
    CDmeFloatLog* log = TwoLayerLog<float>({{0, 10}, {500, 10}, {2000, 10}, {4000, 10}});
    StubRandom random;
    // The key at 500 has weight 0.5 and keeps half of the offset, 0.25; the keys at 0 and 4000
    // have weight 0 and do not move.
    Filter(log, MakeTimeSelection(0, 1000, 3000, 4000), kNoise, false, true, &random);
    // Amplitude 10 x 0.05 = 0.5.
    ExpectKeysNear(Keys(Top(log)), {{0, 10}, {500, 10.25f}, {2000, 10.5f}, {4000, 10}});
}

TEST_F(LayerFilterTest, SeededNoiseRepeatsExactly) {
    const auto run = [&] {
        CDmeFloatLog* log = TwoLayerLog<float>({{0, 10}, {1000, 20}, {2000, 30}, {3000, 10}});
        // Every run needs its own source with the same seed. A shared one would continue its
        // stream in the second run and give other values.
        RandomNumberSource random(7);
        Filter(log, MakeTimeSelection(0, 1000, 2000, 3000), kNoise, true, true, &random);
        return Keys(Top(log));
    };
    const FloatKeys first = run();
    EXPECT_EQ(first, run());
    ASSERT_FALSE(first.empty());
    // The falloff ends have weight 0, so they equal the source exactly whatever was drawn.
    EXPECT_EQ(first.front(), (std::pair<int, float>{0, 10}));
    EXPECT_EQ(first.back(), (std::pair<int, float>{3000, 10}));
}

TEST_F(LayerFilterTest, EaseMovesFalloffKeysByTheCurveDifference) {
    // Left falloff rises 0 -> 10, right falls 10 -> 0; linear weights.
    const FloatKeys source = {{0, 0}, {500, 5}, {1000, 10}, {2000, 10}, {2500, 5}, {3000, 0}};
    for (int kind : {kEaseIn, kEaseOut}) {
        CDmeFloatLog* log = TwoLayerLog<float>(source);
        // Resampling is requested, yet the expected times are just those of the source: an ease
        // moves existing keys and adds no samples.
        Filter(log, MakeTimeSelection(0, 1000, 2000, 3000), kind, true, true);
        const float e = std::clamp(GetInterpolatorCurveValue(kind, 0.5f), 0.0f, 1.0f);
        // The falloff keys sit at linear weight 0.5, and k is the gap between that and the eased
        // weight. It scales hold minus outer value, here 10 on both sides. If the curve gave 0.3,
        // k would be 0.2 and the key would go from 5 to 7.
        const float k = 0.5f - e;
        ExpectKeysNear(Keys(Top(log)),
                       {{0, 0}, {500, 5 + 10 * k}, {1000, 10}, {2000, 10}, {2500, 5 + 10 * k}, {3000, 0}},
                       kind == kEaseIn ? "ease in" : "ease out");

        // Without the weight the keys in the selection are copied.
        Filter(log, MakeTimeSelection(0, 1000, 2000, 3000), kind, false, false);
        ExpectKeysNear(Keys(Top(log)), source);
    }
}

// Colour eases by k times the signed difference: a falloff that darkens
// toward the hold changes too, and the key at t0 (weight 0) stays.
TEST_F(LayerFilterTest, ColorEaseScalesTheSignedDifference) {
    const Color bright(200, 100, 0, 255), dark(0, 100, 200, 255);
    CDmeColorLog* log = TwoLayerLog<Color>({{0, bright}, {500, Color(100, 100, 100, 255)}, {1000, dark}, {2000, dark}});
    const float k = 0.5f - std::clamp(GetInterpolatorCurveValue(kEaseIn, 0.5f), 0.0f, 1.0f);
    // With k at 0 the middle key would not move and the test would prove nothing.
    ASSERT_GT(k, 0.0f);
    Filter(log, MakeTimeSelection(0, 1000, 2000, 2000), kEaseIn, false, true);
    const auto keys = Keys(Top(log));
    ASSERT_EQ(keys.size(), 4u);
    EXPECT_EQ(keys[0].second, bright);
    // From bright to dark, red changes by -200, blue by +200, and green and alpha not at all. The
    // cast cuts toward zero, so the offset must be truncated before it is added to 100; truncating
    // the negative sum's parts differently could shift red by one.
    const int dr = int(double(k) * -200.0), db = int(double(k) * 200.0);
    EXPECT_EQ(keys[1].second, Color(100 + dr, 100, 100 + db, 255));
    EXPECT_EQ(keys[2].second, dark);
}

TEST_F(LayerFilterTest, ConstantRotationStaysConstantUnderBothEases) {
    const Quaternion q = RotationAboutZ(90);
    CDmeQuaternionLog* log = TwoLayerLog<Quaternion>({{0, q}, {500, q}, {1000, q}, {2000, q}, {2500, q}, {3000, q}});
    for (int kind : {kEaseIn, kEaseOut}) {
        Filter(log, MakeTimeSelection(0, 1000, 2000, 3000), kind, false, true);
        const auto keys = Keys(Top(log));
        ASSERT_EQ(keys.size(), 6u);
        for (const auto& [t, v] : keys) {
            // The absolute value is needed because v and -v are the same rotation; a result of 1
            // means equal up to sign.
            const float dot = std::fabs(v.x * q.x + v.y * q.y + v.z * q.z + v.w * q.w);
            EXPECT_NEAR(dot, 1.0f, 1e-6f) << kind << " at " << t;
        }
    }
}

TEST_F(LayerFilterTest, RotationEaseTurnsByTheEdgeRotation) {
    // From Z0 at t0 to Z90 at t1: the difference is Z90, so a falloff key
    // turns by k x 90 degrees about z.
    CDmeQuaternionLog* log =
        TwoLayerLog<Quaternion>({{0, RotationAboutZ(0)}, {500, RotationAboutZ(45)}, {1000, RotationAboutZ(90)}});
    // t1, t2 and t3 coincide, so only the left falloff has any length. Unlike the straight hold,
    // an ease still produces keys when the hold is empty.
    Filter(log, MakeTimeSelection(0, 1000, 1000, 1000), kEaseIn, false, true);
    const float k = 0.5f - std::clamp(GetInterpolatorCurveValue(kEaseIn, 0.5f), 0.0f, 1.0f);
    const Quaternion v = Top(log)->GetKeyValue(1), want = RotationAboutZ(45 + 90 * k);
    EXPECT_NEAR(std::fabs(v.x * want.x + v.y * want.y + v.z * want.z + v.w * want.w), 1.0f, 1e-6f);
}

// --- blend into the top layer
// -----------------------------------------------------------------

TEST_F(LayerFilterTest, TopLayerBlendIsOneUndoStepAndLeavesNoScratchLayer) {
    CDmeFloatLog* log = nullptr;
    {
        // Building the log must not be recorded, since the test later expects the blend to be the
        // only step in the history.
        CUndoSuspendGuard suspend;
        log = FloatLog({{0, 0}, {4000, 0}}, {{{1000, 8}, {2000, 8}, {3000, 8}}});
    }
    const FloatKeys before = Keys(log->GetTypedLayer(1));
    // Taken before the blend and compared after it, so a temporary layer left behind by the blend
    // would show up as an extra element.
    const int elements = g_pDataModel->GetAllocatedElementCount();
    g_pDataModel->SetUndoEnabled(true);
    g_pDataModel->PushUndo("blend", "blend");
    log->BlendTopLayerWithLayer(MakeTimeSelection(0, 1500, 2500, 4000), 0);
    g_pDataModel->PopUndo();

    const FloatKeys after = Keys(log->GetTypedLayer(1));
    EXPECT_NE(after, before);
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), elements);
    std::vector<UndoInfo_t> history;
    g_pUndoManager->GetUndoInfo(history);
    // Exactly one group start in the history means that a single Undo takes back the whole blend,
    // however many changes it made.
    EXPECT_EQ(std::count_if(history.begin(), history.end(), [](const UndoInfo_t& info) { return info.bGroupStart; }),
              1);
    g_pUndoManager->Undo();
    EXPECT_FALSE(g_pUndoManager->HasUndoData());
    EXPECT_EQ(Keys(log->GetTypedLayer(1)), before);
    g_pUndoManager->Redo();
    EXPECT_EQ(Keys(log->GetTypedLayer(1)), after);
}

TEST_F(LayerFilterTest, TopLayerBlendGuardsLeaveTheTopAlone) {
    CDmeFloatLog* log = FloatLog({{0, 0}, {4000, 0}}, {{{1000, 8}, {3000, 8}}});
    const FloatKeys before = Keys(log->GetTypedLayer(1));
    // Three inputs that must be refused: a negative resample interval, the top layer blended with
    // itself (index 1), and a layer index below 0.
    LogTimeSelectionParams negative = MakeTimeSelection(0, 1500, 2500, 4000, -1);
    log->BlendTopLayerWithLayer(negative, 0);
    log->BlendTopLayerWithLayer(MakeTimeSelection(0, 1500, 2500, 4000), 1);
    log->BlendTopLayerWithLayer(MakeTimeSelection(0, 1500, 2500, 4000), -1);
    EXPECT_EQ(Keys(log->GetTypedLayer(1)), before);
}

namespace {

// Gives 1 for equal rotations whatever their signs, and less the further they are apart.
float RotationDot(const Quaternion& a, const Quaternion& b) {
    return std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
}

}  // namespace

// The turn is the rotation from the outer border to the hold border, as
// float's hold - outer, so non-identity outer values show it: Z30 at t0 and
// Z90 at t1 turn the left falloff by k x 60 degrees, Z90 at t2 and Z10 at t3
// the right one by k x 80.
TEST_F(LayerFilterTest, RotationEaseTurnsByTheEdgeDifferenceOnBothSides) {
    const std::vector<std::pair<int, Quaternion>> source = {
        {0, RotationAboutZ(30)},    {500, RotationAboutZ(60)},  {1000, RotationAboutZ(90)},
        {2000, RotationAboutZ(90)}, {2500, RotationAboutZ(50)}, {3000, RotationAboutZ(10)}};
    for (int kind : {kEaseIn, kEaseOut}) {
        const float k = 0.5f - std::clamp(GetInterpolatorCurveValue(kind, 0.5f), 0.0f, 1.0f);
        // A zero k would let the test pass without any turn.
        ASSERT_NE(k, 0.0f) << kind;
        for (const float strength : {1.0f, 0.5f}) {
            CDmeQuaternionLog* log = TwoLayerLog<Quaternion>(source);
            Filter(log, MakeTimeSelection(0, 1000, 2000, 3000), kind, false, true, nullptr, strength);
            const auto keys = Keys(Top(log));
            ASSERT_EQ(keys.size(), source.size());
            // Strength scales the turn, so at 0.5 the key at 500 turns by k x 30 degrees. The
            // falloff ends and hold borders keep their angles at either strength.
            const float want[] = {30, 60 + 60 * k * strength, 90, 90, 50 + 80 * k * strength, 10};
            for (size_t i = 0; i < keys.size(); ++i)
                EXPECT_NEAR(RotationDot(keys[i].second, RotationAboutZ(want[i])), 1.0f, 1e-6f)
                    << kind << " strength " << strength << " at " << keys[i].first;
        }
    }
}

// Rotation jitter draws one offset per Euler angle; with a fixed seed the
// result repeats exactly, and the falloff ends (weight 0) keep the source.
TEST_F(LayerFilterTest, SeededRotationJitterRepeatsAndKeepsTheFalloffEnds) {
    const std::vector<std::pair<int, Quaternion>> source = {
        {0, RotationAboutZ(10)}, {1000, RotationAboutZ(40)}, {2000, RotationAboutZ(80)}, {3000, RotationAboutZ(20)}};
    for (const bool resample : {false, true}) {
        const auto run = [&] {
            CDmeQuaternionLog* log = TwoLayerLog<Quaternion>(source);
            RandomNumberSource random(7);
            Filter(log, MakeTimeSelection(0, 1000, 2000, 3000), kNoise, resample, true, &random, 20.0f);
            return Keys(Top(log));
        };
        const auto first = run();
        EXPECT_EQ(first, run()) << "resample " << resample;
        // Resampling 0 to 3000 in steps of 250 gives 13 keys, and the last step lands on the end,
        // so no closing key is added.
        ASSERT_EQ(first.size(), resample ? 13u : 4u);
        EXPECT_EQ(first.front().first, 0);
        EXPECT_EQ(first.back().first, 3000);
        EXPECT_NEAR(RotationDot(first.front().second, source.front().second), 1.0f, 1e-6f);
        EXPECT_NEAR(RotationDot(first.back().second, source.back().second), 1.0f, 1e-6f);
        // The hold is jittered: the noise did reach the keys.
        const Quaternion held = first[resample ? 4 : 1].second;
        EXPECT_LT(RotationDot(held, RotationAboutZ(40)), 1.0f - 1e-6f) << "resample " << resample;
    }
}
