/*
 * Drives channels, which carry a value from a source attribute to a target attribute, in pass,
 * record and play modes, with a typed log holding the keys. The simpler tests join two elements by
 * a channel, set mode and time, call Operate, then look at the target and the log. The
 * time-selection tests first fill a recording state shared through free functions: the entry list,
 * the channel's entry, then selection and flags. A log subclass notes which call Operate makes on
 * it and with what arguments. That state outlives a single test, so the fixture resets it.
 */
#include "elements/scene/dmechannel.h"

#include "elements/logs/typedlog.h"
#include "elements/logs/typedloglayer.h"
#include "elements/scene/transformcontrol.h"
#include "foundation/keyvalues.h"
#include "scenetestutil.h"

namespace {

class ChannelTest : public SceneElementTest {
protected:
    // The recording state may still point to the entry list held by a derived fixture, so it is
    // reset while that list and the test's elements still exist.
    void TearDown() override {
        ChannelRecordingState_Reset();
        SceneElementTest::TearDown();
    }
    // No mode is set, and a channel made this way passes its source straight through. SetOutput
    // puts toIndex back to 0, so a test that wants another index must set it after this call.
    CDmeChannel* NewChannel(CDmElement* from, const char* fromName, CDmElement* to, const char* toName) {
        CDmeChannel* channel = CreateTypedElement<CDmeChannel>("channel");
        channel->SetValueElement("fromElement", from);
        channel->SetValueString("fromAttribute", fromName);
        channel->SetOutput(to, toName);
        return channel;
    }
};

TEST_F(ChannelTest, PassConvertsAndReadsArrayEntries) {
    CDmElement* source = Create("DmElement", "source");
    CDmAttribute* floats = source->AddAttribute("floats", AT_FLOAT_ARRAY);
    const float values[3] = {0.5f, 1.5f, 2.6f};
    CDmArrayAttributeOp<float>(floats).CopyArray(values, 3);
    CDmElement* target = Create("DmElement", "target");
    // The value -1 comes from none of the sources, so finding it later proves that the target was
    // left alone.
    target->SetValueInt("count", -1);
    CDmAttribute* ints = target->AddAttribute("ints", AT_INT_ARRAY);
    const int zeros[2] = {0, 0};
    CDmArrayAttributeOp<int>(ints).CopyArray(zeros, 2);

    // An expectCount of -1 means count was not written. Conversion to int cuts off the fraction:
    // 2.6 gives 2, not 3, and entry 1 of the source, 1.5, gives 1.
    const struct {
        int fromIndex;
        const char* to;
        int toIndex;
        int expectCount, expectEntry1;
    } cases[] = {
        {2, "count", 0, 2, 0},   // float 2.6 into an int
        {7, "count", 0, -1, 0},  // index outside the source: nothing
        {1, "ints", 1, -1, 1},   // into an int array entry
        {1, "ints", 5, -1, 0},   // index outside the target: nothing
    };
    for (const auto& c : cases) {
        // Folds both indexes into one number for failure output: fromIndex 1 with toIndex 5 shows
        // as 105.
        SCOPED_TRACE(c.fromIndex * 100 + c.toIndex);
        // Both targets are put back for each case, or a value written by an earlier case could
        // pass for this one's result.
        target->SetValueInt("count", -1);
        CDmArrayAttributeOp<int>(ints).CopyArray(zeros, 2);
        CDmeChannel* channel = NewChannel(source, "floats", target, c.to);
        channel->SetValueInt("fromIndex", c.fromIndex);
        channel->SetValueInt("toIndex", c.toIndex);
        channel->Operate();
        EXPECT_EQ(target->GetValueInt("count"), c.expectCount);
        EXPECT_EQ(CDmArrayRef<int>(ints)[1], c.expectEntry1);
    }
}

TEST_F(ChannelTest, SourceResolutionMakesAndReplacesLogsButKeepsKeyedOnes) {
    CDmElement* source = Create("DmElement", "source");
    source->SetValueFloat("weight", 0.25f);
    source->SetValueVector("v", Vector(1, 2, 3));
    CDmElement* target = Create("DmElement", "target");
    target->SetValueFloat("weight", 0.0f);

    CDmeChannel* channel = NewChannel(source, "weight", target, "weight");
    // A channel starts without a log; the first Operate makes one to suit the source's type.
    EXPECT_EQ(channel->GetLogElement(), nullptr);
    channel->Operate();
    EXPECT_EQ(target->GetValueFloat("weight"), 0.25f);
    ASSERT_NE(channel->GetLogElement(), nullptr);
    EXPECT_EQ(channel->GetLogElement()->GetDataType(), AT_FLOAT);

    // An empty float log is replaced by a Vector log for a vector3 source.
    channel->SetValueString("fromAttribute", "v");
    // This is more than a getter: resolving the source also fits the log to the source's type, so
    // no Operate is needed here.
    channel->GetFromAttribute();
    ASSERT_NE(channel->GetLogElement(), nullptr);
    EXPECT_EQ(channel->GetLogElement()->GetDataType(), AT_VECTOR3);

    // A keyed log (as read from a file) stays when the source has another type.
    CDmeTypedLog<Vector>* keyed = static_cast<CDmeTypedLog<Vector>*>(channel->GetLogElement());
    // One key is enough to make the log count as keyed. From here on a type mismatch must not
    // replace it, since that would throw the recorded data away.
    keyed->GetTypedTopLayer()->InsertKey(DmeTime_t(0), Vector(4, 5, 6));
    channel->SetValueString("fromAttribute", "weight");
    channel->GetFromAttribute();
    EXPECT_EQ(channel->GetLogElement(), keyed);
}

TEST_F(ChannelTest, RecordKeysTheIntervalAndPlaysBack) {
    CDmElement* source = Create("DmElement", "source");
    source->SetValueFloat("value", 1.0f);
    CDmElement* target = Create("DmElement", "target");
    target->SetValueFloat("value", 0.0f);
    CDmeChannel* channel = NewChannel(source, "value", target, "value");
    channel->SetMode(CM_RECORD);

    channel->SetCurrentTime(DmeTime_t(0));
    // Records 1.0 at time 0. The second Operate, with the source changed and the time moved on,
    // records 3.0 at 100.
    channel->Operate();
    source->SetValueFloat("value", 3.0f);
    channel->SetCurrentTime(DmeTime_t(100));
    channel->Operate();

    // The cast is valid because Operate made this log for a float source.
    CDmeTypedLog<float>* log = static_cast<CDmeTypedLog<float>*>(channel->GetLogElement());
    ASSERT_NE(log, nullptr);
    CDmeTypedLogLayer<float>* layer = log->GetTypedTopLayer();
    ASSERT_EQ(layer->GetKeyCount(), 2);
    EXPECT_EQ(layer->GetKeyTime(0), DmeTime_t(0));
    EXPECT_EQ(layer->GetKeyValue(0), 1.0f);
    EXPECT_EQ(layer->GetKeyTime(1), DmeTime_t(100));
    EXPECT_EQ(layer->GetKeyValue(1), 3.0f);
    EXPECT_EQ(target->GetValueFloat("value"), 3.0f);

    // Without a source name nothing is recorded and nothing played.
    channel->SetValueString("fromAttribute", "");
    // Differs from the 3.0 played before, so any write by the next Operate would show.
    target->SetValueFloat("value", -1.0f);
    channel->SetCurrentTime(DmeTime_t(200));
    channel->Operate();
    // The layer pointer is the one from the earlier recording; still two keys means that time 200
    // added none.
    EXPECT_EQ(layer->GetKeyCount(), 2);
    EXPECT_EQ(target->GetValueFloat("value"), -1.0f);
}

TEST_F(ChannelTest, PlayClampsToTheKeysAndPassesThroughAnEmptyLog) {
    CDmElement* source = Create("DmElement", "source");
    source->SetValueFloat("value", 9.0f);
    CDmElement* target = Create("DmElement", "target");
    target->SetValueFloat("value", 0.0f);
    CDmeChannel* channel = NewChannel(source, "value", target, "value");
    channel->SetMode(CM_PLAY);
    channel->SetCurrentTime(DmeTime_t(50));
    channel->Operate();
    EXPECT_EQ(target->GetValueFloat("value"), 9.0f);  // empty log: the source passes

    CDmeTypedLog<float>* log = static_cast<CDmeTypedLog<float>*>(channel->GetLog());
    // From the first key on, the log supplies the value and the source's 9.0 must no longer
    // appear.
    log->GetTypedTopLayer()->InsertKey(DmeTime_t(100), 1.0f);
    log->GetTypedTopLayer()->InsertKey(DmeTime_t(200), 2.0f);
    // Time 0 lies before the first key and holds its 1.0, and 300 lies past the last and holds its
    // 2.0. Time 150 is halfway between 100 and 200, so it gives 1.5.
    for (const auto& [time, value] : {std::pair{0, 1.0f}, {300, 2.0f}, {150, 1.5f}}) {
        channel->SetCurrentTime(DmeTime_t(time));
        channel->Operate();
        EXPECT_FLOAT_EQ(target->GetValueFloat("value"), value) << time;
    }
}

TEST_F(ChannelTest, GraphQueriesAndOutputReset) {
    CDmElement* element = Create("DmElement", "e");
    element->SetValueFloat("value", 1.0f);
    CDmElement* other = Create("DmElement", "o");
    other->SetValueFloat("value", 0.0f);

    // Source and target are the same attribute here; such a channel reports no output, which keeps
    // it from depending on itself.
    CDmeChannel* same = NewChannel(element, "value", element, "value");
    CUtlVector<CDmAttribute*> outputs;
    same->GetOutputAttributes(outputs);
    EXPECT_EQ(outputs.Count(), 0);

    CDmeChannel* channel = NewChannel(element, "value", other, "value");
    channel->SetValueInt("toIndex", 5);
    // Setting the output puts the index back from 5 to 0, even when the target is the same as
    // before.
    channel->SetOutput(other, "value");
    EXPECT_EQ(channel->GetValueInt("toIndex"), 0);
    outputs.RemoveAll();
    channel->GetOutputAttributes(outputs);
    ASSERT_EQ(outputs.Count(), 1);
    EXPECT_EQ(outputs[0], other->FindAttribute("value"));

    // In play mode the channel reports no input, although its source is still set.
    channel->SetMode(CM_PLAY);
    CUtlVector<CDmAttribute*> inputs;
    channel->GetInputAttributes(inputs);
    EXPECT_EQ(inputs.Count(), 0);

    // A chain: the second channel reads what the first writes.
    CDmElement* third = Create("DmElement", "t");
    third->SetValueFloat("value", 0.0f);
    CDmeChannel* first = NewChannel(element, "value", other, "value");
    CDmeChannel* second = NewChannel(other, "value", third, "value");
    CUtlVector<CDmeOperator*> feeders;
    second->GatherInputOperators(feeders);
    // Find returns the position, or a negative number when the item is absent.
    EXPECT_GE(feeders.Find(first), 0);
    EXPECT_LT(feeders.Find(second), 0);
    // A cycle ends.
    CDmeChannel* back = NewChannel(third, "value", other, "value");
    // Emptied so that the next result comes from this gather alone. The new channel reads third,
    // which second writes, and writes other, which second reads, so following the feeders leads
    // back to the start and has to stop there.
    feeders.RemoveAll();
    second->GatherInputOperators(feeders);
    EXPECT_GE(feeders.Find(back), 0);
    CUtlVector<CDmeOperator*> referring;
    GatherReferencingOperators(other, referring);
    EXPECT_GE(referring.Find(second), 0);
    // The channel second refers to third as well, but as its target; asking for the fromElement
    // symbol leaves back, which has third as its source.
    EXPECT_EQ(FindReferencingOperator(third, g_pDataModel->GetSymbol("fromElement")), back);
}

}  // namespace

// A float log that notes the time-selection calls it receives.
class CTestRecordingFloatLog : public CDmeTypedLog<float> {
    DECLARE_ELEMENT(CTestRecordingFloatLog, CDmeFloatLog)
public:
    // Notes the arguments, then runs the real stamp so that keys are written and can be compared.
    // The copies are taken first because params and stamp are passed on by non-const reference.
    void StampAttributeValueOverTimeSelection(DmeTime_t time, DmeTime_t previousTime, LogTimeSelectionParams& params,
                                              LogStampParams& stamp, CDmAttribute* attribute, int index,
                                              bool borderKeys, int layerIndex) override {
        calls.push_back("stamp");
        lastParams = params;
        lastStamp = stamp;
        lastTime = time;
        lastBorderKeys = borderKeys;
        CDmeTypedLog<float>::StampAttributeValueOverTimeSelection(time, previousTime, params, stamp, attribute, index,
                                                                  borderKeys, layerIndex);
    }
    // Notes the call and its three layers but writes no keys unless blendForReal is set, so a test
    // can check the choice of layers apart from the blend's result.
    void BlendIntoLayerUsingTimeSelection(CDmeLogLayer* base, CDmeLogLayer* source, CDmeLogLayer* output,
                                          const LogTimeSelectionParams& params, bool includeBaseKeys, bool useWeight,
                                          bool stampSelectionTimes, DmeTime_t offset) override {
        calls.push_back("blendInto");
        lastParams = params;
        lastOffset = offset;
        lastLayers[0] = base;
        lastLayers[1] = source;
        lastLayers[2] = output;
        if (blendForReal)
            CDmeTypedLog<float>::BlendIntoLayerUsingTimeSelection(base, source, output, params, includeBaseKeys,
                                                                  useWeight, stampSelectionTimes, offset);
    }
    bool blendForReal = false;
    std::vector<std::string> calls;
    LogTimeSelectionParams lastParams;
    LogStampParams lastStamp;
    DmeTime_t lastTime, lastOffset;
    bool lastBorderKeys = false;
    // Base, source and output, in that order.
    CDmeLogLayer* lastLayers[3] = {};
};
// Registers the class under the name that NewBaseLog is given, so the tests can create it by type
// name like other elements.
IMPLEMENT_ELEMENT_FACTORY(TestRecordingFloatLog, CTestRecordingFloatLog)

namespace {

// Recording over a time selection, the state filled through its setters.
class ChannelTimeSelectionTest : public ChannelTest {
protected:
    // Builds a flat curve of 0.2 from 0 to 10000, so any other value in a result came from the
    // recording. Log and type must agree, since the element is created by name and returned as
    // Log.
    template <class Log = CDmeTypedLog<float>>
    Log* NewBaseLog(const char* type = "DmeFloatLog") {
        Log* log = CreateElementByTypeName<Log>(type, "log");
        log->AddNewLayer();
        log->GetTypedTopLayer()->InsertKey(DmeTime_t(0), 0.2f);
        log->GetTypedTopLayer()->InsertKey(DmeTime_t(10000), 0.2f);
        return log;
    }
    // Reads the top layer alone, so base keys do not appear once another layer lies above them.
    // Without a top layer the result is empty.
    static std::vector<std::pair<int, float>> Keys(CDmeTypedLog<float>* log) {
        std::vector<std::pair<int, float>> keys;
        CDmeTypedLogLayer<float>* layer = log->GetTypedTopLayer();
        for (int i = 0; layer && i < layer->GetKeyCount(); ++i)
            keys.emplace_back(layer->GetKeyTime(i).GetTenthsOfMS(), layer->GetKeyValue(i));
        return keys;
    }
    // The source value 0.8 stands well apart from the 0.2 of the base keys. The log is handed over
    // before the first Operate, so the channel records into the one the test watches.
    CDmeChannel* RecordingChannel(CDmeLog* log) {
        CDmElement* source = Create("DmElement", "source");
        source->SetValueFloat("value", 0.8f);
        CDmElement* target = Create("DmElement", "target");
        target->SetValueFloat("value", 0.0f);
        CDmeChannel* channel = NewChannel(source, "value", target, "value");
        channel->SetLog(log);
        channel->SetMode(CM_RECORD);
        return channel;
    }
    // Sets four edges 1000 apart: Selection(2000) rises from 2000 to 3000, holds to 4000 and falls
    // off until 5000.
    static LogTimeSelectionParams Selection(int t0) {
        LogTimeSelectionParams selection;
        selection.m_nFalloffStart = DmeTime_t(t0);
        selection.m_nHoldStart = DmeTime_t(t0 + 1000);
        selection.m_nHoldEnd = DmeTime_t(t0 + 2000);
        selection.m_nFalloffEnd = DmeTime_t(t0 + 3000);
        return selection;
    }
    // A member, not a local, because the recording state is given its address and must not be left
    // with a dead list before TearDown resets it.
    ChannelRecordingEntryList entries;
};

TEST_F(ChannelTimeSelectionTest, StampMapsTheSelectionIntoTheClipAndMatchesADirectStamp) {
    // The stamp writes into a top layer over the base keys.
    CTestRecordingFloatLog* log = NewBaseLog<CTestRecordingFloatLog>("TestRecordingFloatLog");
    log->AddNewLayer();
    CDmeChannel* channel = RecordingChannel(log);

    // The clip starts at 1000: the selection 2000..5000 maps to 1000..4000.
    CDmeFilmClip* film = CreateTypedElement<CDmeFilmClip>("film");
    CDmeChannelsClip* clip = CreateTypedElement<CDmeChannelsClip>("clip");
    clip->SetStartTime(DmeTime_t(1000));
    clip->SetDuration(DmeTime_t(100000));
    // The list has to be in place before AddEntry, which puts the channel's entry into it and
    // returns the entry's index.
    ChannelRecordingState_SetEntryList(&entries);
    CUtlVector<CDmeClip*> stack;
    // The stack runs from the outer clip to the inner one.
    stack.AddToTail(film);
    stack.AddToTail(clip);
    ASSERT_EQ(ChannelRecordingState_AddEntry(channel, stack), 0);
    EXPECT_EQ(channel->GetRecordingEntryIndex(), 0);
    // The tool names the value to stamp: the channel's source.
    entries.Get(0)->m_pValueAttribute = channel->GetFromAttribute();
    ChannelRecordingState_SetTimeSelection(Selection(2000));
    ChannelRecordingState_SetFlags(RECORDSTATE_INITIAL | RECORDSTATE_TIME_SELECTION);
    ChannelRecordingState_SetOperationType(0);

    // The channel's time is already local to the clip: 2500 lies in the mapped hold from 2000 to
    // 3000, and the stamp receives it unchanged.
    channel->SetCurrentTime(DmeTime_t(2500));
    channel->Operate();
    ASSERT_EQ(log->calls, std::vector<std::string>{"stamp"});
    const LogTimeSelectionParams& p = log->lastParams;
    EXPECT_EQ(p.m_nFalloffStart, DmeTime_t(1000));
    EXPECT_EQ(p.m_nHoldStart, DmeTime_t(2000));
    EXPECT_EQ(p.m_nHoldEnd, DmeTime_t(3000));
    EXPECT_EQ(p.m_nFalloffEnd, DmeTime_t(4000));
    EXPECT_EQ(p.m_nFlags & TIMESELECTION_FLAG_HEAD_TIME_AND_RESAMPLE, 0);
    EXPECT_EQ(log->lastTime, DmeTime_t(2500));
    EXPECT_TRUE(log->lastBorderKeys);

    // The keys are those a direct call with the mapped selection writes.
    CDmeTypedLog<float>* direct = NewBaseLog();
    direct->AddNewLayer();
    // This call does not go through the channel, so the work done there is repeated by hand: the
    // selection starts at the mapped 1000, the value attribute is filled in and the flag is
    // cleared.
    LogTimeSelectionParams params = Selection(1000);
    params.m_pValueAttribute = channel->GetFromAttribute();
    params.m_nFlags &= uint8_t(~TIMESELECTION_FLAG_HEAD_TIME_AND_RESAMPLE);
    LogStampParams stamp;
    direct->StampAttributeValueOverTimeSelection(DmeTime_t(2500), DmeTime_t(2500), params, stamp,
                                                 channel->GetFromAttribute(), 0, true, -1);
    EXPECT_EQ(Keys(log), Keys(direct));
    // Base 0.2, stamped 0.8 over the mapped selection with linear falloffs.
    const std::vector<std::pair<int, float>> stamped = {{1000, 0.2f}, {2000, 0.8f}, {3000, 0.8f}, {4000, 0.2f}};
    const std::vector<std::pair<int, float>> keys = Keys(log);
    ASSERT_EQ(keys.size(), stamped.size());
    for (size_t i = 0; i < keys.size(); ++i) {
        EXPECT_EQ(keys[i].first, stamped[i].first);
        // At 1000 and 4000 the falloff weight is 0 and the base 0.2 remains; at 2000 and 3000 it
        // is 1 and gives 0.8. The tolerance allows for float rounding in the blend.
        EXPECT_NEAR(keys[i].second, stamped[i].second, 1e-6f) << keys[i].first;
    }
}

TEST_F(ChannelTimeSelectionTest, AControlSourceLendsItsFrameAndRotationLog) {
    CTestRecordingFloatLog* log = NewBaseLog<CTestRecordingFloatLog>("TestRecordingFloatLog");
    log->AddNewLayer();
    CDmeTransformControl* control = CreateTypedElement<CDmeTransformControl>("control");
    control->SetValueFloat("weight", 0.8f);
    // The matrix origin, the position and the two rotations all differ, so a field copied to the
    // wrong place would show.
    TransformControlFrame frame;
    Mat34_SetIdentity(frame.matrix);
    Mat34_SetOrigin(frame.matrix, Vector(1, 2, 3));
    frame.rotation = Quaternion(0, 0, 0.7071068f, 0.7071068f);
    frame.rotation2 = Quaternion(0.7071068f, 0, 0, 0.7071068f);
    frame.position = Vector(4, 5, 6);
    control->SetFrame(frame);
    CDmeChannel* orientation = CreateTypedElement<CDmeChannel>("orientation");
    CDmeLog* rotations = CreateLogForAttributeType(AT_QUATERNION, DMFILEID_INVALID);
    orientation->SetLog(rotations);
    // The control reaches the rotation log through this channel, so the link must exist before
    // Operate.
    control->SetValueElement("orientationChannel", orientation);
    ASSERT_EQ(control->GetOrientationChannel(), orientation);

    CDmElement* target = Create("DmElement", "target");
    target->SetValueFloat("value", 0.0f);
    // The control is itself the source element, which is how the channel comes by the frame to put
    // into the stamp.
    CDmeChannel* channel = NewChannel(control, "weight", target, "value");
    channel->SetLog(log);
    channel->SetMode(CM_RECORD);
    ChannelRecordingState_SetEntryList(&entries);
    // The clip stack is empty, so there is no clip time to map through; 2500 lies in the hold from
    // 2000 to 3000.
    ChannelRecordingState_AddEntry(channel, CUtlVector<CDmeClip*>());
    ChannelRecordingState_SetTimeSelection(Selection(1000));
    ChannelRecordingState_SetFlags(RECORDSTATE_INITIAL | RECORDSTATE_TIME_SELECTION);

    channel->SetCurrentTime(DmeTime_t(2500));
    channel->Operate();
    ASSERT_EQ(log->calls, std::vector<std::string>{"stamp"});
    EXPECT_EQ(log->lastStamp.m_pRotationLog, rotations);
    EXPECT_EQ(Mat34_GetOrigin(log->lastStamp.m_Frame), Vector(1, 2, 3));
    EXPECT_EQ(log->lastStamp.m_Rotation1, frame.rotation);
    EXPECT_EQ(log->lastStamp.m_Rotation2, frame.rotation2);
    EXPECT_EQ(log->lastStamp.m_Position, frame.position);

    // An orientation log of another type lends nothing.
    orientation->SetLog(CreateLogForAttributeType(AT_FLOAT, DMFILEID_INVALID));
    // The noted stamp still holds the quaternion log from before, so a null pointer afterwards can
    // only come from this second stamp.
    channel->Operate();
    EXPECT_EQ(log->lastStamp.m_pRotationLog, nullptr);
}

TEST_F(ChannelTimeSelectionTest, ControlLayerBlendTakesTheListsTimeOffset) {
    CTestRecordingFloatLog* log = NewBaseLog<CTestRecordingFloatLog>("TestRecordingFloatLog");
    CDmeLogLayer* a = log->GetTopLayer();
    CDmeTypedLogLayer<float>* b = static_cast<CDmeTypedLogLayer<float>*>(log->AddNewLayer());
    // Layer b gets keys at the same times as a, because the blend needs equal key counts. The
    // third layer, added next, is empty and takes the output.
    b->InsertKey(DmeTime_t(0), 0.6f);
    b->InsertKey(DmeTime_t(10000), 0.6f);
    log->AddNewLayer();
    CDmeChannel* channel = RecordingChannel(log);

    ChannelRecordingState_SetEntryList(&entries);
    ChannelRecordingState_AddEntry(channel, CUtlVector<CDmeClip*>());
    ChannelRecordingState_SetTimeSelection(Selection(1000));
    ChannelRecordingState_SetFlags(RECORDSTATE_INITIAL | RECORDSTATE_TIME_SELECTION);
    // With the control layers added below, this type leads to a blend of layers instead of a
    // stamp.
    ChannelRecordingState_SetOperationType(8);
    ControlLayerData data;
    // Ties the layer data to this channel by handle.
    data.m_hChannel = channel->GetHandle();
    data.m_TimeOffset = DmeTime_t(500);
    // The segments place layer a at 0 and layer b at 1; the blend receives them as base and
    // source.
    data.m_Segments.AddToTail({0.0f, a->GetHandle()});
    data.m_Segments.AddToTail({1.0f, b->GetHandle()});
    KeyValues* keys = new KeyValues("ControlLayers");
    // SetPtr stores just the address, so data must stay alive through the last Operate that uses
    // it.
    keys->SetPtr("LayerData", &data);
    ChannelRecordingState_AddControlLayers(keys);

    channel->SetCurrentTime(DmeTime_t(2500));
    channel->Operate();
    ASSERT_EQ(log->calls, std::vector<std::string>{"blendInto"});
    EXPECT_EQ(log->lastOffset, DmeTime_t(500));
    EXPECT_EQ(log->lastLayers[0], a);
    EXPECT_EQ(log->lastLayers[1], b);
    EXPECT_EQ(log->lastLayers[2], log->GetTopLayer());
    EXPECT_EQ(log->lastParams.m_flIntensity, 1.0f);

    // The blend writes the source's keys at their time plus the offset: the
    // key at 2000 lands at 2500 (a blend-mode word taken for the offset
    // would put it at 2002).
    b->InsertKey(DmeTime_t(2000), 1.0f);
    CDmeTypedLogLayer<float>* aLayer = static_cast<CDmeTypedLogLayer<float>*>(a);
    // Layer a needs a third key to match b; with 2 against 3 the blend would be skipped.
    aLayer->InsertKey(DmeTime_t(2000), 0.2f);
    log->blendForReal = true;
    log->calls.clear();
    channel->Operate();
    ASSERT_EQ(log->calls, std::vector<std::string>{"blendInto"});
    std::vector<int> times;
    for (const auto& key : Keys(log)) times.push_back(key.first);
    // 1000, 2000, 3000 and 4000 are the selection's edges, and 2500 is b's key at 2000 plus the
    // offset 500. The outer keys of b would land at 500 and 10500, outside the selection.
    EXPECT_EQ(times, (std::vector<int>{1000, 2000, 2500, 3000, 4000}));
    log->blendForReal = false;

    // Layers whose key counts differ are not blended.
    b->InsertKey(DmeTime_t(5000), 0.6f);
    // Now b has 4 keys and a has 3. With the notes cleared, an empty list shows that Operate
    // neither blended nor fell back to a stamp.
    log->calls.clear();
    channel->Operate();
    EXPECT_TRUE(log->calls.empty());
    keys->deleteThis();
}

}  // namespace
