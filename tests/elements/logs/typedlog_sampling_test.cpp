// Layers rebuilt at key times: another layer's values at a layer's key
// times, and time and value arrays sampled at a layer's key times.
#include <gtest/gtest.h>

#include <cmath>

#include "datamodel/dmarray.h"
#include "elements/logs/logtimeselection.h"
#include "logtestutil.h"

namespace {

using FloatKeys = std::vector<std::pair<int, float>>;

// Checks how a layer is rebuilt at another layer's key times, with values taken either from a
// source layer or from a pair of time and value arrays. The fixture makes those arrays as
// attributes on elements, and a clip whose time frame may carry a scale. The tests fill a layer
// for the key times, run the call with the log's top layer as the usual output, and compare its
// keys, step flags and curve types. Several cases give the output a key first, to tell a refused
// call from one that wrote or cleared something.
std::vector<bool> StepFlags(const CDmeLogLayer* layer) {
    std::vector<bool> flags;
    for (int i = 0; i < layer->GetKeyCount(); ++i) flags.push_back(layer->IsSegmentNonInterpolated(i));
    return flags;
}

class KeyTimeSamplingTest : public LogTest {
protected:
    // A stand-in clip: an element whose "timeFrame" holds "scale", as a
    // clip's does (a null scale leaves the frame without the attribute).
    CDmeClip* Clip(const float* scale) {
        CDmElement* clip = Create("clip", file);
        CDmElement* frame = Create("frame", file);
        if (scale) frame->AddAttribute("scale", AT_FLOAT)->SetValueFloat(*scale);
        clip->SetValueElement("timeFrame", frame);
        return reinterpret_cast<CDmeClip*>(clip);
    }
    template <class T>
    CDmAttribute* Array(const char* name, const std::vector<T>& values) {
        // The attribute type is derived from T, so a test chooses a matching or a mismatching
        // array simply by the element type it passes.
        CDmAttribute* attribute = Create(name, file)->AddAttribute("values", ArrayTypeOf<T>());
        CDmArrayAttributeOp<T> op(attribute);
        for (const T& v : values) op.AddToTail(v);
        return attribute;
    }
    // The ticks are wrapped as DmeTime_t first, so that the attribute is a time array; a float
    // array in this place is refused, as a later test checks.
    CDmAttribute* Times(const std::vector<int>& ticks) {
        std::vector<DmeTime_t> times;
        for (int t : ticks) times.push_back(DmeTime_t(t));
        return Array<DmeTime_t>("times", times);
    }
};

// --- values at key times ----------------------------------------------------------------------

TEST_F(KeyTimeSamplingTest, CopyValuesTakesTheSourceAtTheKeyTimes) {
    // The output starts with keys at 50 and 900, times that appear in neither of the other layers,
    // so leftovers would be visible.
    CDmeFloatLog* log = FloatLog({}, {{{50, 3}, {900, 4}}});
    CDmeFloatLogLayer* keyTimes = CreateLayerForLog(log);
    CDmeFloatLogLayer* source = CreateLayerForLog(log);
    // The value 99 must not reach the output: this layer gives times, not values.
    Fill(keyTimes, FloatKeys{{0, 99}, {150, 99}, {400, 99}});
    Fill(source, FloatKeys{{0, 0}, {200, 20}});
    source->InsertKey(DmeTime_t(100), 10.0f, 1);  // a step segment from 100 to 200
    CDmeFloatLogLayer* out = log->GetTypedTopLayer();
    log->CopyValuesAtKeyTimes(keyTimes, source, out);
    // The step segment holds 10 from 100 up to 200, so 150 reads 10 where blending would give 15.
    // 400 is past the source's last key and takes its value, 20.
    EXPECT_EQ(Keys(out), (FloatKeys{{0, 0}, {150, 10}, {400, 20}}));
    // 150 has no key of its own in the source, yet lies in its step segment.
    EXPECT_EQ(StepFlags(out), (std::vector<bool>{false, true, false}));

    // No key times: the output is emptied.
    log->CopyValuesAtKeyTimes(CreateLayerForLog(log), source, out);
    EXPECT_EQ(out->GetKeyCount(), 0);

    // A missing layer changes nothing.
    Fill(out, FloatKeys{{7, 7}});
    // A null layer is different from an empty one: empty key times clear the output, while a
    // missing layer leaves it as it is.
    log->CopyValuesAtKeyTimes(nullptr, source, out);
    log->CopyValuesAtKeyTimes(keyTimes, nullptr, out);
    EXPECT_EQ(Keys(out), (FloatKeys{{7, 7}}));
}

TEST_F(KeyTimeSamplingTest, CopiedKeysTakeTheDefaultCurveTypeWhenTheKeyTimesHaveCurves) {
    CDmeFloatLog* log = FloatLog({}, {{}});
    // Set before the layers are made and filled, so that the log has curve info by the time its
    // keys are written.
    log->GetOrCreateCurveInfo()->SetDefaultCurveType(0x101);
    CDmeFloatLogLayer* keyTimes = CreateLayerForLog(log);
    CDmeFloatLogLayer* source = CreateLayerForLog(log);
    Fill(keyTimes, FloatKeys{{0, 0}, {100, 0}});
    Fill(source, FloatKeys{{0, 1}, {100, 2}});
    log->CopyValuesAtKeyTimes(keyTimes, source, log->GetTopLayer());
    // One curve type per key is expected, matching the two key times.
    EXPECT_EQ(log->GetTopLayer()->CurveTypes().Count(), 2);
    for (int type : log->GetTopLayer()->CurveTypes()) EXPECT_EQ(type, 0x101);

    // Key times from a log without curve info: curve type 0.
    CDmeFloatLog* plain = FloatLog({}, {});
    CDmeFloatLogLayer* plainTimes = CreateLayerForLog(plain);
    Fill(plainTimes, FloatKeys{{0, 0}, {100, 0}});
    // The output's log still has a default curve type of its own, yet the copied keys get 0. The
    // log that owns the key times decides, not the log that is written to.
    log->CopyValuesAtKeyTimes(plainTimes, source, log->GetTopLayer());
    for (int type : log->GetTopLayer()->CurveTypes()) EXPECT_EQ(type, 0);
}

// Source and output may be the same layer, so the values have to be read before the old keys are
// removed. Clearing first would leave nothing to sample.
TEST_F(KeyTimeSamplingTest, OutputThatIsAlsoReadIsRewrittenFromWhatItHeld) {
    CDmeFloatLog* log = FloatLog({}, {{{0, 0}, {1000, 10}}});
    CDmeFloatLogLayer* top = log->GetTypedTopLayer();
    CDmeFloatLogLayer* keyTimes = CreateLayerForLog(log);
    Fill(keyTimes, FloatKeys{{250, 0}, {500, 0}});
    log->CopyValuesAtKeyTimes(keyTimes, top, top);
    // The old line from 0 to 10 over 1000 ticks gives 2.5 at 250 and 5 at 500, and its own end
    // keys are gone.
    EXPECT_EQ(Keys(top), (FloatKeys{{250, 2.5f}, {500, 5}}));

    // The key times' own layer as output keeps its times and takes the values.
    Fill(keyTimes, FloatKeys{{250, 0}, {500, 0}});
    log->CopyValuesAtKeyTimes(keyTimes, top, keyTimes);
    EXPECT_EQ(Keys(keyTimes), (FloatKeys{{250, 2.5f}, {500, 5}}));
}

// --- arrays sampled at key times --------------------------------------------------------------

TEST_F(KeyTimeSamplingTest, SampledArraysBlendOrHoldByType) {
    const float one = 1.0f;
    CDmAttribute* times = Times({1000, 3000});
    {
        CDmeFloatLog* log = FloatLog({}, {{}});
        CDmeFloatLogLayer* source = CreateLayerForLog(log);
        // The source's values are zero throughout, since it supplies key times and step flags
        // while the values come from the array.
        Fill(source, FloatKeys{{0, 0}, {2000, 0}, {2500, 0}, {4000, 0}});
        source->InsertKey(DmeTime_t(2500), 0.0f, 1);
        log->SampleArraysAtKeyTimes(LogTimeSelectionParams(), Array<float>("v", {10, 30}), times, DMETIME_ZERO,
                                    Clip(&one), source, log->GetTopLayer());
        // Between the samples 10 at 1000 and 30 at 3000 a float blends, giving 20 at 2000 and 25
        // at 2500. Keys outside the sampled span take the nearest end: 10 at 0 and 30 at 4000.
        EXPECT_EQ(Keys(log->GetTypedTopLayer()), (FloatKeys{{0, 10}, {2000, 20}, {2500, 25}, {4000, 30}}));
        // The source's own flags, key by key.
        EXPECT_EQ(StepFlags(log->GetTopLayer()), (std::vector<bool>{false, false, true, false}));
    }
    {
        // The holding types take the last sample strictly before the key's.
        CDmeIntLog* log = CreateTypedLog<int>(file);
        log->AddNewLayer();
        CDmeIntLogLayer* source = CreateLayerForLog(log);
        Fill(source, std::vector<std::pair<int, int>>{{0, 0}, {2000, 0}, {3000, 0}, {4000, 0}});
        log->SampleArraysAtKeyTimes(LogTimeSelectionParams(), Array<int>("v", {10, 30}), times, DMETIME_ZERO,
                                    Clip(&one), source, log->GetTopLayer());
        // The key at 3000 falls exactly on the second sample and still takes 10, because that
        // sample is not strictly before it. The key at 0 has no earlier sample and takes the
        // first.
        EXPECT_EQ(Keys(log->GetTypedTopLayer()),
                  (std::vector<std::pair<int, int>>{{0, 10}, {2000, 10}, {3000, 10}, {4000, 30}}));
    }
}

// A key's time has the offset taken off and is divided by the scale before the arrays are
// searched. With scale 2 the key at 4000 looks at 2000 and reads 20; with offset 1000 it looks at
// 3000 and reads 30.
TEST_F(KeyTimeSamplingTest, KeyTimesReachTheSamplesThroughOffsetAndScale) {
    struct Case {
        const char* what;
        bool clip, frame;
        float scale;
        int offset;
        FloatKeys expected;  // keys at 0, 1000, 4000, 6000
    };
    // Without a usable clip or time frame, or with a NaN or infinite scale, the keys read the
    // first sample. A frame that merely lacks the scale attribute behaves like scale 1.
    const Case cases[] = {
        {"scale 1", true, true, 1.0f, 0, {{0, 10}, {1000, 10}, {4000, 40}, {6000, 50}}},
        {"scale 2", true, true, 2.0f, 0, {{0, 10}, {1000, 10}, {4000, 20}, {6000, 30}}},
        {"offset", true, true, 1.0f, 1000, {{0, 10}, {1000, 10}, {4000, 30}, {6000, 50}}},
        {"no scale in the frame", true, true, -1.0f, 0, {{0, 10}, {1000, 10}, {4000, 40}, {6000, 50}}},
        {"no clip", false, false, 1.0f, 0, {{0, 10}, {1000, 10}, {4000, 10}, {6000, 10}}},
        {"no time frame", true, false, 1.0f, 0, {{0, 10}, {1000, 10}, {4000, 10}, {6000, 10}}},
        // Scale 0 saturates: a positive time samples at the end, 0 at 0.
        {"scale 0", true, true, 0.0f, 0, {{0, 10}, {1000, 50}, {4000, 50}, {6000, 50}}},
        {"scale NaN", true, true, std::nanf(""), 0, {{0, 10}, {1000, 10}, {4000, 10}, {6000, 10}}},
        {"scale infinite", true, true, HUGE_VALF, 0, {{0, 10}, {1000, 10}, {4000, 10}, {6000, 10}}},
    };
    CDmAttribute* times = Times({1000, 2000, 3000, 4000, 5000});
    CDmAttribute* values = Array<float>("v", {10, 20, 30, 40, 50});
    for (const Case& c : cases) {
        CDmeFloatLog* log = FloatLog({}, {{}});
        CDmeFloatLogLayer* source = CreateLayerForLog(log);
        Fill(source, FloatKeys{{0, 0}, {1000, 0}, {4000, 0}, {6000, 0}});
        CDmeClip* clip = nullptr;
        // A negative scale in the table marks a frame without the attribute. NaN is not less than
        // 0, so it passes this test and is stored as a real scale.
        if (c.clip && c.frame) clip = Clip(c.scale < 0 ? nullptr : &c.scale);
        // An element without a "timeFrame" attribute, to tell a clip that lacks a frame from no
        // clip at all.
        if (c.clip && !c.frame) clip = reinterpret_cast<CDmeClip*>(Create("bare clip", file));
        log->SampleArraysAtKeyTimes(LogTimeSelectionParams(), values, times, DmeTime_t(c.offset), clip, source,
                                    log->GetTopLayer());
        EXPECT_EQ(Keys(log->GetTypedTopLayer()), c.expected) << c.what;
    }
}

TEST_F(KeyTimeSamplingTest, RefusedSamplingLeavesTheOutput) {
    struct Case {
        const char* what;
        int interval;
        std::vector<int> times;
        std::vector<float> values;
        bool intValues;
    };
    // Each row breaks one condition and keeps the others valid, so a failure names the check that
    // is gone. The interval must be above zero even though the keys come from the source layer and
    // not from resampling.
    const Case cases[] = {
        {"interval 0", 0, {1000}, {1}, false},
        {"negative interval", -5, {1000}, {1}, false},
        {"no samples", 500, {}, {}, false},
        {"lengths differ", 500, {1000, 2000}, {1}, false},
        {"values of another type", 500, {1000}, {}, true},
    };
    const float one = 1.0f;
    for (const Case& c : cases) {
        CDmeFloatLog* log = FloatLog({}, {{{5, 5}}});
        CDmeFloatLogLayer* source = CreateLayerForLog(log);
        Fill(source, FloatKeys{{0, 0}, {1000, 0}});
        LogTimeSelectionParams params;
        params.m_nResampleInterval = DmeTime_t(c.interval);
        // An int array handed to a float log is refused rather than converted.
        CDmAttribute* values = c.intValues ? Array<int>("v", {1}) : Array<float>("v", c.values);
        log->SampleArraysAtKeyTimes(params, values, Times(c.times), DMETIME_ZERO, Clip(&one), source,
                                    log->GetTopLayer());
        EXPECT_EQ(Keys(log->GetTypedTopLayer()), (FloatKeys{{5, 5}})) << c.what;
    }
    // Times that are not a time array, and missing attributes.
    CDmeFloatLog* log = FloatLog({}, {{{5, 5}}});
    CDmeFloatLogLayer* source = CreateLayerForLog(log);
    Fill(source, FloatKeys{{0, 0}});
    CDmAttribute* floats = Array<float>("v", {1});
    log->SampleArraysAtKeyTimes(LogTimeSelectionParams(), floats, floats, DMETIME_ZERO, nullptr, source,
                                log->GetTopLayer());
    log->SampleArraysAtKeyTimes(LogTimeSelectionParams(), nullptr, Times({0}), DMETIME_ZERO, nullptr, source,
                                log->GetTopLayer());
    // One check serves both calls above, since neither may touch the output.
    EXPECT_EQ(Keys(log->GetTypedTopLayer()), (FloatKeys{{5, 5}}));
}

TEST_F(KeyTimeSamplingTest, OneSampleAndUnsortedSampleTimes) {
    CDmeFloatLog* log = FloatLog({}, {{}});
    CDmeFloatLogLayer* source = CreateLayerForLog(log);
    // Keys before, at and far after zero: with a single sample there is nothing to blend, so all
    // three must take 7.
    Fill(source, FloatKeys{{-500, 0}, {0, 0}, {8000, 0}});
    log->SampleArraysAtKeyTimes(LogTimeSelectionParams(), Array<float>("v", {7}), Times({1000}), DMETIME_ZERO,
                                nullptr, source, log->GetTopLayer());
    EXPECT_EQ(Keys(log->GetTypedTopLayer()), (FloatKeys{{-500, 7}, {0, 7}, {8000, 7}}));

    // A file's unsorted times give some sample for every key, never a read
    // outside the arrays (ASan).
    const float one = 1.0f;
    log->SampleArraysAtKeyTimes(LogTimeSelectionParams(), Array<float>("v", {1, 2, 3, 4}),
                                Times({3000, 1000, 4000, 2000}), DMETIME_ZERO, Clip(&one), source,
                                log->GetTopLayer());
    // Just the count is checked, because unsorted times do not define which sample a key ought to
    // get.
    EXPECT_EQ(log->GetTypedTopLayer()->GetKeyCount(), 3);
}

}  // namespace
