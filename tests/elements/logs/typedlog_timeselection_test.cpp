// Cross-fades, blend-into, the top-layer blend, remapped copies, spline
// resampling and key times moved toward another layer.
#include <gtest/gtest.h>

#include <cmath>
#include <functional>

#include "datamodel/framework.h"
#include "datamodel/undomanager.h"
#include "elements/logs/logblendtraits.h"
#include "elements/logs/logtimeselection.h"
#include "logtestutil.h"

namespace {

using FloatKeys = std::vector<std::pair<int, float>>;

// Compares rotations, not components: q and -q turn a vector the same way, so the sign of the dot
// product is dropped. For unit quaternions a result of 1 means the same rotation, and the
// tolerance of 1e-6 lets through a difference of about 0.16 degrees.
void ExpectQuaternionNear(const Quaternion& a, const Quaternion& b, const char* what) {
    const float dot = std::fabs(a.x * b.x + a.y * b.y + a.z * b.z + a.w * b.w);
    EXPECT_NEAR(dot, 1.0f, 1e-6f) << what << ": [" << a.x << " " << a.y << " " << a.z << " " << a.w << "]";
}

void ExpectKeysNear(const FloatKeys& actual, const FloatKeys& expected, const char* what = "") {
    // A size mismatch must leave the helper before the loop indexes past the shorter list. It
    // leaves only the helper: the calling test goes on.
    ASSERT_EQ(actual.size(), expected.size()) << what;
    for (size_t i = 0; i < actual.size(); ++i) {
        // Times must match exactly, since they are integers; only the values get a tolerance.
        EXPECT_EQ(actual[i].first, expected[i].first) << what << " key " << i;
        EXPECT_NEAR(actual[i].second, expected[i].second, 1e-5f) << what << " at " << actual[i].first;
    }
}

// Runs the body inside an operate pass of the element framework.
class PassOperator : public IDmeOperator {
public:
    explicit PassOperator(std::function<void()> body) : m_Body(std::move(body)) {}
    // Reports itself dirty on every query, so a dirty check gives no reason to pass over the body.
    bool IsDirty() override { return true; }
    void Operate() override { m_Body(); }
    // The body's reads and writes are not declared as attributes, so the operator gives the
    // framework no dependencies to order it by.
    void GetInputAttributes(CUtlVector<CDmAttribute*>&) override {}
    void GetOutputAttributes(CUtlVector<CDmAttribute*>&) override {}

private:
    std::function<void()> m_Body;
};

// Hands the framework a single operator that lives on this function's stack. The body may capture
// the caller's locals by reference, because the tests read its results as soon as this returns.
void RunInOperatePass(std::function<void()> body) {
    PassOperator op(std::move(body));
    CUtlVector<IDmeOperator*> operators;
    operators.AddToTail(&op);
    g_pDmElementFramework->SetOperators(operators);
    g_pDmElementFramework->Operate(true);
    // The framework was given a pointer to op, so the list has to be emptied before op goes out of
    // scope.
    g_pDmElementFramework->SetOperators(CUtlVector<IDmeOperator*>());
}

// Fixture for the blends between layers of one log. Layer 0 holds the first key list given to
// FloatLog and the further lists follow in order, so an empty last list gives the tests a layer to
// write to.
class TimeSelectionBlendTest : public LogTest {
protected:
    CDmeFloatLogLayer* Layer(CDmeFloatLog* log, int i) { return log->GetTypedLayer(i); }
};

// --- blend-into -----------------------------------------------------------------------------

TEST_F(TimeSelectionBlendTest, BlendIntoReducesOnlyInTheEditPhase) {
    // A is 0 and B is 8 throughout, so each merged value is 8 times the selection weight: 0 at the
    // outer ends, 0.5 * 8 = 4 at 1000 and 7000, and 8 from 2000 to 6000.
    const FloatKeys a = {{0, 0}, {2000, 0}, {4000, 0}, {6000, 0}, {8000, 0}};
    const FloatKeys b = {{1000, 8}, {3000, 8}, {5000, 8}, {7000, 8}};
    const FloatKeys merged = {{0, 0},    {1000, 4}, {2000, 8}, {3000, 8}, {4000, 8},
                              {5000, 8}, {6000, 8}, {7000, 4}, {8000, 0}};
    const LogTimeSelectionParams params = MakeTimeSelection(0, 2000, 6000, 8000);

    CDmeFloatLog* log = FloatLog(a, {b, {}});
    // Inside the pass all nine merged keys must survive, even those that lie on a straight line
    // between their neighbours.
    RunInOperatePass([&] {
        log->BlendIntoLayerUsingTimeSelection(Layer(log, 0), Layer(log, 1), Layer(log, 2), params, true, true, false,
                                              DMETIME_ZERO);
    });
    ExpectKeysNear(Keys(Layer(log, 2)), merged, "operate pass");

    CDmeFloatLog* edited = FloatLog(a, {b, {}});
    // The same call outside a pass drops what linear interpolation gives back anyway. The key at
    // 1000 goes, because 4 is halfway between 0 at 0 and 8 at 2000, and the four corners remain.
    edited->BlendIntoLayerUsingTimeSelection(Layer(edited, 0), Layer(edited, 1), Layer(edited, 2), params, true, true,
                                             false, DMETIME_ZERO);
    ExpectKeysNear(Keys(Layer(edited, 2)), {{0, 0}, {2000, 8}, {6000, 8}, {8000, 0}}, "edit phase");
}

TEST_F(TimeSelectionBlendTest, BlendIntoWeighsBaseKeysAtTheirSelectionTime) {
    // A's key at 3500 lands at 4500, outside the selection: it is not written.
    CDmeFloatLog* log = FloatLog({{0, 0}, {3500, 0}}, {{{0, 10}, {4000, 10}}, {}});
    // The offset of 1000 puts A's first key, at 0, on the falloff start. The weight there is 0, so
    // the one key left has A's value 0 and not B's 10.
    log->BlendIntoLayerUsingTimeSelection(Layer(log, 0), Layer(log, 1), Layer(log, 2),
                                          MakeTimeSelection(1000, 2000, 3000, 4000), true, true, false, DmeTime_t(1000));
    EXPECT_EQ(Keys(Layer(log, 2)), (FloatKeys{{1000, 0}}));
}

TEST_F(TimeSelectionBlendTest, BlendIntoStampsTheSelectionTimesAfterReduction) {
    // Both sources have keys only at 0 and 8000, outside the selection from 1000 to 4000. The four
    // expected keys can therefore come only from the stamping that the last flag turns on: A's
    // value 0 at the outer times and B's value 1 at the hold times.
    CDmeFloatLog* log = FloatLog({{0, 0}, {8000, 0}}, {{{0, 1}, {8000, 1}}, {}});
    log->BlendIntoLayerUsingTimeSelection(Layer(log, 0), Layer(log, 1), Layer(log, 2),
                                          MakeTimeSelection(1000, 2000, 3000, 4000), true, true, true, DMETIME_ZERO);
    EXPECT_EQ(Keys(Layer(log, 2)), (FloatKeys{{1000, 0}, {2000, 1}, {3000, 1}, {4000, 0}}));
}

TEST_F(TimeSelectionBlendTest, BlendIntoWritesAsTheLayersKeyWritersWould) {
    // The batched writes against the same appends and inserts made key by
    // key: keys kept before the first append, replaced and inherited step
    // flags, a key that both layers give.
    const FloatKeys a = {{0, 0}, {1000, 1}, {2000, 2}, {3000, 3}};
    const FloatKeys b = {{500, 5}, {1000, 6}, {2500, 7}, {3500, 8}};
    const LogTimeSelectionParams params = MakeTimeSelection(0, 500, 3000, 4000);
    // The output layer starts with a key before the first written time, 0, and one among the
    // written times, so the comparison also covers what happens to keys that were already there.
    CDmeFloatLog* log = FloatLog(a, {b, {{-100, 9}, {1500, 9}}});
    // The third argument is the step flag. The key at 1000 exists already with the value 6, so
    // this changes only how the segment after it is read. The next line does the same to A's key
    // at 2000.
    Layer(log, 1)->InsertKey(DmeTime_t(1000), 6, 1);
    Layer(log, 0)->InsertKey(DmeTime_t(2000), 2, 1);
    RunInOperatePass([&] {
        log->BlendIntoLayerUsingTimeSelection(Layer(log, 0), Layer(log, 1), Layer(log, 2), params, true, true, false,
                                              DMETIME_ZERO);
    });

    // A second log with the same keys and flags, including those already in the output layer. The
    // loops below fill its output one key at a time, while the log above got its output from the
    // call under test.
    CDmeFloatLog* expected = FloatLog(a, {b, {{-100, 9}, {1500, 9}}});
    Layer(expected, 1)->InsertKey(DmeTime_t(1000), 6, 1);
    Layer(expected, 0)->InsertKey(DmeTime_t(2000), 2, 1);
    CDmeFloatLogLayer *ea = Layer(expected, 0), *eb = Layer(expected, 1), *out = Layer(expected, 2);
    const auto s = [&](int x) { return ComputeTimeSelectionWeight(params, DmeTime_t(x)); };
    // First pass: A's keys in rising time order, each mixed with B's value at that time. At 3000
    // the weight is 1, and B gives 7.5, halfway between 7 at 2500 and 8 at 3500. The loop has no
    // range check, so it relies on A's keys all lying inside the selection.
    for (int i = 0; i < ea->GetKeyCount(); ++i) {
        const DmeTime_t t = ea->GetKeyTime(i);
        // The last key has no successor, and InvalidTime marks its segment as open-ended.
        const DmeTime_t next = i + 1 < ea->GetKeyCount() ? ea->GetKeyTime(i + 1) : DmeTime_t::InvalidTime();
        // A written key becomes a step if either source steps there. The key at 1000 shows it: A
        // interpolates from it, but B's flag makes the result a step.
        const bool step = ea->IsSegmentNonInterpolated(i) || eb->HasNonInterpolatedSegments(t, next, true);
        out->AppendKey(t, logblend::Interp(ea->GetKeyValue(i), eb->GetValueAtTime(t), s(t.GetTenthsOfMS())),
                       step ? 1 : 0, 0, false);
    }
    // Second pass: B's keys up to the falloff end. There is no check against the falloff start,
    // which holds here because B's first key, at 500, is already past it.
    for (int i = 0; i < eb->GetKeyCount() && eb->GetKeyTime(i) <= params.m_nFalloffEnd; ++i) {
        const DmeTime_t t = eb->GetKeyTime(i);
        const DmeTime_t next = i + 1 < eb->GetKeyCount() ? eb->GetKeyTime(i + 1) : DmeTime_t::InvalidTime();
        const bool step = ea->HasNonInterpolatedSegments(t, next, true) || eb->IsSegmentNonInterpolated(i);
        // B's times fall between keys that the first pass wrote, so they must be inserted and
        // cannot be appended. At 1000 the insert meets the key from A's pass. At 3500 the weight
        // is 0.5, A holds its last value 3 and B has 8, which gives 5.5.
        out->InsertKey(t, logblend::Interp(ea->GetValueAtTime(t), eb->GetKeyValue(i), s(t.GetTenthsOfMS())),
                       step ? 1 : 0, 0, false);
    }
    ExpectKeysNear(Keys(Layer(log, 2)), Keys(out), "keys");
    // The length of the flag array is compared as well as each flag, so the batched writes must
    // also leave the same number of stored flags.
    EXPECT_EQ(Layer(log, 2)->NonInterpolatedSegments().Count(), out->NonInterpolatedSegments().Count());
    for (int i = 0; i < out->GetKeyCount(); ++i)
        EXPECT_EQ(Layer(log, 2)->IsSegmentNonInterpolated(i), out->IsSegmentNonInterpolated(i)) << i;
}

TEST_F(TimeSelectionBlendTest, VectorBlendIntoTakesTheUnmaskedComponentsFromTheBase) {
    using VectorKeys = std::vector<std::pair<int, Vector>>;
    CDmeVector3Log* log = CreateTypedLog<Vector>(file);
    log->AddNewLayer();
    log->AddNewLayer();
    Fill(log->GetTypedLayer(0), VectorKeys{{0, Vector(1, 2, 3)}, {8000, Vector(1, 2, 3)}});
    Fill(log->GetTypedLayer(1), VectorKeys{{1000, Vector(10, 20, 30)}, {5000, Vector(10, 20, 30)}});
    Fill(log->GetTypedLayer(2), VectorKeys{{9000, Vector(7, 7, 7)}});  // outside the selection: masked too
    LogTimeSelectionParams params = MakeTimeSelection(0, 2000, 4000, 6000);
    // Bit 0 selects x, so y and z have to come from the base layer, whose value is (1, 2, 3) at
    // every time.
    params.m_nComponentMask = 1;
    // Every written key stays: the reduction, which runs before the mask
    // step, would drop the key at 1000 (it repeats the one at 5000).
    params.m_flReductionThreshold = -1.0f;
    log->BlendIntoLayerUsingTimeSelection(log->GetLayer(0), log->GetLayer(1), log->GetLayer(2), params, false, false,
                                          false, DMETIME_ZERO);
    const auto keys = Keys(log->GetTypedLayer(2));
    // The keys are those at 1000 and 5000 from the second layer and the one at 9000 that was there
    // before. The base's keys at 0 and 8000 are not written with these flags.
    ASSERT_EQ(keys.size(), 3u);
    for (const auto& [t, v] : keys) {
        EXPECT_EQ(v.y, 2.0f) << t;
        EXPECT_EQ(v.z, 3.0f) << t;
    }
    // x is B's plain 10. Time 1000 is halfway up the left falloff, so a weighted result would have
    // been 5.5, between 1 and 10.
    EXPECT_EQ(keys[0].second.x, 10.0f);
    // The mask step reaches the key at 9000 too, but it replaces only y and z; x keeps the 7 it
    // had.
    EXPECT_EQ(keys[2].second.x, 7.0f);
}

// --- cross-fade -----------------------------------------------------------------------------

TEST_F(TimeSelectionBlendTest, CrossFadeEndsAreTheTwoSources) {
    // Every pass writes Interp(a, Interp(b, d, f), w), whichever layer gives the key.
    const FloatKeys a = {{0, 0}, {1500, 1}, {2500, 2}, {3500, 0}};
    const FloatKeys b = {{500, 4}, {2000, 6}, {3000, 5}};
    const FloatKeys d = {{700, 10}, {2200, 20}, {2800, 30}};
    // At intensity 0 the inner mix is the second layer alone, at 1 the third alone. So the
    // expected value below needs only one of the two.
    for (const float f : {0.0f, 1.0f}) {
        CDmeFloatLog* log = FloatLog(a, {b, d, {}});
        LogTimeSelectionParams params = MakeTimeSelection(0, 1000, 3000, 4000);
        params.m_flIntensity = f;
        params.m_flReductionThreshold = -1.0f;  // keep every written key
        log->CrossFadeLayersUsingTimeSelection(Layer(log, 0), Layer(log, 1), Layer(log, 2), Layer(log, 3), params,
                                               true, DmeTime_t(100));
        const CDmeFloatLogLayer* out = Layer(log, 3);
        // 4 + 3 + 3 source keys with no time in common. Shifted by 100 they run from 100 to 3600,
        // all inside the selection, so none is lost.
        EXPECT_EQ(out->GetKeyCount(), 10) << f;
        for (int i = 0; i < out->GetKeyCount(); ++i) {
            // Keys are written at the shifted time x, which also sets the weight, while the
            // sources are read at t. The base key at 1500 lands at 1600 in the hold with weight 1;
            // at intensity 0 it takes the second layer's value at 1500, 4 + 2 * 1000 / 1500 =
            // 5.33.
            const DmeTime_t x = out->GetKeyTime(i), t(x.GetTenthsOfMS() - 100);
            const float w = ComputeTimeSelectionWeight(params, x);
            const float other = f == 0.0f ? Layer(log, 1)->GetValueAtTime(t) : Layer(log, 2)->GetValueAtTime(t);
            EXPECT_NEAR(out->GetKeyValue(i), logblend::Interp(Layer(log, 0)->GetValueAtTime(t), other, w), 1e-5f)
                << "f " << f << " at " << x.GetTenthsOfMS();
        }
    }
}

TEST_F(TimeSelectionBlendTest, QuaternionCrossFadeHoldKeepsTheSourceRotation) {
    CDmeQuaternionLog* log = CreateTypedLog<Quaternion>(file);
    for (int i = 0; i < 3; ++i) log->AddNewLayer();
    // The base is the identity and both sources are turned by 90 degrees, so any mix of the
    // sources is still 90 degrees. A smaller angle in the result would mean that the base had
    // leaked into the hold.
    Fill(log->GetTypedLayer(0), std::vector<std::pair<int, Quaternion>>{{0, Quaternion(0, 0, 0, 1)}});
    Fill(log->GetTypedLayer(1), std::vector<std::pair<int, Quaternion>>{{1500, RotationAboutZ(90)}});
    Fill(log->GetTypedLayer(2), std::vector<std::pair<int, Quaternion>>{{1600, RotationAboutZ(90)}});
    for (const float f : {0.0f, 0.5f, 1.0f}) {
        LogTimeSelectionParams params = MakeTimeSelection(0, 1000, 3000, 4000);
        params.m_flIntensity = f;
        // The log is shared by the three runs, so keys left from the previous intensity would
        // upset the count below.
        log->GetTypedLayer(3)->ClearKeys();
        log->CrossFadeLayersUsingTimeSelection(log->GetLayer(0), log->GetLayer(1), log->GetLayer(2),
                                               log->GetLayer(3), params, false, DMETIME_ZERO);
        const CDmeQuaternionLogLayer* out = log->GetTypedLayer(3);
        ASSERT_EQ(out->GetKeyCount(), 2);
        // One key from each source; the second's pass must not fade back to the base.
        ExpectQuaternionNear(out->GetKeyValue(0), RotationAboutZ(90), "hold key of the first source");
        ExpectQuaternionNear(out->GetKeyValue(1), RotationAboutZ(90), "hold key of the second source");
    }
}

// --- the top-layer blend --------------------------------------------------------------------

TEST_F(TimeSelectionBlendTest, TopLayerBlendFollowsTheGivenLayerInTheHold) {
    const FloatKeys base = {{0, 0}, {3000, 0}, {6000, 0}, {9000, 0}};
    // The base is 0, so each value is the given layer's times the weight. 2500 is halfway up the
    // falloff: 20 * 0.5 = 10. 3000 opens the hold, and the given layer is at 25 there, between 20
    // and 30. 4000 is past its last key and keeps 30. The list stops at the falloff end: the
    // base's keys at 6000 and 9000 have no counterpart in the top layer.
    const FloatKeys expected = {{0, 0}, {2000, 0}, {2500, 10}, {3000, 25}, {3500, 30}, {4000, 30}, {5000, 0}};
    const LogTimeSelectionParams params = MakeTimeSelection(2000, 3000, 4000, 5000);
    {
        CDmeFloatLog* log = FloatLog(base, {{}});
        CDmeFloatLogLayer* given = CreateLayerForLog(log);
        Fill(given, FloatKeys{{2500, 20}, {3500, 30}});
        log->BlendLayersUsingTimeSelection(params, given);
        ExpectKeysNear(Keys(log->GetTypedTopLayer()), expected);
        // 7000 is past the top layer's last key, so the base answers.
        EXPECT_EQ(log->GetValue(DmeTime_t(7000)), 0.0f);
    }
    {
        // A curve log's top layer is replaced too, with its default curve type.
        CDmeFloatLog* log = FloatLog(base, {{}});
        log->GetOrCreateCurveInfo();
        CDmeFloatLogLayer* given = CreateLayerForLog(log);
        Fill(given, FloatKeys{{2500, 20}, {3500, 30}});
        log->BlendLayersUsingTimeSelection(params, given);
        std::vector<int> times;
        for (const auto& key : Keys(log->GetTypedTopLayer())) times.push_back(key.first);
        EXPECT_EQ(times, (std::vector<int>{0, 2000, 2500, 3000, 3500, 4000, 5000}));
    }
    {
        // A time both layers hold is written once.
        CDmeFloatLog* log = FloatLog(base, {{}});
        CDmeFloatLogLayer* given = CreateLayerForLog(log);
        // 3000 is a base key, a given key and the hold start at once, which makes it the likeliest
        // time to be written twice. The given value there is 22, not the 25 that interpolation
        // between its neighbours would give.
        Fill(given, FloatKeys{{2500, 20}, {3000, 22}, {3500, 30}});
        LogTimeSelectionParams keepAll = params;
        // Reduction could drop a repeated key and hide it, so it is kept from removing anything.
        keepAll.m_flReductionThreshold = -1.0f;
        log->BlendLayersUsingTimeSelection(keepAll, given);
        const CDmeFloatLogLayer* top = log->GetTypedTopLayer();
        for (int i = 1; i < top->GetKeyCount(); ++i) EXPECT_LT(top->GetKeyTime(i - 1), top->GetKeyTime(i)) << i;
        EXPECT_EQ(top->GetValueAtTime(DmeTime_t(3000)), 22.0f);
    }
}

TEST_F(TimeSelectionBlendTest, QuaternionTopLayerBlend) {
    const Quaternion identity(0, 0, 0, 1);
    CDmeQuaternionLog* log = CreateTypedLog<Quaternion>(file);
    Fill(log->GetTypedLayer(0),
         std::vector<std::pair<int, Quaternion>>{{0, identity}, {2000, identity}, {4000, identity}, {6000, identity}});
    log->AddNewLayer();
    CDmeQuaternionLogLayer* given = CreateLayerForLog(log);
    Fill(given, std::vector<std::pair<int, Quaternion>>{{1500, RotationAboutZ(90)}, {2500, RotationAboutZ(90)}});
    log->BlendLayersUsingTimeSelection(MakeTimeSelection(1000, 2000, 3000, 4000), given);

    // Weight 0.5 at 1500 turns the identity halfway to 90 degrees. From 2000 to 3000 the weight is
    // 1, and at 3000 the given layer still holds its last rotation. The base's key at 6000 lies
    // past the falloff end and is not in the list.
    const std::vector<std::pair<int, Quaternion>> expected = {{0, identity},       {1000, identity},
                                                              {1500, RotationAboutZ(45)},  {2000, RotationAboutZ(90)},
                                                              {2500, RotationAboutZ(90)},  {3000, RotationAboutZ(90)},
                                                              {4000, identity}};
    const auto keys = Keys(log->GetTypedTopLayer());
    ASSERT_EQ(keys.size(), expected.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].first, expected[i].first);
        ExpectQuaternionNear(keys[i].second, expected[i].second, "key");
    }
    // Read between written keys: 1750 is halfway from 45 degrees at 1500 to 90 at 2000. The 5000
    // below is past the top layer's last key and comes from the base.
    ExpectQuaternionNear(log->GetValue(DmeTime_t(1750)), RotationAboutZ(67.5f), "1750");
    ExpectQuaternionNear(log->GetValue(DmeTime_t(5000)), identity, "5000");
}

TEST_F(TimeSelectionBlendTest, QuaternionTopLayerBlendMasksEveryKey) {
    const Quaternion identity(0, 0, 0, 1);
    CDmeQuaternionLog* log = CreateTypedLog<Quaternion>(file);
    Fill(log->GetTypedLayer(0), std::vector<std::pair<int, Quaternion>>{{0, identity}, {9000, identity}});
    log->AddNewLayer();
    CDmeQuaternionLogLayer* given = CreateLayerForLog(log);
    // Turned about two axes, so that the mask has something to remove: only the 40 in x may reach
    // the result, while the 20 in y must not.
    const Quaternion tilted = Angles_ToQuat(QAngle(40, 20, 0));
    Fill(given, std::vector<std::pair<int, Quaternion>>{{2500, tilted}, {3500, tilted}});
    LogTimeSelectionParams params = MakeTimeSelection(2000, 3000, 4000, 5000);
    params.m_nComponentMask = 1;
    params.m_nLeftFalloffCurve = params.m_nRightFalloffCurve = 2;  // curved: falloff samples too
    params.m_flReductionThreshold = -1.0f;                          // every written key stays
    log->BlendLayersUsingTimeSelection(params, given);
    const auto keys = Keys(log->GetTypedTopLayer());
    ASSERT_GT(keys.size(), 6u);
    for (const auto& [t, q] : keys) {
        // The mask picks angles, not quaternion components, so each key is turned back into angles
        // before the check.
        const QAngle angles = Quat_ToAngles(q);
        EXPECT_NEAR(angles.y, 0.0f, 1e-3f) << t;
        EXPECT_NEAR(angles.z, 0.0f, 1e-3f) << t;
    }
    EXPECT_NEAR(Quat_ToAngles(log->GetValue(DmeTime_t(3500))).x, 40.0f, 1e-3f);
}

// The unmasked angles come from the base value, not the identity, and the
// masked one still follows the blend through the falloffs: Merge(vB, blend,
// mask) on every key, borders included.
TEST_F(TimeSelectionBlendTest, QuaternionTopLayerBlendMergesEachKeyWithTheBase) {
    // The base has nonzero y and z, and the given layer has different ones, -20 and 0. Each key
    // must show 30 and 10, which neither the identity nor the given layer would supply.
    const Quaternion base = Angles_ToQuat(QAngle(0, 30, 10));
    CDmeQuaternionLog* log = CreateTypedLog<Quaternion>(file);
    Fill(log->GetTypedLayer(0), std::vector<std::pair<int, Quaternion>>{{0, base}, {9000, base}});
    log->AddNewLayer();
    CDmeQuaternionLogLayer* given = CreateLayerForLog(log);
    const Quaternion tilted = Angles_ToQuat(QAngle(40, -20, 0));
    Fill(given, std::vector<std::pair<int, Quaternion>>{{2500, tilted}, {3500, tilted}});
    LogTimeSelectionParams params = MakeTimeSelection(2000, 3000, 4000, 5000);
    params.m_nComponentMask = 1;
    params.m_flReductionThreshold = -1.0f;
    log->BlendLayersUsingTimeSelection(params, given);

    const auto keys = Keys(log->GetTypedTopLayer());
    std::vector<int> times;
    for (const auto& [t, q] : keys) {
        times.push_back(t);
        const QAngle angles = Quat_ToAngles(q);
        EXPECT_NEAR(angles.y, 30.0f, 1e-3f) << t;
        EXPECT_NEAR(angles.z, 10.0f, 1e-3f) << t;
        // Outside the falloffs the weight is 0 and x is the base's 0; in the hold it is 1 and x is
        // the given 40. Inside a falloff only loose bounds are checked, because the blend turns
        // the whole rotation and its x angle need not be the weighted share of 40.
        if (t <= 2000 || t >= 5000) {
            EXPECT_NEAR(angles.x, 0.0f, 1e-3f) << t;
        } else if (t >= 3000 && t <= 4000) {
            EXPECT_NEAR(angles.x, 40.0f, 1e-3f) << t;
        } else {
            EXPECT_GT(angles.x, 1.0f) << t;
            EXPECT_LT(angles.x, 39.0f) << t;
        }
    }
    EXPECT_EQ(times, (std::vector<int>{0, 2000, 2500, 3000, 3500, 4000, 5000}));
}

TEST_F(TimeSelectionBlendTest, RemappedCopyOntoItsOwnSelectionIsTheBlend) {
    const FloatKeys base = {{0, 0}, {3000, 0}, {6000, 0}, {9000, 0}};
    const LogTimeSelectionParams params = MakeTimeSelection(2000, 3000, 4000, 5000);
    CDmeFloatLog* expected = FloatLog(base, {{}});
    CDmeFloatLogLayer* given = CreateLayerForLog(expected);
    Fill(given, FloatKeys{{2500, 20}, {3500, 30}});
    expected->BlendLayersUsingTimeSelection(params, given);

    CDmeFloatLog* log = FloatLog(base, {{}});
    CDmeFloatLogLayer* source = CreateLayerForLog(log);
    Fill(source, FloatKeys{{2500, 20}, {3500, 30}});
    // Undo is on only for the copy, so that the check below can tell that the copy itself leaves
    // nothing to undo.
    g_pDataModel->SetUndoEnabled(true);
    // Source and destination selection are the same, so the remapping moves no time and the result
    // must equal the plain blend key for key, with no tolerance.
    log->CopyLayerWithRemappedTimes(params, params, source);
    g_pDataModel->SetUndoEnabled(false);
    EXPECT_EQ(Keys(log->GetTypedTopLayer()), Keys(expected->GetTypedTopLayer()));
    EXPECT_FALSE(g_pUndoManager->HasUndoData());
    // The copy may remap times for its own use, but the caller's layer has to come back unchanged.
    EXPECT_EQ(Keys(source), (FloatKeys{{2500, 20}, {3500, 30}}));
}

// --- spline resampling ----------------------------------------------------------------------

TEST_F(TimeSelectionBlendTest, SplineResamplingKeepsLinearDataLinear) {
    CDmeFloatLog* log = FloatLog({}, {{}});
    CDmeFloatLogLayer* source = CreateLayerForLog(log);
    // Eleven keys on the line value = time / 100. A spline through points on a line stays on it,
    // so each expected value can be read off the time.
    for (int t = 0; t <= 1000; t += 100) source->InsertKey(DmeTime_t(t), float(t) / 100.0f);
    CDmeFloatLogLayer* out = log->GetTypedTopLayer();
    CUtlVector<DmeTime_t> controls;
    controls.AddToTail(DmeTime_t(600));  // unsorted and repeated: read sorted
    controls.AddToTail(DmeTime_t(400));
    controls.AddToTail(DmeTime_t(600));
    LogTimeSelectionParams params;
    log->SplineResampleLayer(params, controls, source, out);
    ASSERT_EQ(out->GetKeyCount(), 11);
    // 500 lies between the control times 400 and 600, where the value is resampled and may carry
    // rounding. 900 is outside them and must match the source exactly.
    EXPECT_NEAR(out->GetValueAtTime(DmeTime_t(500)), 5.0f, 1e-5f);
    EXPECT_EQ(out->GetValueAtTime(DmeTime_t(900)), 9.0f);

    params.m_nResampleInterval = DMETIME_ZERO;  // the interval guards the whole operation
    // The layer is cleared first, so a count of 0 shows that the call wrote nothing at all, not
    // even the keys outside the control times.
    out->ClearKeys();
    log->SplineResampleLayer(params, controls, source, out);
    EXPECT_EQ(out->GetKeyCount(), 0);
}

TEST_F(TimeSelectionBlendTest, SplineResamplingWarnsOncePerTypeWithoutACurve) {
    // Named colors so that log below still means the fixture's captured output and not the
    // animation log.
    CDmeColorLog* colors = CreateTypedLog<Color>(file);
    colors->AddNewLayer();
    CDmeColorLogLayer* source = CreateLayerForLog(colors);
    for (int t = 0; t <= 1000; t += 100) source->InsertKey(DmeTime_t(t), Color(uint8_t(t / 10), 0, 0, 255));
    CUtlVector<DmeTime_t> controls;
    controls.AddToTail(DmeTime_t(400));
    controls.AddToTail(DmeTime_t(600));
    for (int run = 0; run < 2; ++run) colors->SplineResampleLayer(LogTimeSelectionParams(), controls, source, colors->GetTypedTopLayer());
    const std::string warning = "CDmeLog: interpolable type color doesn't have an interpolation function!\n";
    const size_t first = log.text.find(warning);
    ASSERT_NE(first, std::string::npos) << log.text;
    // Searching from the front and from the back finds the same place only if the text occurs
    // once, although the resampling ran twice.
    EXPECT_EQ(first, log.text.rfind(warning));
    // With no curve to follow, the value at the control time 400 is held: 400 / 10 = 40, where the
    // source itself has 50 at time 500.
    EXPECT_EQ(colors->GetTypedTopLayer()->GetValueAtTime(DmeTime_t(500)).r, 40);
}

// --- key times toward another layer ---------------------------------------------------------

TEST_F(TimeSelectionBlendTest, KeyTimesMoveTowardTheOtherLayer) {
    struct Case {
        std::vector<int> a, b;
        int t3;
        float scale;
        std::vector<int> expected;
    };
    // Keys are paired by index, and each moves by (b - a) * scale. In the first case 2000 goes to
    // 2000 + 600 * 0.5 = 2300 and 4000 goes to 4000 - 1000 * 0.5 = 3500. In the third the shift is
    // -4000000000 * 2, far below the 32-bit range, so the time has to be clamped and must not
    // wrap.
    const Case cases[] = {
        {{2000, 4000, 6000}, {2600, 3000, 7000}, 20000, 0.5f, {2300, 3500, 6500}},
        {{2000, 4000, 6000}, {2600, 3000, 7000}, 20000, 1.0f, {2600, 3000, 7000}},
        // The shift saturates at the minimum time, never the invalid one.
        {{2000000000}, {-2000000000}, 0x7fffffff, 2.0f, {int(0x80000001u)}},
        // Keys past B's count keep their time.
        {{2000, 4000, 6000}, {2600}, 20000, 0.5f, {2300, 4000, 6000}},
    };
    for (const Case& c : cases) {
        CDmeFloatLog* log = FloatLog({}, {{}});
        CDmeFloatLogLayer* a = CreateLayerForLog(log);
        CDmeFloatLogLayer* b = CreateLayerForLog(log);
        for (int t : c.a) a->InsertKey(DmeTime_t(t), float(t % 7));
        for (int t : c.b) b->InsertKey(DmeTime_t(t), 0.0f);
        // Equal start times and equal end times leave no falloffs, so every key from 0 to t3 has
        // full weight and the intensity alone sets how far it moves.
        LogTimeSelectionParams params = MakeTimeSelection(0, 0, c.t3, c.t3);
        params.m_flIntensity = c.scale;
        log->BlendKeyTimesTowardLayer(a, b, log->GetTopLayer(), params, DMETIME_ZERO, false);
        std::vector<int> times;
        for (const auto& key : Keys(log->GetTypedTopLayer())) times.push_back(key.first);
        EXPECT_EQ(times, c.expected) << c.a[0] << " scale " << c.scale;
    }
}

TEST_F(TimeSelectionBlendTest, QuaternionKeyTimesMoveTowardTheOtherLayer) {
    struct Case {
        std::vector<int> b;
        float scale;
        std::vector<int> expected;
    };
    // The same pairing by index: at 0.5 the keys move by +50, +250 and -50. In the last case the
    // third key has no partner in the other layer and stays at 3000.
    const Case cases[] = {
        {{1100, 2500, 2900}, 1.0f, {1100, 2500, 2900}},
        {{1100, 2500, 2900}, 0.5f, {1050, 2250, 2950}},
        {{1100, 2500}, 1.0f, {1100, 2500, 3000}},
    };
    for (const Case& c : cases) {
        CDmeQuaternionLog* log = CreateTypedLog<Quaternion>(file);
        log->AddNewLayer();
        CDmeQuaternionLogLayer* a = CreateLayerForLog(log);
        CDmeQuaternionLogLayer* b = CreateLayerForLog(log);
        for (int t : {1000, 2000, 3000}) a->InsertKey(DmeTime_t(t), RotationAboutZ(float(t) / 100.0f));
        // The other layer holds only the identity, so a value taken from it by mistake would show
        // up beside the 10, 20 and 30 degrees of the moved keys.
        for (int t : c.b) b->InsertKey(DmeTime_t(t), Quaternion(0, 0, 0, 1));
        LogTimeSelectionParams params = MakeTimeSelection(0, 0, 10000, 10000);
        params.m_flIntensity = c.scale;
        log->BlendKeyTimesTowardLayer(a, b, log->GetTopLayer(), params, DMETIME_ZERO, true);
        const auto keys = Keys(log->GetTypedTopLayer());
        ASSERT_EQ(keys.size(), c.expected.size());
        for (size_t i = 0; i < keys.size(); ++i) {
            EXPECT_EQ(keys[i].first, c.expected[i]) << "scale " << c.scale << " key " << i;
            // Only the times move: key i keeps the rotation it had at its old time, (i + 1) * 1000
            // / 100 degrees.
            ExpectQuaternionNear(keys[i].second, RotationAboutZ(float((i + 1) * 10)), "A's value");
        }
    }
}

TEST_F(TimeSelectionBlendTest, QuaternionCrossFadeEndsAreTheTwoSources) {
    // Values are read at the layer time, tested and weighted at the shifted
    // time: the base keys' pass included.
    using QuaternionKeys = std::vector<std::pair<int, Quaternion>>;
    // Without an offset, reading a source at the wrong one of the two times goes unnoticed. With
    // 100, the base key at 1500 lands at 1600 and at intensity 0 must give 40 + 20 * 1000 / 1500 =
    // 53.3 degrees; a read at 1600 would give 54.7.
    for (const int offset : {0, 100}) {
        for (const float f : {0.0f, 1.0f}) {
            CDmeQuaternionLog* log = CreateTypedLog<Quaternion>(file);
            for (int i = 0; i < 3; ++i) log->AddNewLayer();
            Fill(log->GetTypedLayer(0), QuaternionKeys{{0, RotationAboutZ(0)}, {1500, RotationAboutZ(20)}, {3500, RotationAboutZ(0)}});
            Fill(log->GetTypedLayer(1), QuaternionKeys{{500, RotationAboutZ(40)}, {2000, RotationAboutZ(60)}});
            Fill(log->GetTypedLayer(2), QuaternionKeys{{700, RotationAboutZ(100)}, {2800, RotationAboutZ(120)}});
            LogTimeSelectionParams params = MakeTimeSelection(0, 1000, 3000, 4000);
            params.m_flIntensity = f;
            params.m_flReductionThreshold = -1.0f;
            log->CrossFadeLayersUsingTimeSelection(log->GetLayer(0), log->GetLayer(1), log->GetLayer(2),
                                                   log->GetLayer(3), params, true, DmeTime_t(offset));
            const CDmeQuaternionLogLayer* out = log->GetTypedLayer(3);
            // 3 + 2 + 2 source keys, all at different times and inside the selection at both
            // offsets.
            EXPECT_EQ(out->GetKeyCount(), 7) << f;
            for (int i = 0; i < out->GetKeyCount(); ++i) {
                const DmeTime_t x = out->GetKeyTime(i), t(x.GetTenthsOfMS() - offset);
                const Quaternion other = log->GetTypedLayer(f == 0.0f ? 1 : 2)->GetValueAtTime(t);
                ExpectQuaternionNear(out->GetKeyValue(i),
                                     InterpolateQuaternion(log->GetTypedLayer(0)->GetValueAtTime(t), other,
                                                           ComputeTimeSelectionWeight(params, x)),
                                     "cross-fade key");
            }
        }
    }
}

}  // namespace
