/*
 * Exercises the editing and reading of typed log layers: range copies, clipping, shifting,
 * resampling, filters, ramps, key reduction and compression. The tests build small layers through
 * the fixture, run an operation on them and compare the times and values left behind. Compression
 * is lossy and keeps the values in a blob instead of the value array, so checks against the
 * original values often need a tolerance.
 */
#include <cmath>
#include <cstring>

#include "datamodel/undomanager.h"
#include "elements/logs/curveinfo.h"
#include "elements/logs/logthresholds.h"
#include "logtestutil.h"

namespace {

class TypedLayerEditTest : public LogTest {
protected:
    // The reduction thresholds live outside the log, so they are reset here; a value changed by
    // one test would otherwise carry over into the next.
    void TearDown() override {
        ResetKeyReductionThresholds();
        LogTest::TearDown();
    }
    // Makes a new log on every call and returns its layer 0, so two layers built in one test share
    // no keys or curve info.
    template <class T>
    CDmeTypedLogLayer<T>* Layer(const std::vector<std::pair<int, T>>& keys = {}) {
        CDmeTypedLogLayer<T>* layer = CreateTypedLog<T>(file)->GetTypedLayer(0);
        Fill(layer, keys);
        return layer;
    }
    // Times come back in tenths of a millisecond, the unit of the ints that the tests pass to
    // DmeTime_t.
    template <class T>
    static std::vector<int> Times(const CDmeTypedLogLayer<T>* layer) {
        std::vector<int> out;
        for (int i = 0; i < layer->GetKeyCount(); ++i) out.push_back(layer->GetKeyTime(i).GetTenthsOfMS());
        return out;
    }
};

using FloatKeys = std::vector<std::pair<int, float>>;

TEST_F(TypedLayerEditTest, CopiesTakeTheirRangeOfTheSource) {
    CDmeFloatLogLayer* source = Layer<float>({{0, 0.0f}, {50, 5.0f}, {100, 10.0f}});
    CDmeFloatLogLayer* copy = Layer<float>({{7, 7.0f}});

    // The copy's old key at 7 is gone afterwards. Samples interpolate the source: 30 lies 0.6 of
    // the way from 0 to 50, so its value is 0.6 * 5 = 3.
    copy->CopyResampledLayer(source, DmeTime_t(0), DmeTime_t(100), false, DmeTime_t(30));
    EXPECT_EQ(Keys(copy), (FloatKeys{{0, 0.0f}, {30, 3.0f}, {60, 6.0f}}));  // the end is not sampled
    copy->CopyResampledLayer(source, DmeTime_t(0), DmeTime_t(100), true, DmeTime_t(0));  // would never end
    EXPECT_EQ(copy->GetKeyCount(), 3);

    // With true as the last argument the times are moved so that the range starts at 0: 50 - 40 =
    // 10 and 100 - 40 = 60. The call below passes false and keeps the source times. Keys exactly
    // on a range border are copied, here 100 and below 0.
    copy->CopyPartialLayer(source, DmeTime_t(40), DmeTime_t(100), true);
    EXPECT_EQ(Keys(copy), (FloatKeys{{10, 5.0f}, {60, 10.0f}}));
    copy->CopyPartialLayer(source, DmeTime_t(0), DmeTime_t(60), false);
    EXPECT_EQ(Keys(copy), (FloatKeys{{0, 0.0f}, {50, 5.0f}}));

    copy->ClearKeys();
    // The value is read at the source time 25, half way from 0 to 5, and stored at the unrelated
    // time 3.
    copy->InsertKeyFromLayer(DmeTime_t(3), source, DmeTime_t(25));
    EXPECT_EQ(Keys(copy), (FloatKeys{{3, 2.5f}}));
}

TEST_F(TypedLayerEditTest, ACompressedSourceIsCopiedDecoded) {
    CDmeVector3LogLayer* source = Layer<Vector>({{0, Vector(0, 0, 0)}, {10, Vector(1, 2, 3)}, {20, Vector(2, 4, 6)}});
    source->Compress();
    ASSERT_TRUE(source->IsCompressed());
    CDmeVector3LogLayer* copy = Layer<Vector>();
    copy->CopyPartialLayer(source, DmeTime_t(0), DmeTime_t(20), false);
    ASSERT_EQ(copy->GetKeyCount(), 3);
    EXPECT_FALSE(copy->IsCompressed());
    // Both sides are decoded from the same blob, so they match exactly. The original 6 below needs
    // a tolerance, since compressing has already changed the value a little.
    for (int i = 0; i < 3; ++i) EXPECT_EQ(copy->GetKeyValue(i), source->GetKeyValue(i)) << i;
    EXPECT_NEAR(copy->GetKeyValue(2).z, 6.0f, 0.01f);
    EXPECT_TRUE(source->IsCompressed());  // reading a source leaves it as it is
}

TEST_F(TypedLayerEditTest, ClipMovesTheKeysAtTheCutsToThem) {
    struct Case {
        int start, end;
        FloatKeys keys;
    };
    // In the first case the outer keys land on the cuts with the curve's value there: 25 is half
    // way from 0 to 5, giving 2.5, and 75 half way from 5 to 10, giving 7.5.
    const Case cases[] = {
        {25, 75, {{25, 2.5f}, {50, 5.0f}, {75, 7.5f}}},
        {-10, 50, {{0, 0.0f}, {50, 5.0f}}},               // a start before the first key keeps the front
        {50, -10, {{50, 5.0f}, {100, 10.0f}}},            // an end before the first key cuts nothing at the back
        {0, 100, {{0, 0.0f}, {50, 5.0f}, {100, 10.0f}}},
    };
    for (const Case& c : cases) {
        CDmeFloatLogLayer* layer = Layer<float>({{0, 0.0f}, {50, 5.0f}, {100, 10.0f}});
        layer->ClipToTimeRange(DmeTime_t(c.start), DmeTime_t(c.end));
        EXPECT_EQ(Keys(layer), c.keys) << c.start << ".." << c.end;
    }
}

TEST_F(TypedLayerEditTest, ShiftedRangeWithoutShiftsRampsTheInside) {
    CDmeFloatLogLayer* source = Layer<float>({{0, 0.0f}, {10, 9.0f}, {20, 3.0f}, {30, 4.0f}, {40, 8.0f}});
    CDmeFloatLogLayer* target = Layer<float>();
    // The last argument is a mask of components, and 7 covers them all. Keys up to 10 and from 30
    // on are copied, while the source's 3 at time 20 is replaced by the ramp between the borders:
    // (9 + 4) / 2 = 6.5.
    target->CopyWithShiftedRange(source, DmeTime_t(10), DmeTime_t(30), DmeTime_t(0), DmeTime_t(0), 7);
    EXPECT_EQ(Keys(target), (FloatKeys{{0, 0.0f}, {10, 9.0f}, {20, 6.5f}, {30, 4.0f}, {40, 8.0f}}));

    // A later end: keys from b move by de, the range ramps to the new end.
    target->ClearKeys();
    target->CopyWithShiftedRange(source, DmeTime_t(10), DmeTime_t(30), DmeTime_t(0), DmeTime_t(10), 7);
    ASSERT_EQ(Times(target), (std::vector<int>{0, 10, 20, 30, 40, 50}));
    EXPECT_FLOAT_EQ(target->GetValueAtTime(DmeTime_t(40)), 4.0f);  // key 30 moved to 40
    EXPECT_FLOAT_EQ(target->GetValueAtTime(DmeTime_t(50)), 8.0f);
    // The ramp now spans 10 to 40, so time 20 is a third of the way: 9 - 5 / 3, about 7.33.
    EXPECT_FLOAT_EQ(target->GetValueAtTime(DmeTime_t(20)), 9.0f + (4.0f - 9.0f) * (10.0f / 30.0f));
}

TEST_F(TypedLayerEditTest, MaskedShiftedRangeKeepsTheOtherComponents) {
    CDmeVector3LogLayer* source = Layer<Vector>({{0, Vector(1, 1, 1)}, {10, Vector(2, 2, 2)}, {20, Vector(3, 3, 3)}});
    CDmeVector3LogLayer* target = Layer<Vector>({{0, Vector(0, 5, 5)}, {20, Vector(0, 7, 7)}});
    // Mask 1 selects x alone. The target has no key at 10, so the new one takes y and z from the
    // target's own curve, half way between 5 and 7.
    target->CopyWithShiftedRange(source, DmeTime_t(0), DmeTime_t(20), DmeTime_t(0), DmeTime_t(0), 1);
    ASSERT_EQ(Times(target), (std::vector<int>{0, 10, 20}));
    EXPECT_EQ(target->GetKeyValue(0), Vector(1, 5, 5));
    EXPECT_EQ(target->GetKeyValue(1), Vector(2, 6, 6));  // x from the ramp, y and z as the target held them
    EXPECT_EQ(target->GetKeyValue(2), Vector(3, 7, 7));
}

TEST_F(TypedLayerEditTest, SetAllKeysReplacesKeysAndGivesCurveLogsTheirDefault) {
    CDmeFloatLog* log = CreateTypedLog<float>(file);
    // The default is set before any key goes in; the loop below expects it on the three keys that
    // SetAllKeys makes.
    static_cast<CDmeFloatCurveInfo*>(log->GetOrCreateCurveInfo())->SetDefaultCurveType(0x0606);
    CDmeFloatLogLayer* layer = log->GetTypedLayer(0);
    Fill(layer, FloatKeys{{5, 1.0f}});
    CUtlVector<DmeTime_t> times;
    CUtlVector<float> values;
    for (int i = 0; i < 3; ++i) times.AddToTail(DmeTime_t(i * 10)), values.AddToTail(float(i));
    layer->SetAllKeys(times, values);
    ASSERT_EQ(Keys(layer), (FloatKeys{{0, 0.0f}, {10, 1.0f}, {20, 2.0f}}));
    for (int i = 0; i < 3; ++i) EXPECT_EQ(layer->GetCurveTypeEntry(i), 0x0606) << i;

    // Three times now face two values. The call must not pair up what it can, which would leave
    // two keys.
    values.RemoveMultipleFromTail(1);
    layer->SetAllKeys(times, values);  // lengths differ
    EXPECT_EQ(layer->GetKeyCount(), 3);
}

TEST_F(TypedLayerEditTest, ResampleCountsFramesOfTheRate) {
    CDmeFloatLogLayer* layer = Layer<float>({{0, 0.0f}, {10000, 1.0f}});
    layer->Resample(FrameRate_t{30, 10000});
    // Frames 0 to 30 cover the 10000 units between the keys, and one more follows: frame 31 starts
    // at 310000 / 30 = 10333 in whole division. Past the last key the layer reads that key's
    // value, hence the min in the expected value.
    ASSERT_EQ(layer->GetKeyCount(), 32);
    for (int f = 0; f < 32; ++f) {
        const int t = f * 10000 / 30;  // the last frame starts past the last key
        EXPECT_EQ(layer->GetKeyTime(f).GetTenthsOfMS(), t) << f;
        EXPECT_NEAR(layer->GetKeyValue(f), std::min(t, 10000) / 10000.0f, 1e-5f) << f;
    }
    // A zero in either part gives no usable frame length, so the layer has to keep its two keys.
    for (const FrameRate_t bad : {FrameRate_t{0, 1}, FrameRate_t{30, 0}}) {
        CDmeFloatLogLayer* other = Layer<float>({{0, 0.0f}, {100, 1.0f}});
        other->Resample(bad);
        EXPECT_EQ(Times(other), (std::vector<int>{0, 100}));
    }
}

TEST_F(TypedLayerEditTest, Filters) {
    CDmeIntLogLayer* ints = Layer<int>({{0, 1}, {10, 2}, {20, 3}, {30, 4}});
    ints->FilterByKeyWindow(-1);  // would average nothing: no change
    EXPECT_EQ(ints->Values()[1], 2);
    // The exact means of 1, 2, 3 and of 2, 3, 4 are 2 and 3, but truncation to int leaves 1 and 2.
    // The first and last keys keep their values.
    ints->FilterByKeyWindow(1);
    EXPECT_EQ(std::vector<int>(ints->Values().Base(), ints->Values().Base() + 4), (std::vector<int>{1, 1, 2, 4}));

    CDmeFloatLogLayer* floats = Layer<float>({{0, 0.0f}, {10, 3.0f}, {20, 0.0f}, {30, 3.0f}});
    // Averages read the unfiltered values: the key at 20 gets (3 + 0 + 3) / 3 = 2. Reading the new
    // 1 at time 10 instead would give 4 / 3.
    floats->FilterByKeyWindow(1);
    EXPECT_EQ(Keys(floats), (FloatKeys{{0, 0.0f}, {10, 1.0f}, {20, 2.0f}, {30, 3.0f}}));

    CDmeColorLogLayer* colors =
        Layer<Color>({{0, Color(0, 0, 0, 0)}, {10, Color(10, 0, 0, 0)}, {20, Color(0, 0, 0, 0)}});
    // The window reaches 10 to either side, so the middle key takes in both neighbours. The end
    // keys stay at 0 although the 10 lies within their reach.
    colors->FilterByTimeWindow(DmeTime_t(10));
    EXPECT_EQ(colors->GetKeyValue(0), Color(0, 0, 0, 0));
    EXPECT_EQ(colors->GetKeyValue(1), Color(3, 0, 0, 0));  // (10 + 0 + 0) / 3 truncated
    EXPECT_EQ(colors->GetKeyValue(2), Color(0, 0, 0, 0));
}

TEST_F(TypedLayerEditTest, Ramps) {
    CDmeFloatLogLayer* floats = Layer<float>({{0, 0.0f}, {10, 7.0f}, {20, 7.0f}, {40, 4.0f}});
    // A range of no length has nothing to ramp, and the call reports that with false.
    EXPECT_FALSE(floats->RampBetweenTimes(DmeTime_t(20), DmeTime_t(20), 7, false, false));
    // The ramp follows time, not key index: 20 is half way to 40 and gets 2, though it is the
    // third of four keys.
    EXPECT_TRUE(floats->RampBetweenTimes(DmeTime_t(0), DmeTime_t(40), 7, false, false));
    EXPECT_EQ(Keys(floats), (FloatKeys{{0, 0.0f}, {10, 1.0f}, {20, 2.0f}, {40, 4.0f}}));

    struct Case {
        bool holdStart, holdEnd;
        int value;
    };
    // An int layer does not ramp; the whole range, its border keys included, takes a single value.
    // That is the start's 1, except with holdStart alone, where it is the end's 9.
    for (const Case& c : {Case{false, false, 1}, Case{true, false, 9}, Case{false, true, 1}}) {
        CDmeIntLogLayer* ints = Layer<int>({{0, 1}, {10, 5}, {20, 9}});
        ints->RampBetweenTimes(DmeTime_t(0), DmeTime_t(20), 7, c.holdStart, c.holdEnd);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(ints->GetKeyValue(i), c.value) << c.holdStart << c.holdEnd << i;
    }

    CDmeVector3LogLayer* points =
        Layer<Vector>({{0, Vector(0, 0, 0)}, {10, Vector(5, 5, 5)}, {20, Vector(2, 2, 2)}});
    EXPECT_TRUE(points->RampBetweenTimes(DmeTime_t(0), DmeTime_t(20), 2, false, false));
    EXPECT_EQ(points->GetKeyValue(1), Vector(5, 1, 5));  // only y ramps
}

TEST_F(TypedLayerEditTest, ValuesByType) {
    CDmeVector4LogLayer* v4 = Layer<Vector4D>({{0, Vector4D(0, 0, 0, 0)}, {100, Vector4D(1, 1, 1, 1)}});
    // Vector4D holds the earlier key's value between keys; interpolation would give 0.5 in each
    // component.
    EXPECT_EQ(v4->GetValueAtTime(DmeTime_t(50)), Vector4D(0, 0, 0, 0));

    CDmeQAngleLogLayer* angles = Layer<QAngle>({{0, QAngle(0, 170, 0)}, {100, QAngle(0, -170, 0)}});
    // From 170 to -170 the short way crosses 180, while a plain mean would be 0. The absolute
    // value accepts both 180 and -180, which are the same angle.
    EXPECT_NEAR(std::fabs(angles->GetValueAtTime(DmeTime_t(50)).y), 180.0f, 0.01f);

    const Quaternion q = Angles_ToQuat(QAngle(10, 20, 30));
    // A quaternion and its negative are the same rotation, so this layer counts as constant. A
    // plain mean of the two would be all zeros, which is no rotation; the dot product below checks
    // that the middle is still q, with either sign.
    const Quaternion minus(-q.x, -q.y, -q.z, -q.w);
    CDmeQuaternionLogLayer* rotations = Layer<Quaternion>({{0, q}, {100, minus}});
    EXPECT_TRUE(rotations->IsConstantValued());
    const Quaternion middle = rotations->GetValueAtTime(DmeTime_t(50));
    EXPECT_NEAR(std::fabs(middle.x * q.x + middle.y * q.y + middle.z * q.z + middle.w * q.w), 1.0f, 1e-5f);

    // Vector compares with a tolerance that lets 0.005 pass as constant, whereas for Vector2D even
    // 0.0001 is a change.
    EXPECT_TRUE(Layer<Vector>({{0, Vector(0, 0, 0)}, {10, Vector(0.005f, 0, 0)}})->IsConstantValued());
    EXPECT_FALSE(Layer<Vector2D>({{0, Vector2D(0, 0)}, {10, Vector2D(0.0001f, 0)}})->IsConstantValued());

    // A time log with curve info interpolates its keys instead of answering the invalid time.
    CDmeTimeLog* timeLog = CreateTypedLog<DmeTime_t>(file);
    timeLog->GetOrCreateCurveInfo();
    Fill(timeLog->GetTypedLayer(0), std::vector<std::pair<int, DmeTime_t>>{{0, DmeTime_t(0)}, {10, DmeTime_t(100)}});
    EXPECT_EQ(timeLog->GetTypedLayer(0)->GetValueAtTime(DmeTime_t(5)), DmeTime_t(50));
}

TEST_F(TypedLayerEditTest, RedundantKeysReductionIsOneUndoableEdit) {
    CDmeIntLogLayer* ints = Layer<int>({{0, 0}, {10, 0}, {20, 0}, {30, 1}, {40, 1}});
    // Undo is on just around the edit, so building the layer is not recorded. The inner scope ends
    // the guard, and with it the undo step, before recording is switched off and Undo runs.
    g_pDataModel->SetUndoEnabled(true);
    {
        CUndoScopeGuard undo("reduce");
        ints->RemoveRedundantKeys(false);
    }
    g_pDataModel->SetUndoEnabled(false);
    // The two keys at the change from 0 to 1 stay; those at 0, 10 and 40 merely repeat a
    // neighbour's value.
    EXPECT_EQ(Times(ints), (std::vector<int>{20, 30}));
    g_pUndoManager->Undo();
    EXPECT_EQ(Times(ints), (std::vector<int>{0, 10, 20, 30, 40}));

    // Long noisy float layers reduce without recursion.
    CDmeFloatLogLayer* noise = Layer<float>();
    // The largest product, 19999 * 7919, is about 158 million and fits an int.
    for (int i = 0; i < 20000; ++i) noise->AppendKey(DmeTime_t(i), float((i * 7919) % 13) * ((i & 1) ? 1.0f : -1.0f));
    noise->RemoveRedundantKeysWithThreshold(0.0f, true);
    EXPECT_GT(noise->GetKeyCount(), 2);
}

TEST_F(TypedLayerEditTest, CompressedLayersDecodeOnRead) {
    CDmeVector3LogLayer* points = Layer<Vector>({{0, Vector(1, 2, 3)}, {10, Vector(1, 2, 3)}, {20, Vector(1, 2, 3)}});
    points->Compress();
    ASSERT_TRUE(points->IsCompressed());
    EXPECT_EQ(points->GetCompressedSize(), 44);
    // The value array is empty while compressed, so readers have to go through GetKeyValue or
    // GetValueAtTime, which decode the blob.
    EXPECT_EQ(points->Values().Count(), 0);
    EXPECT_EQ(points->GetKeyValue(1), Vector(1, 2, 3));
    EXPECT_EQ(points->GetValueAtTime(DmeTime_t(5)), Vector(1, 2, 3));
    EXPECT_TRUE(points->IsCompressed());  // reads never decompress
    points->Compress();                   // already compressed: nothing
    EXPECT_EQ(points->GetCompressedSize(), 44);

    CDmeVector3LogLayer* ramp = Layer<Vector>({{0, Vector(0, 0, 0)}, {10, Vector(1, 0, 0)}, {20, Vector(2, 0, 0)}});
    ramp->Compress();
    ASSERT_EQ(ramp->GetCompressedSize(), 48);
    // Two reads in one expression are two values, not one shared buffer.
    EXPECT_NE(ramp->GetKeyValue(0), ramp->GetKeyValue(2));
    EXPECT_NEAR(ramp->GetKeyValue(1).x, 0.99612415f, 1e-6f);
    // Time 15 is half way between the keys at 10 and 20, so the result is the mean of their
    // decoded values, not of the original 1 and 2.
    EXPECT_NEAR(ramp->GetValueAtTime(DmeTime_t(15)).x, (0.99612415f + ramp->GetKeyValue(2).x) / 2, 1e-5f);
    ramp->InsertKey(DmeTime_t(30), Vector(3, 0, 0));  // edits decompress first
    EXPECT_FALSE(ramp->IsCompressed());
    ASSERT_EQ(ramp->GetKeyCount(), 4);
    // Decompressing does not bring back the original 1: the decoded value becomes the stored one.
    EXPECT_NEAR(ramp->GetKeyValue(1).x, 0.99612415f, 1e-6f);

    // Compression may decline a layer. It must then leave all the values in place and not mark the
    // layer as compressed.
    CDmeVector3LogLayer* far = Layer<Vector>({{0, Vector(0, 0, 0)}, {10, Vector(4000, 0, 0)}, {20, Vector(0, 0, 0)}});
    far->Compress();
    EXPECT_FALSE(far->IsCompressed());
    EXPECT_EQ(far->Values().Count(), 3);

    CDmeFloatLogLayer* floats = Layer<float>({{0, 0.0f}, {10, 1.0f}, {20, 2.0f}});
    floats->Compress();  // no codec: the values stay
    EXPECT_FALSE(floats->IsCompressed());
    EXPECT_EQ(floats->Values().Count(), 3);

    const Quaternion q = Angles_ToQuat(QAngle(10, 20, 30));
    CDmeQuaternionLogLayer* plus = Layer<Quaternion>({{0, q}, {10, q}, {20, q}});
    CDmeQuaternionLogLayer* minus = Layer<Quaternion>({{0, q}, {10, Quaternion(-q.x, -q.y, -q.z, -q.w)}, {20, q}});
    plus->Compress(), minus->Compress();
    ASSERT_TRUE(plus->IsCompressed());
    // Equal sizes come first, because the memcmp below reads that many bytes from both blobs. The
    // sign of a rotation must not show in the encoded bytes.
    ASSERT_EQ(plus->GetCompressedSize(), minus->GetCompressedSize());
    EXPECT_EQ(std::memcmp(plus->CompressedBlob().Get(), minus->CompressedBlob().Get(), plus->GetCompressedSize()), 0);
    minus->Decompress();
    EXPECT_FALSE(minus->IsCompressed());
    EXPECT_EQ(minus->Values().Count(), 3);
}

TEST_F(TypedLayerEditTest, UntrustedBlobsReadInBounds) {
    CDmeVector3LogLayer* source = Layer<Vector>({{0, Vector(0, 0, 0)}, {10, Vector(1, 0, 0)}, {20, Vector(2, 0, 0)}});
    source->Compress();
    const CUtlBinaryBlock blob = source->CompressedBlob();
    for (int cut = 1; cut <= blob.Length(); ++cut) {
        // A flip of -1 leaves the bytes as they are; then bytes 4, 9, 14 and so on are changed one
        // at a time, staying below cut and so inside the vector.
        for (int flip = -1; flip < cut; flip += 5) {
            CDmeVector3LogLayer* layer = Layer<Vector>();
            // A file may give more times than the blob holds keys.
            CUtlVector<DmeTime_t> times;
            // Five times, while the blob was made from three keys.
            for (int i = 0; i < 5; ++i) times.AddToTail(DmeTime_t(i * 10));
            CDmArrayAttributeOp<DmeTime_t>(layer->FindAttribute("times")).CopyArray(times.Base(), times.Count());
            std::vector<uint8_t> bytes(static_cast<const uint8_t*>(blob.Get()),
                                       static_cast<const uint8_t*>(blob.Get()) + cut);
            if (flip >= 0) bytes[flip] ^= 0x5a;
            layer->FindAttribute("compressed")->SetValueBinary(bytes.data(), int(bytes.size()));
            // Covers times before the first key, on and between keys, and past the last one at 40.
            // The results are ignored, since damaged bytes may decode to anything; what counts is
            // that the reads stay in bounds, also for key 7, which does not exist.
            for (int t = -5; t <= 55; t += 5) (void)layer->GetValueAtTime(DmeTime_t(t));
            (void)layer->GetKeyValue(7);
            layer->Decompress();
            // Decompressing yields one value per time, however little the blob holds.
            EXPECT_EQ(layer->Values().Count(), 5) << cut << " " << flip;
        }
    }
    // A codec-less layer with a blob from a file keeps its values; a time
    // past them reads the compressed-key default until the first edit.
    CDmeTimeLogLayer* ticks = Layer<DmeTime_t>({{0, DmeTime_t(4)}, {10, DmeTime_t(5)}});
    // The third time gets no value of its own, so times and values now differ in length: 3 against
    // 2.
    CDmArrayAttributeOp<DmeTime_t>(ticks->FindAttribute("times")).AddToTail(DmeTime_t(20));
    const uint8_t junk[] = {1, 2, 3};
    ticks->FindAttribute("compressed")->SetValueBinary(junk, 3);
    EXPECT_EQ(ticks->GetKeyValue(1), DmeTime_t(5));
    EXPECT_EQ(ticks->GetKeyValue(2), DmeTime_t::InvalidTime());
    EXPECT_EQ(ticks->GetValueAtTime(DmeTime_t(5)), DmeTime_t(4));
    ticks->InsertKey(DmeTime_t(30), DmeTime_t(6));
    EXPECT_FALSE(ticks->IsCompressed());
    // Two old values, a filler for the time at 20 and the new key make four, which puts the 6 at
    // index 3.
    ASSERT_EQ(ticks->Values().Count(), 4);
    EXPECT_EQ(ticks->GetKeyValue(1), DmeTime_t(5));
    EXPECT_EQ(ticks->GetKeyValue(3), DmeTime_t(6));
}

}  // namespace
