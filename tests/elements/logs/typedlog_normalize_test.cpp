// Normalised renderings of log layers, the log's step flag at a time and
// the collapse of the top layer to one key.
#include <gtest/gtest.h>

#include <cmath>

#include "elements/logs/curveinfo.h"
#include "elements/logs/logthresholds.h"
#include "logtestutil.h"

namespace {

using FloatKeys = std::vector<std::pair<int, float>>;

// Fixture for rendering one log's layer into float layers. LogTest supplies the file in which the
// logs are created. Render handles the common case of one destination and fresh logs; tests that
// look at step flags, default values, several destinations or refused calls build their logs
// themselves.
class NormalizeTest : public LogTest {
protected:
    // A float log's layer to render into.
    CDmeFloatLogLayer* Destination() { return CreateTypedLog<float>(file)->GetTypedLayer(0); }

    // Renders a log of T whose base layer holds `values` at 0, 100, 200, ...
    template <class T>
    std::vector<float> Render(const std::vector<T>& values, int componentCount = 1) {
        // Value i sits at time i * 100, and the loop below checks that rendering keeps those
        // times. The number of keys isn't checked here: callers find a missing or extra key when
        // they compare the returned vector's size.
        CDmeTypedLog<T>* log = CreateTypedLog<T>(file);
        for (size_t i = 0; i < values.size(); ++i) log->GetTypedLayer(0)->AppendKey(DmeTime_t(int(i) * 100), values[i]);
        CDmeFloatLogLayer* destination = Destination();
        // One entry, which matches the default componentCount of 1; a larger count would need as
        // many destinations in the array.
        CDmeFloatLogLayer* destinations[] = {destination};
        log->BuildNormalizedLayer(componentCount, destinations, 0);
        std::vector<float> out;
        for (int i = 0; i < destination->GetKeyCount(); ++i) {
            // A non-fatal check, because gtest's ASSERT macros return without a value and so can't
            // be used in a function that returns a vector.
            EXPECT_EQ(destination->GetKeyTime(i), DmeTime_t(int(i) * 100));
            out.push_back(destination->GetKeyValue(i));
        }
        return out;
    }
};

// The size assertion leaves this helper before the loop could index past the end of the shorter
// vector. The caller still goes on to its next case.
void ExpectValuesNear(const std::vector<float>& actual, const std::vector<float>& expected, const char* what) {
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) EXPECT_NEAR(actual[i], expected[i], 1e-6f) << what << " key " << i;
}

// The lowest value goes to 0, the highest to 1 and the others to (value - min) / (max - min).
// Types without an order of their own are first reduced to a number, as the Vector2D line shows.
TEST_F(NormalizeTest, NumericLayersAreScaledOntoTheirRange) {
    struct Case {
        const char* what;
        std::vector<float> values, expected;
    };
    // In "increasing", 20 gives (20 - 10) / (40 - 10) = 1/3; in "negative", -5 gives (-5 + 8) / 6
    // = 0.5. Constant layers have no range to divide by and come out as 1, even when the constant
    // is zero.
    const Case cases[] = {
        {"increasing", {10, 20, 40}, {0, 1.0f / 3, 1}},
        {"negative", {-8, -2, -5}, {0, 1, 0.5f}},
        {"constant", {5, 5}, {1, 1}},
        {"constant zero", {0}, {1}},
    };
    for (const Case& c : cases) ExpectValuesNear(Render(c.values), c.expected, c.what);
    ExpectValuesNear(Render(std::vector<int>{2, 4, 6}), {0, 0.5f, 1}, "int");
    ExpectValuesNear(Render(std::vector<DmeTime_t>{DmeTime_t(-10000), DmeTime_t(30000)}), {0, 1}, "time");
    // The lengths are 5, 1 and 3, so the range is 1 to 5 and the last key gives (3 - 1) / 4 = 0.5.
    ExpectValuesNear(Render(std::vector<Vector2D>{Vector2D(3, 4), Vector2D(0, 1), Vector2D(0, 3)}), {1, 0, 0.5f},
                     "vector2 length");
}

// These types get a value from the key alone, whatever the layer's other keys hold. Scaling by
// range would push the extremes of each list to 0 and 1, which several of these expectations rule
// out.
TEST_F(NormalizeTest, UnscaledTypesMapOntoTheUnitRange) {
    // Quaternions with w of 1 and -1 are the same rotation, so both give 0, while the half turn
    // about z gives 1.
    ExpectValuesNear(Render(std::vector<Quaternion>{Quaternion(0, 0, 0, -1), Quaternion(0, 0, 0, 1),
                                                    Quaternion(0, 0, 1, 0)}),
                     {0, 0, 1}, "quaternion angle");
    // The expected values are the mean of all four channels, alpha included: red is (255 + 255) /
    // 1020 = 0.5, and opaque black still gets 255 / 1020 = 0.25.
    ExpectValuesNear(Render(std::vector<Color>{Color(255, 0, 0, 255), Color(255, 255, 255, 255), Color(0, 0, 0, 255)}),
                     {0.5f, 1, 0.25f}, "color");
    ExpectValuesNear(Render(std::vector<QAngle>{QAngle(0, -180, 0), QAngle(-90, 0, 0)}), {1.0f / 6, 0.25f}, "qangle");
    ExpectValuesNear(Render(std::vector<bool>{true, false}), {1, 0}, "bool");
    // A lone key scaled by range would give 1, as the constant layers above do, so 0.5 shows that
    // matrices aren't scaled.
    ExpectValuesNear(Render(std::vector<KMatrix>{KMatrix()}), {0.5f}, "matrix");
    // A rotation a rounding step past unit length is still the identity.
    ExpectValuesNear(Render(std::vector<Quaternion>{Quaternion(0, 0, 0, 1.0000001f)}), {0}, "quaternion rounding");
}

// The destination starts with keys at times the source doesn't have, so any key that survived the
// clearing would show in the comparison. Only the first source key carries the step flag.
TEST_F(NormalizeTest, DestinationIsClearedAndGetsExactStepFlags) {
    CDmeFloatLog* log = CreateTypedLog<float>(file);
    CDmeFloatLogLayer* layer = log->GetTypedLayer(0);
    layer->AppendKey(DmeTime_t(0), 2, 1);
    layer->AppendKey(DmeTime_t(100), 4);
    layer->AppendKey(DmeTime_t(200), 6);
    CDmeFloatLogLayer* destination = Destination();
    Fill(destination, FloatKeys{{50, 9}, {150, 7}, {900, 1}});
    CDmeFloatLogLayer* destinations[] = {destination};
    log->BuildNormalizedLayer(1, destinations, 0);
    EXPECT_EQ(Keys(destination), (FloatKeys{{0, 0}, {100, 0.5f}, {200, 1}}));
    // There is one flag per key, not just one for the flagged key. The count is asserted first
    // because the lines below index into the flags.
    ASSERT_EQ(destination->NonInterpolatedSegments().Count(), 3);
    EXPECT_TRUE(destination->IsSegmentNonInterpolated(0));
    EXPECT_FALSE(destination->IsSegmentNonInterpolated(1));
}

// The default value goes through the same scaling as the keys: with a range of 2 to 6, a default
// of 4 becomes (4 - 2) / 4 = 0.5. It's stored on the log that owns the destination layer, along
// with the use flag.
TEST_F(NormalizeTest, DefaultValueIsRenderedOntoTheDestinationsLog) {
    CDmeFloatLog* log = CreateTypedLog<float>(file);
    Fill(log->GetTypedLayer(0), FloatKeys{{0, 2}, {100, 6}});
    log->SetUseDefaultValue(true);
    log->SetDefaultValue(4);
    CDmeFloatLog* target = CreateTypedLog<float>(file);
    CDmeFloatLogLayer* destinations[] = {target->GetTypedLayer(0)};
    log->BuildNormalizedLayer(1, destinations, 0);
    EXPECT_TRUE(target->GetUseDefaultValue());
    EXPECT_FLOAT_EQ(target->GetDefaultValue(), 0.5f);

    // A destination without a log still gets the keys.
    CDmeFloatLogLayer* loose = CreateTypedLogLayer<float>(file);
    destinations[0] = loose;
    log->BuildNormalizedLayer(1, destinations, 0);
    EXPECT_EQ(Keys(loose), (FloatKeys{{0, 0}, {100, 1}}));
}

TEST_F(NormalizeTest, VectorComponentsUseTheFirstLayersWidenedRange) {
    // The expected 0.5 and 1.5 below both depend on this threshold, which sets the width of the
    // range.
    CScopedKeyReductionThresholdFor<Vector> threshold(0.01f);
    CDmeVector3Log* log = CreateTypedLog<Vector>(file);
    log->GetTypedLayer(0)->AppendKey(DmeTime_t(0), Vector(1, 2, 3));
    auto* upper = static_cast<CDmeVector3LogLayer*>(log->AddNewLayer());
    upper->AppendKey(DmeTime_t(0), Vector(1, 2, 3));
    upper->AppendKey(DmeTime_t(100), Vector(1.1f, 2, 3));
    CDmeFloatLogLayer* destinations[] = {Destination(), Destination(), Destination()};

    // The constant first layer spans ten key-reduction thresholds (0.1)
    // around each component.
    log->BuildNormalizedLayer(3, destinations, 1);
    // Each component of the first layer is constant, so its range is centred on that value and the
    // first key lands at 0.5.
    for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(destinations[c]->GetKeyCount(), 2) << c;
        EXPECT_NEAR(destinations[c]->GetKeyValue(0), 0.5f, 1e-4f) << c;
    }
    // For x the range is 0.95 to 1.05, so 1.1 gives (1.1 - 0.95) / 0.1 = 1.5. The range comes from
    // layer 0 although layer 1 is rendered, and results outside 0 to 1 aren't clamped.
    EXPECT_NEAR(destinations[0]->GetKeyValue(1), 1.5f, 1e-4f);

    // A Vector log renders nothing for a component count of 1, unlike the Vector2D log above,
    // which reduces to its length.
    CDmeFloatLogLayer* untouched[] = {Destination()};
    log->BuildNormalizedLayer(1, untouched, 0);
    EXPECT_EQ(untouched[0]->GetKeyCount(), 0);
}

TEST_F(NormalizeTest, QuaternionEulerAnglesLeaveTheDefaultAlone) {
    CDmeQuaternionLog* log = CreateTypedLog<Quaternion>(file);
    // A quaternion stores the sine and cosine of half the angle, hence 45 degrees for a 90-degree
    // turn.
    const float h = 45.0f * 3.14159265f / 180.0f;  // 90 degrees about z
    log->GetTypedLayer(0)->AppendKey(DmeTime_t(0), Quaternion(0, 0, 0, 1));
    log->GetTypedLayer(0)->AppendKey(DmeTime_t(100), Quaternion(0, 0, std::sin(h), std::cos(h)));
    log->SetUseDefaultValue(true);
    CDmeFloatLog* logs[3];
    CDmeFloatLogLayer* destinations[3];
    // Each destination belongs to its own log, so that the default flag can be checked per
    // component at the end.
    for (int c = 0; c < 3; ++c) logs[c] = CreateTypedLog<float>(file), destinations[c] = logs[c]->GetTypedLayer(0);
    log->BuildNormalizedLayer(3, destinations, 0);
    // The turn is about z: its angle goes 0 to 1, the other two are constant.
    const QAngle turned = Quat_ToAngles(Quaternion(0, 0, std::sin(h), std::cos(h)));
    // Finds which angle holds the turn instead of assuming an order of components. The limit of 1
    // separates the real turn from rounding noise in the other two.
    const int moving = std::fabs(turned.x) > 1 ? 0 : (std::fabs(turned.y) > 1 ? 1 : 2);
    for (int c = 0; c < 3; ++c) {
        ASSERT_EQ(destinations[c]->GetKeyCount(), 2);
        if (c == moving) {
            EXPECT_EQ(Keys(destinations[c]), (FloatKeys{{0, 0}, {100, 1}}));
        } else {
            EXPECT_FLOAT_EQ(destinations[c]->GetKeyValue(1), 1.0f) << c;
        }
        // The source log uses a default value, but for Euler components it isn't passed on, in
        // contrast to the float log's default above.
        EXPECT_FALSE(logs[c]->GetUseDefaultValue());
    }
}

// The destination already holds a key, so a call that cleared it before checking its arguments
// would be caught. The log has one layer, which makes both -1 and 1 invalid indices.
TEST_F(NormalizeTest, RefusedCallsChangeNothing) {
    CDmeFloatLog* log = CreateTypedLog<float>(file);
    CDmeFloatLogLayer* layer = log->GetTypedLayer(0);
    Fill(layer, FloatKeys{{0, 2}, {100, 6}});
    CDmeFloatLogLayer* destination = Destination();
    Fill(destination, FloatKeys{{5, 9}});
    CDmeFloatLogLayer* destinations[] = {destination};
    log->BuildNormalizedLayer(1, destinations, -1);
    log->BuildNormalizedLayer(1, destinations, 1);
    CDmeFloatLogLayer* missing[] = {nullptr};
    log->BuildNormalizedLayer(1, missing, 0);
    log->BuildNormalizedLayer(1, nullptr, 0);
    EXPECT_EQ(Keys(destination), (FloatKeys{{5, 9}}));
    // Rendering a layer into itself would clear what it reads.
    CDmeFloatLogLayer* itself[] = {layer};
    log->BuildNormalizedLayer(1, itself, 0);
    EXPECT_EQ(Keys(layer), (FloatKeys{{0, 2}, {100, 6}}));
}

// --- step flag at a time and collapse ----------------------------------------------------------

TEST_F(NormalizeTest, StepFlagAtTimeComesFromTheCoveringLayer) {
    CDmeFloatLog* log = CreateTypedLog<float>(file);
    CDmeFloatLogLayer* base = log->GetTypedLayer(0);
    base->AppendKey(DmeTime_t(0), 0, 1);
    base->AppendKey(DmeTime_t(1000), 1);
    auto* top = static_cast<CDmeFloatLogLayer*>(log->AddNewLayer());
    top->AppendKey(DmeTime_t(2000), 5);
    top->AppendKey(DmeTime_t(3000), 5);
    // The base covers 0 to 1000 and the top layer 2000 to 3000. Times 0 and 500 fall in the base's
    // flagged segment; 1000 takes the flag of the last base key, which is unset, and -1 lies
    // before any key.
    const std::pair<int, bool> cases[] = {{-1, false}, {0, true}, {500, true}, {1000, false}, {2500, false}};
    for (const auto& [t, expected] : cases) EXPECT_EQ(log->IsStepSegmentAtTime(DmeTime_t(t)), expected) << t;
    // Writes the key at 2000 again with the step flag set, so the answer for 2500 changes through
    // the top layer alone.
    top->InsertKey(DmeTime_t(2000), 5, 1);
    EXPECT_TRUE(log->IsStepSegmentAtTime(DmeTime_t(2500)));

    // Removes the upper layer and then the base, leaving a log with no layers, for which the
    // answer is false.
    log->RemoveTopLayer();
    log->RemoveTopLayer();
    EXPECT_FALSE(log->IsStepSegmentAtTime(DmeTime_t(0)));
}

TEST_F(NormalizeTest, CollapseLeavesOneKeyOfTheLogsValue) {
    // At 500 the top layer has no keys, so the value is the base's, halfway between 0 and 100.
    // That 50 replaces the top layer's own keys, and the base stays as it was.
    CDmeFloatLog* log = FloatLog({{0, 0}, {1000, 100}}, {{{2000, 5}, {3000, 5}}});
    log->CollapseToKeyAtTime(DmeTime_t(500));
    EXPECT_EQ(Keys(log->GetTypedTopLayer()), (FloatKeys{{500, 50}}));
    EXPECT_EQ(Keys(log->GetTypedLayer(0)), (FloatKeys{{0, 0}, {1000, 100}}));

    // Inside a step segment the key keeps the step; a curve log's key gets
    // curve type 0.
    CDmeFloatLog* stepped = CreateTypedLog<float>(file);
    stepped->GetOrCreateCurveInfo();
    CDmeFloatLogLayer* layer = stepped->GetTypedLayer(0);
    layer->AppendKey(DmeTime_t(0), 3, 1, 4);
    layer->AppendKey(DmeTime_t(1000), 9, 0, 4);
    // Sampled before the collapse, which replaces the keys it comes from. This log has a single
    // layer, so the layer being collapsed is also the one that supplies the value and the step
    // flag.
    const float before = stepped->GetValue(DmeTime_t(400));
    stepped->CollapseToKeyAtTime(DmeTime_t(400));
    ASSERT_EQ(layer->GetKeyCount(), 1);
    EXPECT_EQ(layer->GetKeyTime(0), DmeTime_t(400));
    EXPECT_FLOAT_EQ(layer->GetKeyValue(0), before);
    EXPECT_TRUE(layer->IsSegmentNonInterpolated(0));
    ASSERT_EQ(layer->CurveTypes().Count(), 1);
    EXPECT_EQ(layer->CurveTypes()[0], 0);

    // With no layers there is nothing to collapse, and the call must not create a layer.
    CDmeFloatLog* empty = CreateTypedLog<float>(file);
    empty->RemoveTopLayer();
    empty->CollapseToKeyAtTime(DmeTime_t(0));
    EXPECT_EQ(empty->GetNumLayers(), 0);
}

}  // namespace
