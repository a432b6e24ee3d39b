/*
 * Checks how a typed log answers queries and edits through its stack of layers. The fixture builds
 * a two-layer float log whose top layer covers only part of the base's time range, so an answer
 * shows which layer gave it. Other cases take the layers away, leave a layer empty or ask for keys
 * past the end, to pin the fallback answers. The last ones move layers in and out of the stack and
 * run key operations that must leave the base as it was.
 */
#include "logtestutil.h"

namespace {

// Base 0: 0, 1000: 100; top 400: -20, 600: -40.
class LogValueTest : public LogTest {
protected:
    CDmeFloatLog* Stack() { return FloatLog({{0, 0.0f}, {1000, 100.0f}}, {{{400, -20.0f}, {600, -40.0f}}}); }
};

}  // namespace

TEST_F(LogValueTest, TheTopmostCoveringLayerGivesTheValue) {
    CDmeFloatLog* log = Stack();
    // 500 lies midway between the top layer's keys, so -20 and -40 give -30. 700 is past the top
    // layer's last key and falls through to the base, 100 * 0.7 = 70. 2000 and -5 lie outside both
    // layers, and the base answers with its nearest end key.
    const std::pair<int, float> cases[] = {{500, -30.0f}, {700, 70.0f}, {2000, 100.0f}, {-5, 0.0f}};
    for (const auto& [t, v] : cases) EXPECT_FLOAT_EQ(log->GetValue(DmeTime_t(t)), v) << t;
    EXPECT_FLOAT_EQ(log->GetValueSkippingTopLayer(DmeTime_t(500)), 50.0f);
    // Answers are values: two held at once stay apart.
    const float& a = log->GetValue(DmeTime_t(400));
    const float& b = log->GetValue(DmeTime_t(600));
    EXPECT_FLOAT_EQ(a, -20.0f);
    EXPECT_FLOAT_EQ(b, -40.0f);

    // With a single layer there is nothing below to skip to, so both getters must agree before,
    // between and after the keys.
    CDmeFloatLog* single = FloatLog({{0, 1.0f}, {10, 2.0f}});
    for (int t : {-5, 3, 20}) EXPECT_FLOAT_EQ(single->GetValueSkippingTopLayer(DmeTime_t(t)), single->GetValue(DmeTime_t(t)));
}

TEST_F(LogValueTest, ValuesGoIntoAttributesOfTheirOwnOrAnotherType) {
    CDmeFloatLog* log = Stack();
    CDmElement* target = Create("target", file);
    CDmAttribute* f = target->AddAttribute("f", AT_FLOAT);
    CDmAttribute* i = target->AddAttribute("i", AT_INT);
    CDmAttribute* array = target->AddAttribute("a", AT_FLOAT_ARRAY);
    CDmArrayAttributeOp<float>(array).AddToTail(0.0f);
    CDmArrayAttributeOp<float>(array).AddToTail(0.0f);
    log->GetValueIntoAttribute(DmeTime_t(500), f, 0);
    log->GetValueIntoAttribute(DmeTime_t(700), i, 0);
    log->GetValueIntoAttribute(DmeTime_t(700), array, 1);
    log->GetValueIntoAttribute(DmeTime_t(700), array, 7);  // out of range: nothing
    EXPECT_FLOAT_EQ(f->GetValueFloat(), -30.0f);
    EXPECT_EQ(i->GetValueInt(), 70);
    EXPECT_FLOAT_EQ(CDmArrayRef<float>(array)[1], 70.0f);
    // f still holds -30 from the full stack; the base alone gives 50, halfway from 0 to 100.
    log->GetBaseValueIntoAttribute(DmeTime_t(500), f, 0);
    EXPECT_FLOAT_EQ(f->GetValueFloat(), 50.0f);
}

TEST_F(LogValueTest, LogsWithoutLayersAnswerTheEmptyValue) {
    CDmeQuaternionLog* q = CreateTypedLog<Quaternion>(file);
    q->RemoveTopLayer();
    EXPECT_EQ(q->GetValue(DmeTime_t(5)), Quaternion(0, 0, 0, 1));
    EXPECT_EQ(q->GetKeyValue(0), Quaternion(0, 0, 0, 1));
    // This is the minimum time, not the invalid one. A missing key on a log that has a layer
    // answers InvalidTime instead.
    EXPECT_EQ(q->GetKeyTime(0).GetTenthsOfMS(), int32_t(0x80000001));
    // The edge value falls back to all zeros, not to the identity that GetValue answers.
    EXPECT_EQ(q->GetEdgeValue(1), Quaternion(0, 0, 0, 0));
    EXPECT_EQ(q->FindKeyNearTime(DmeTime_t(0), DmeTime_t(100)), -1);
    EXPECT_TRUE(q->IsConstantValued());
    EXPECT_FALSE(q->RampBetweenTimes(DmeTime_t(0), DmeTime_t(10), 7, false, false));
    // Without a layer these three calls have nothing to act on; the test needs them only to
    // return.
    q->SetKeyTime(0, DmeTime_t(3));
    q->RemoveKeys(0, 1);
    q->RemoveRedundantKeys(true);

    CDmeColorLog* c = CreateTypedLog<Color>(file);
    c->RemoveTopLayer();
    EXPECT_EQ(c->GetValue(DmeTime_t(0)), Color(0, 0, 0, 255));
    CDmElement* target = Create("target", file);
    CDmAttribute* v = target->AddAttribute("v", AT_VECTOR4);
    c->GetValueIntoAttribute(DmeTime_t(0), v, 0);  // converted by the attribute's type

    CDmeKMatrixLog* m = CreateTypedLog<KMatrix>(file);
    m->RemoveTopLayer();
    EXPECT_FLOAT_EQ(m->GetValue(DmeTime_t(0)).m[2][2], 1.0f);
    CDmeStringLog* s = CreateTypedLog<CUtlSymbolLarge>(file);
    s->RemoveTopLayer();
    EXPECT_FALSE(s->GetValue(DmeTime_t(0)).IsValid());
}

TEST_F(LogValueTest, ComponentsKeyTimesAndKeyValues) {
    CDmeTimeLog* time = CreateTypedLog<DmeTime_t>(file);
    // Times count tenths of a millisecond and the component is in seconds: 25000 / 10000 = 2.5.
    time->GetTypedLayer(0)->InsertKey(DmeTime_t(0), DmeTime_t(25000));
    EXPECT_FLOAT_EQ(time->GetValueComponent(DmeTime_t(0), 0), 2.5f);
    CDmeBoolLog* flag = CreateTypedLog<bool>(file);
    flag->GetTypedLayer(0)->InsertKey(DmeTime_t(0), true);
    EXPECT_FLOAT_EQ(flag->GetValueComponent(DmeTime_t(5), 0), 1.0f);
    CDmeColorLog* color = CreateTypedLog<Color>(file);
    color->GetTypedLayer(0)->InsertKey(DmeTime_t(0), Color(10, 20, 30, 40));
    EXPECT_FLOAT_EQ(color->GetValueComponent(DmeTime_t(0), 2), 30.0f);

    CDmeVector3Log* v = CreateTypedLog<Vector>(file);
    v->GetTypedLayer(0)->InsertKey(DmeTime_t(100), Vector(1, 2, 3));
    EXPECT_EQ(v->GetKeyValue(0), Vector(1, 2, 3));
    EXPECT_EQ(v->GetKeyValue(5), Vector(0, 0, 0));
    EXPECT_EQ(v->GetKeyTime(0).GetTenthsOfMS(), 100);
    EXPECT_EQ(v->GetKeyTime(5), DmeTime_t::InvalidTime());
}

TEST_F(LogValueTest, EmptyLayersAnswerTheDefaultValueOnlyWhenUsed) {
    CDmeFloatLog* log = CreateTypedLog<float>(file);
    log->SetDefaultValue(4.0f);
    EXPECT_FLOAT_EQ(log->GetValue(DmeTime_t(0)), 0.0f);
    log->SetUseDefaultValue(true);
    EXPECT_FLOAT_EQ(log->GetValue(DmeTime_t(0)), 4.0f);
}

TEST_F(LogValueTest, LayerStackEditing) {
    CDmeFloatLog* log = FloatLog({{0, 1.0f}}, {{{5, 2.0f}}, {{7, 3.0f}}});
    CDmeLogLayer* p = log->GetLayer(0);
    CDmeLogLayer* q = log->GetLayer(1);
    // Taking out the base moves the other layers down by one, so q is now at 0 and the layer above
    // it, removed and added again, lands at 1.
    EXPECT_EQ(log->RemoveLayer(0), p);
    EXPECT_EQ(log->GetLayer(0), q);
    CDmeLogLayer* top = log->RemoveTopLayer();
    EXPECT_EQ(log->AddLayer(top), 1);
    EXPECT_EQ(log->GetTopLayer(), top);
    const int count = log->GetNumLayers();
    // A working layer names the log as its owner without joining the stack, so the count must not
    // move.
    CDmeFloatLogLayer* working = CreateLayerForLog(log);
    EXPECT_EQ(working->GetOwnerLog(), log);
    EXPECT_EQ(log->GetNumLayers(), count);
    EXPECT_EQ(log->RemoveLayer(count), nullptr);
    EXPECT_EQ(log->GetNumLayers(), count);

    CDmeLogLayer* pushed = log->AddNewLayer();
    ASSERT_NE(pushed, nullptr);
    EXPECT_EQ(pushed->GetKeyCount(), 0);
    EXPECT_EQ(pushed->GetFileId(), file);
    EXPECT_STREQ(pushed->GetName(), "float log");
    EXPECT_EQ(pushed->GetOwnerLog(), log);
}

// The forwarders reach the top layer only; the filters every layer.
TEST_F(LogValueTest, KeyOperationsActOnTheTopLayer) {
    CDmeFloatLog* log = FloatLog({{0, 0.0f}, {10, 1.0f}}, {{{20, 5.0f}, {30, 5.0f}, {40, 6.0f}}});
    // Key 1 at 30 is 1 away from 29, within the tolerance of 2. The base's nearest key, at 10,
    // would not match.
    EXPECT_EQ(log->FindKeyNearTime(DmeTime_t(29), DmeTime_t(2)), 1);
    log->SetKeyTime(1, DmeTime_t(31));
    EXPECT_EQ(log->GetKeyTime(1).GetTenthsOfMS(), 31);
    EXPECT_FALSE(log->IsConstantValued());
    log->RemoveKeys(2, 1);
    EXPECT_EQ(log->GetTypedLayer(1)->GetKeyCount(), 2);
    EXPECT_EQ(log->GetTypedLayer(0)->GetKeyCount(), 2);
    log->ClearKeys();
    EXPECT_EQ(log->GetTypedLayer(1)->GetKeyCount(), 0);
    EXPECT_TRUE(log->AppendKeyAtTime(DmeTime_t(5)) == false);
    EXPECT_EQ(log->InsertKeyAtTime(DmeTime_t(5), 0), 0);
}
