// Copies of a layer with retimed keys: the shifted hold, falloff warping and
// spacing by value change.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "elements/logs/logtimeselection.h"
#include "logtestutil.h"

namespace {

// Checks three ways of copying a log layer with its keys moved in time: shifting the hold of a
// time selection, warping keys inside the falloffs, and spacing keys by how much the value
// changes. The fixture builds a log whose layer 0 is the source and whose layer 1 is the output.
// The tests run the copies between those layers and compare the resulting times, values and step
// flags with figures worked out by hand. The output holds a key beforehand, so a copy that added
// to it instead of replacing its keys would fail the comparison.
class RetimeTest : public LogTest {
protected:
    // A log whose base holds the keys, with a layer above it for the
    // output that holds one stray key.
    template <class T>
    CDmeTypedLog<T>* LogWith(const std::vector<std::pair<int, T>>& keys) {
        // A new log already has layer 0, but layer 1 exists only after AddNewLayer, so that call
        // must come before the second Fill.
        CDmeTypedLog<T>* log = CreateTypedLog<T>(file);
        Fill(log->GetTypedLayer(0), keys);
        log->AddNewLayer();
        // The stray time lies well past the source times used in these tests, so a key left over
        // from before the copy shows up as an extra entry at the end of the list.
        Fill(log->GetTypedLayer(1), std::vector<std::pair<int, T>>{{123456, T()}});  // cleared first
        return log;
    }
    // Float keys at the times, each valued by its index.
    CDmeFloatLog* FloatKeysAt(const std::vector<int>& times) {
        std::vector<std::pair<int, float>> keys;
        // With the index as value, an output key tells which source key it came from: {286, 2}
        // style pairs can be matched without relying on their times.
        for (size_t i = 0; i < times.size(); ++i) keys.emplace_back(times[i], float(i));
        return LogWith<float>(keys);
    }
    template <class T>
    static std::vector<int> Times(const CDmeTypedLogLayer<T>* layer) {
        // Returns the times as plain integers in key order, so a wrong order or a duplicate fails
        // the vector comparison as surely as a wrong time does.
        std::vector<int> out;
        for (int i = 0; i < layer->GetKeyCount(); ++i) out.push_back(layer->GetKeyTime(i).GetTenthsOfMS());
        return out;
    }
};

}  // namespace

// A hold key moves by the whole offset, a falloff key by its share of it. With offset 500, the key
// at 1500 is half way through the left falloff and moves 250 to 1750, while 2000 moves the full
// 500 to 2500. The outer borders 1000 and 5000 stay put.
TEST_F(RetimeTest, ShiftedHoldStretchesTheFalloffsAndKeepsTheBorders) {
    struct Case {
        int offset;
        std::vector<int> times;
    };
    // One key on each border, one half way through each falloff and one inside the hold, so each
    // part of the selection is exercised.
    const std::vector<int> source = {1000, 1500, 2000, 3000, 4000, 4500, 5000};
    // The last two rows lose keys because a falloff shrinks to nothing. Offset 1500 is cut to
    // 1000, so the hold lands on 3000 to 5000 and the keys from 4000, 4500 and 5000 all meet at
    // 5000, leaving five keys of seven. Offset -4000 is cut to -1000, and the keys from 1000, 1500
    // and 2000 meet at 1000.
    const Case cases[] = {
        {0, source},
        {500, {1000, 1750, 2500, 3500, 4500, 4750, 5000}},
        {-500, {1000, 1250, 1500, 2500, 3500, 4250, 5000}},
        // Past the right falloff's length: clamped to it, nothing beyond 5000.
        {1500, {1000, 2000, 3000, 4000, 5000}},
        {-4000, {1000, 2000, 3000, 4000, 5000}},
    };
    for (const Case& c : cases) {
        CDmeFloatLog* log = FloatKeysAt(source);
        log->CopyLayerWithShiftedHold(MakeTimeSelection(1000, 2000, 4000, 5000), DmeTime_t(c.offset), log->GetLayer(0),
                                      log->GetLayer(1));
        EXPECT_EQ(Times(log->GetTypedLayer(1)), c.times) << "offset " << c.offset;
    }
}

TEST_F(RetimeTest, ShiftedHoldKeepsValuesAndOwnStepFlags) {
    CDmeFloatLog* log = FloatKeysAt({0, 1000, 2000, 3000});
    // Inserting at a time that already has a key replaces that key, so the source still has four
    // keys and the one at 1000 now starts a step segment.
    log->GetTypedLayer(0)->InsertKey(DmeTime_t(1000), 1.0f, 1);
    log->CopyLayerWithShiftedHold(MakeTimeSelection(0, 1000, 2000, 3000), DmeTime_t(100), log->GetLayer(0),
                                  log->GetLayer(1));
    const CDmeFloatLogLayer* out = log->GetTypedLayer(1);
    EXPECT_EQ(Keys(out), (std::vector<std::pair<int, float>>{{0, 0}, {1100, 1}, {2100, 2}, {3000, 3}}));
    // The flag must travel with its key from 1000 to 1100; the neighbours must not pick it up.
    for (int i = 0; i < out->GetKeyCount(); ++i) EXPECT_EQ(out->IsSegmentNonInterpolated(i), i == 1) << i;
}

// The weight runs from 0 at the outer border to 1 at the hold. Key 1000 has weight 0.5 in the
// 2000-tick left falloff: squared it is 0.25, giving 500, and its root 0.7071 gives 1414. The
// right side mirrors this from 5000, so 4000 goes to 4500 or 3586.
TEST_F(RetimeTest, WarpMovesFalloffKeysBySquareOrRootOfTheWeight) {
    // The keys at -100 and 6000 lie outside the selection and 2500 lies in the hold; those must
    // keep their times.
    const std::vector<int> source = {-100, 0, 1000, 2000, 2500, 3000, 4000, 5000, 6000};
    const LogTimeSelectionParams params = MakeTimeSelection(0, 2000, 3000, 5000);
    CDmeFloatLog* log = FloatKeysAt(source);
    log->WarpKeyTimesInFalloff(params, true, log->GetLayer(0), log->GetLayer(1));
    EXPECT_EQ(Times(log->GetTypedLayer(1)), (std::vector<int>{-100, 0, 500, 2000, 2500, 3000, 4500, 5000, 6000}));
    // The second warp writes into the layer the first one filled. It reads the untouched base, so
    // the results do not build on each other.
    log->WarpKeyTimesInFalloff(params, false, log->GetLayer(0), log->GetLayer(1));
    EXPECT_EQ(Times(log->GetTypedLayer(1)), (std::vector<int>{-100, 0, 1414, 2000, 2500, 3000, 3586, 5000, 6000}));
}

TEST_F(RetimeTest, WarpedKeysThatWouldMeetEndOneTickApart) {
    // Squared, 10 and 20 ticks into a 1000-tick falloff both round to t0.
    CDmeFloatLog* log = FloatKeysAt({0, 10, 20, 1000});
    log->WarpKeyTimesInFalloff(MakeTimeSelection(0, 1000, 1000, 1000), true, log->GetLayer(0), log->GetLayer(1));
    // The two keys that round to 0 are pushed on to 1 and 2 rather than merged, and the values 1
    // and 2 prove that neither was dropped.
    EXPECT_EQ(Keys(log->GetTypedLayer(1)), (std::vector<std::pair<int, float>>{{0, 0}, {1, 1}, {2, 2}, {1000, 3}}));
}

// First and last key stay, and the ones between are placed by the share of the total change
// reached so far. The steps here are 2, 1 and 4, in all 7, so the second key goes to 1000 * 2 / 7
// = 286 and the third to 1000 * 3 / 7 = 429.
TEST_F(RetimeTest, RetimeSpacesKeysByValueChange) {
    CDmeFloatLog* log = LogWith<float>({{0, 0}, {100, 2}, {200, 3}, {1000, 7}});
    log->RetimeKeysByValueChange(LogTimeSelectionParams(), log->GetLayer(0), log->GetLayer(1));
    EXPECT_EQ(Keys(log->GetTypedLayer(1)), (std::vector<std::pair<int, float>>{{0, 0}, {286, 2}, {429, 3}, {1000, 7}}));

    log = LogWith<float>({{0, 0}, {100, 1}, {1000, 3}});
    log->RetimeKeysByValueChange(LogTimeSelectionParams(), log->GetLayer(0), log->GetLayer(1));
    // One of three units of change is reached at the middle key, which gives 1000 / 3 = 333.
    EXPECT_EQ(Times(log->GetTypedLayer(1)), (std::vector<int>{0, 333, 1000}));
}

// Keys whose values do not change still get times of their own.
TEST_F(RetimeTest, RetimedTimesStayStrictlyIncreasing) {
    CDmeFloatLog* flat = LogWith<float>({{0, 0}, {100, 5}, {200, 5}, {300, 5}, {1000, 6}});
    flat->RetimeKeysByValueChange(LogTimeSelectionParams(), flat->GetLayer(0), flat->GetLayer(1));
    // Of a total change of 6, 5 is reached at the second key: 833. The next two keys add no change
    // and would land there too, so they follow one tick apart.
    EXPECT_EQ(Times(flat->GetTypedLayer(1)), (std::vector<int>{0, 833, 834, 835, 1000}));

    CDmeBoolLog* flags = LogWith<bool>({{0, false}, {100, false}, {200, true}, {300, true}, {400, false}});
    flags->RetimeKeysByValueChange(LogTimeSelectionParams(), flags->GetLayer(0), flags->GetLayer(1));
    // A bool flip counts as one unit. There are two flips over 400 ticks, so the first true lands
    // on 200, and the repeats of false and true take the tick after the key before them.
    EXPECT_EQ(Times(flags->GetTypedLayer(1)), (std::vector<int>{0, 1, 200, 201, 400}));

    // No tick to spare: each key keeps room for the ones after it.
    CDmeFloatLog* tight = LogWith<float>({{0, 0}, {1, 5}, {2, 5}, {3, 9}});
    tight->RetimeKeysByValueChange(LogTimeSelectionParams(), tight->GetLayer(0), tight->GetLayer(1));
    // By value the second key would go to 3 * 5 / 9, rounded to 2, but that leaves no tick for the
    // third key before the last one at 3, so it is held back to 1.
    EXPECT_EQ(Times(tight->GetTypedLayer(1)), (std::vector<int>{0, 1, 2, 3}));
}

// A rotation's change is its angle, and colour darkening counts as much as
// brightening: two equal steps put the middle key half way.
TEST_F(RetimeTest, RotationAndColorChangesAreSymmetric) {
    CDmeQuaternionLog* rotation =
        LogWith<Quaternion>({{0, RotationAboutZ(0)}, {100, RotationAboutZ(90)}, {1000, RotationAboutZ(180)}});
    rotation->RetimeKeysByValueChange(LogTimeSelectionParams(), rotation->GetLayer(0), rotation->GetLayer(1));
    // Both turns are 90 degrees, so the middle key moves from 100 to half of 1000.
    EXPECT_EQ(Times(rotation->GetTypedLayer(1)), (std::vector<int>{0, 500, 1000}));

    const Color dark(0, 0, 0, 255), lit(30, 40, 0, 255);
    CDmeColorLog* colour = LogWith<Color>({{0, dark}, {100, lit}, {1000, dark}});
    colour->RetimeKeysByValueChange(LogTimeSelectionParams(), colour->GetLayer(0), colour->GetLayer(1));
    EXPECT_EQ(Times(colour->GetTypedLayer(1)), (std::vector<int>{0, 500, 1000}));
}

TEST_F(RetimeTest, EmptySourceClearsTheOutputAndNullLayersChangeNothing) {
    // The base is empty and the output holds just the stray key, whose survival or removal is what
    // the counts below detect.
    CDmeFloatLog* log = LogWith<float>({});
    const LogTimeSelectionParams params = MakeTimeSelection(0, 1000, 2000, 3000);
    log->CopyLayerWithShiftedHold(params, DmeTime_t(100), log->GetLayer(0), nullptr);
    log->WarpKeyTimesInFalloff(params, true, nullptr, log->GetLayer(1));
    // Here source and output are the same layer, and its one key must still be there afterwards.
    log->RetimeKeysByValueChange(params, log->GetLayer(1), log->GetLayer(1));
    EXPECT_EQ(log->GetTypedLayer(1)->GetKeyCount(), 1);

    log->CopyLayerWithShiftedHold(params, DmeTime_t(100), log->GetLayer(0), log->GetLayer(1));
    EXPECT_EQ(log->GetTypedLayer(1)->GetKeyCount(), 0);
    // The output is refilled between the calls, so each copy has a key of its own to clear and
    // cannot pass on the work of the one before.
    Fill(log->GetTypedLayer(1), std::vector<std::pair<int, float>>{{5, 1.0f}});
    log->WarpKeyTimesInFalloff(params, true, log->GetLayer(0), log->GetLayer(1));
    EXPECT_EQ(log->GetTypedLayer(1)->GetKeyCount(), 0);
    Fill(log->GetTypedLayer(1), std::vector<std::pair<int, float>>{{5, 1.0f}});
    log->RetimeKeysByValueChange(params, log->GetLayer(0), log->GetLayer(1));
    EXPECT_EQ(log->GetTypedLayer(1)->GetKeyCount(), 0);
}

// --- rotations -------------------------------------------------------------------------------

namespace {

using QuaternionKeys = std::vector<std::pair<int, Quaternion>>;

// Keys every 500 ticks from 0 to 3000, each turned 10 degrees further about z.
QuaternionKeys RotationKeysEvery500() {
    QuaternionKeys keys;
    // The angle is the time divided by 50, so key i is turned i * 10 degrees: the key at 1500 is
    // number 3 and has 30 degrees.
    for (int t = 0; t <= 3000; t += 500) keys.emplace_back(t, RotationAboutZ(float(t) / 50.0f));
    return keys;
}

}  // namespace

// The retimed copies move rotation keys as they move any others: same times,
// and every key keeps its own rotation, also when the source is compressed.
TEST_F(RetimeTest, RotationKeysRetimeByTheSelection) {
    struct Case {
        const char* what;
        std::function<void(CDmeQuaternionLog*, const LogTimeSelectionParams&)> run;
        std::vector<int> times;
    };
    // The key at 500 is half way through the left falloff. Shifting the hold by 100 moves it 50,
    // squaring puts it at 250, and the root at 707. The key at 2500 mirrors the warps, at 2750 and
    // 2293.
    const Case cases[] = {
        {"hold shifted by 100",
         [](CDmeQuaternionLog* log, const LogTimeSelectionParams& p) {
             log->CopyLayerWithShiftedHold(p, DmeTime_t(100), log->GetLayer(0), log->GetLayer(1));
         },
         {0, 550, 1100, 1600, 2100, 2550, 3000}},
        {"warp squared",
         [](CDmeQuaternionLog* log, const LogTimeSelectionParams& p) {
             log->WarpKeyTimesInFalloff(p, true, log->GetLayer(0), log->GetLayer(1));
         },
         {0, 250, 1000, 1500, 2000, 2750, 3000}},
        {"warp root",
         [](CDmeQuaternionLog* log, const LogTimeSelectionParams& p) {
             log->WarpKeyTimesInFalloff(p, false, log->GetLayer(0), log->GetLayer(1));
         },
         {0, 707, 1000, 1500, 2000, 2293, 3000}},
    };
    const LogTimeSelectionParams params = MakeTimeSelection(0, 1000, 2000, 3000);
    for (const bool compressed : {false, true}) {
        for (const Case& c : cases) {
            CDmeQuaternionLog* log = LogWith<Quaternion>(RotationKeysEvery500());
            CDmeQuaternionLogLayer* source = log->GetTypedLayer(0);
            if (compressed) {
                // The source is compressed in place after filling, and the assert makes sure that
                // the second pass really reads compressed keys.
                source->Compress();
                ASSERT_TRUE(source->IsCompressed());
            }
            c.run(log, params);
            const CDmeQuaternionLogLayer* out = log->GetTypedLayer(1);
            EXPECT_EQ(Times(out), c.times) << c.what << (compressed ? ", compressed" : "");
            ASSERT_EQ(out->GetKeyCount(), source->GetKeyCount()) << c.what;
            for (int i = 0; i < out->GetKeyCount(); ++i) {
                const Quaternion v = out->GetKeyValue(i), want = source->GetKeyValue(i);
                // A quaternion and its negative are the same rotation, so the absolute dot product
                // is compared with 1 instead of the components one by one.
                EXPECT_NEAR(std::fabs(v.x * want.x + v.y * want.y + v.z * want.z + v.w * want.w), 1.0f, 1e-6f)
                    << c.what << " key " << i;
                // This measures against the angle first written, not the source layer, so it also
                // notices a rotation changed on the source side, within a tolerance of 0.1
                // degrees.
                EXPECT_NEAR(Quat_ToAngles(v).y, float(i * 10), 0.1f) << c.what << " key " << i;
            }
        }
    }
}

TEST_F(RetimeTest, WarpedRotationKeysThatWouldMeetEndOneTickApart) {
    CDmeQuaternionLog* log =
        LogWith<Quaternion>({{0, RotationAboutZ(0)}, {10, RotationAboutZ(10)}, {20, RotationAboutZ(20)},
                             {1000, RotationAboutZ(30)}});
    // Replaces the key at 10 with one that starts a step segment. It is pushed from 0 to 1 by the
    // warp and must keep its flag there.
    log->GetTypedLayer(0)->InsertKey(DmeTime_t(10), RotationAboutZ(10), 1);
    log->WarpKeyTimesInFalloff(MakeTimeSelection(0, 1000, 1000, 1000), true, log->GetLayer(0), log->GetLayer(1));
    const CDmeQuaternionLogLayer* out = log->GetTypedLayer(1);
    EXPECT_EQ(Times(out), (std::vector<int>{0, 1, 2, 1000}));
    for (int i = 0; i < out->GetKeyCount(); ++i) EXPECT_EQ(out->IsSegmentNonInterpolated(i), i == 1) << i;
}
