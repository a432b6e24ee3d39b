// The connection operator alone, and the animation road a DMX source takes:
// a channels clip plays a log into A, a connection operator copies A to B
// and to an entry of C, all run by the element framework.
#include "elements/scene/dmeconnectionoperator.h"

#include "datamodel/framework.h"
#include "elements/logs/typedlog.h"
#include "elements/logs/typedloglayer.h"
#include "elements/scene/dmechannel.h"
#include "elements/scene/dmeclip.h"
#include "scenetestutil.h"

namespace {

class ConnectionOperatorTest : public SceneElementTest {
protected:
    void TearDown() override {
        // The framework still holds the operator pointers of the last SetOperators call, so it is
        // emptied before the base teardown, not after it.
        g_pDmElementFramework->Reset();
        SceneElementTest::TearDown();
    }
    static void RunFramework(std::initializer_list<IDmeOperator*> ops) {
        CUtlVector<IDmeOperator*> list;
        for (IDmeOperator* op : ops) list.AddToTail(op);
        g_pDmElementFramework->SetOperators(list);
        g_pDmElementFramework->Operate(true);
    }
};

// Runs the operator by hand, without the framework, so that only the copy itself is under test: a
// float to an int attribute, a vector to one array entry, and an input that cannot be found.
TEST_F(ConnectionOperatorTest, CopiesConvertingToEachTargetAndItsIndex) {
    CDmElement* source = Create("DmElement", "source");
    // 2.75 tells truncation from rounding: the int target must end as 2, where rounding would give
    // 3.
    source->SetValueFloat("weight", 2.75f);
    source->SetValueVector("v", Vector(1, 2, 3));
    CDmElement* target = Create("DmElement", "target");
    target->SetValueInt("count", 0);
    CDmAttribute* vectors = target->AddAttribute("vectors", AT_VECTOR3_ARRAY);
    const Vector zero(0, 0, 0);
    // Three entries make index 2 the last valid one and leave index 7 outside. The list is a
    // temporary that lives to the end of this statement, so the pointer from begin() holds for the
    // length of the call.
    CDmArrayAttributeOp<Vector>(vectors).CopyArray(std::initializer_list<Vector>{zero, zero, zero}.begin(), 3);

    CDmeConnectionOperator* op = CreateTypedElement<CDmeConnectionOperator>("op");
    ASSERT_NE(op, nullptr);
    ASSERT_NE(op->GetInput(), nullptr);  // made at registration
    op->SetInput(source, "weight");
    ASSERT_TRUE(op->AddOutput(target, "count"));
    op->Operate();
    EXPECT_EQ(target->GetValueInt("count"), 2);

    CDmeConnectionOperator* vectorOp = CreateTypedElement<CDmeConnectionOperator>("vectorOp");
    vectorOp->SetInput(source, "v");
    vectorOp->AddOutput(target, "vectors", 2);
    vectorOp->AddOutput(target, "vectors", 7);  // outside the array: nothing
    vectorOp->Operate();
    CDmArrayRef<Vector> result(vectors);
    EXPECT_EQ(result[0].x, 0.0f);
    EXPECT_EQ(result[1].x, 0.0f);
    EXPECT_EQ(result[2].z, 3.0f);
    CUtlVector<CDmAttribute*> outputs;
    vectorOp->GetOutputAttributes(outputs);
    // Outputs are counted as they were added. Both name the same attribute and one has an index
    // outside the array, yet neither is merged or dropped.
    EXPECT_EQ(outputs.Count(), 2);

    // An input naming nothing is never dirty and does nothing.
    CDmeConnectionOperator* broken = CreateTypedElement<CDmeConnectionOperator>("broken");
    broken->SetInput(source, "missing");
    broken->AddOutput(target, "count");
    EXPECT_FALSE(broken->IsDirty());
    // The count was 2 after the first copy. Setting 5 now, after the wiring, means that either a
    // copy or a reset to zero by the broken operator would show.
    target->SetValueInt("count", 5);
    broken->Operate();
    EXPECT_EQ(target->GetValueInt("count"), 5);
}

// The operator's input and outputs are elements of their own. Destroying the operator must take
// them along, except an output reference that another operator still lists.
TEST_F(ConnectionOperatorTest, ReleaseDestroysItsReferencesButNotThoseACopyShares) {
    CDmElement* source = Create("DmElement", "source");
    source->SetValueFloat("weight", 1.0f);
    CDmeConnectionOperator* op = CreateTypedElement<CDmeConnectionOperator>("op");
    op->SetInput(source, "weight");
    op->AddOutput(source, "other");
    // The handles are taken before the destruction because op cannot be used afterwards. Looking
    // up a handle then tells whether its element still exists.
    const DmElementHandle_t input = op->GetInput()->GetHandle();
    const DmElementHandle_t output = op->GetOutput(0)->GetHandle();

    // A second operator lists the same output reference.
    CDmeConnectionOperator* sharing = CreateTypedElement<CDmeConnectionOperator>("sharing");
    // The handle goes straight into the array attribute instead of through AddOutput, so both
    // operators list one and the same reference element.
    CDmArrayAttributeOp<DmElementHandle_t>(sharing->FindAttribute("outputs")).AddToTail(output);

    g_pDataModel->DestroyElement(op->GetHandle());
    // The input reference was listed by op alone and goes with it, while the output reference
    // survives because sharing still lists it.
    EXPECT_EQ(g_pDataModel->GetElement(input), nullptr);
    EXPECT_NE(g_pDataModel->GetElement(output), nullptr);
    ASSERT_EQ(sharing->GetOutputCount(), 1);
    EXPECT_EQ(sharing->GetOutput(0)->GetHandle(), output);

    // With the last operator that lists it gone, the output reference must go too; otherwise it
    // would leak.
    g_pDataModel->DestroyElement(sharing->GetHandle());
    EXPECT_EQ(g_pDataModel->GetElement(output), nullptr);
}

// The road: a channels clip (start 0, duration 10000) with a play channel
// of a Vector log 0:(0,0,0), 10000:(30,0,0) into A's "position", and a
// connection operator from A's "position" to B's "position" and to entry 2
// of C's three-entry vector3_array.
CDmElement* BuildAnimationRoad() {
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId("/tmp/opstest/road.dmx");
    CDmElement* root = CreateElementByTypeName<CDmElement>("DmElement", "root", file);
    CDmElement* a = CreateElementByTypeName<CDmElement>("DmElement", "A", file);
    CDmElement* b = CreateElementByTypeName<CDmElement>("DmElement", "B", file);
    CDmElement* c = CreateElementByTypeName<CDmElement>("DmElement", "C", file);
    a->SetValueVector("position", Vector(0, 0, 0));
    b->SetValueVector("position", Vector(0, 0, 0));
    CDmAttribute* list = c->AddAttribute("list", AT_VECTOR3_ARRAY);
    // The 7s and 8s are marks: the connection writes entry 2 only, so ExpectRoad can tell whether
    // a neighbour was overwritten.
    const Vector marks[3] = {Vector(7, 7, 7), Vector(8, 8, 8), Vector(0, 0, 0)};
    CDmArrayAttributeOp<Vector>(list).CopyArray(marks, 3);

    CDmeChannelsClip* clip = CreateTypedElement<CDmeChannelsClip>("clip", file);
    clip->SetStartTime(DmeTime_t(0));
    clip->SetDuration(DmeTime_t(10000));
    CDmeChannel* channel = CreateTypedElement<CDmeChannel>("channel", file);
    channel->SetOutput(a, "position");
    channel->SetMode(CM_PLAY);
    // The factory returns the log under a general type. The cast holds because the attribute type
    // asked for is the vector one, and it gives access to the typed layer.
    CDmeTypedLog<Vector>* log = static_cast<CDmeTypedLog<Vector>*>(CreateLogForAttributeType(AT_VECTOR3, file));
    // The two keys give x a slope of 30 / 10000 = 0.003 for each unit of time, from which the
    // expected values in ExpectRoad follow.
    log->GetTypedTopLayer()->InsertKey(DmeTime_t(0), Vector(0, 0, 0));
    log->GetTypedTopLayer()->InsertKey(DmeTime_t(10000), Vector(30, 0, 0));
    channel->SetLog(log);
    clip->AddChannel(channel);

    CDmeConnectionOperator* op = CreateTypedElement<CDmeConnectionOperator>("connect", file);
    op->SetInput(a, "position");
    op->AddOutput(b, "position");
    op->AddOutput(c, "list", 2);

    root->SetValueElement("clip", clip);
    root->SetValueElement("operator", op);
    // Each element is stored under its own name, which is how ExpectRoad finds A, B and C again
    // after a reload.
    for (CDmElement* e : {a, b, c}) root->SetValueElement(e->GetName(), e);
    return root;
}

// Finds everything through the root's attributes, so it works on a road read from either format.
// It returns void because gtest's ASSERT macros need that; a failed one leaves this function but
// not the calling test.
void ExpectRoad(CDmElement* root) {
    ASSERT_NE(root, nullptr);
    CDmeChannelsClip* clip = root->GetValueElement<CDmeChannelsClip>("clip");
    CDmeConnectionOperator* op = root->GetValueElement<CDmeConnectionOperator>("operator");
    CDmElement* a = root->GetValueElement<CDmElement>("A");
    CDmElement* b = root->GetValueElement<CDmElement>("B");
    CDmElement* c = root->GetValueElement<CDmElement>("C");
    ASSERT_TRUE(clip && op && a && b && c);
    ASSERT_EQ(clip->GetChannelCount(), 1);
    CDmeChannel* channel = clip->GetChannel(0);
    ASSERT_NE(channel, nullptr);

    // Between the keys x is time * 0.003: 333 gives 0.999 and 667 gives 2.001. Time 12000 lies
    // past the last key and holds its value, 30.
    const struct {
        int time;
        float x;
    } cases[] = {{0, 0.0f}, {333, 0.999f}, {667, 2.001f}, {10000, 30.0f}, {12000, 30.0f}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.time);
        // The clip passes the time to its channel before the framework runs; otherwise the channel
        // would play the log at the time of the previous case.
        clip->SetChannelTimes(DmeTime_t(k.time));
        CUtlVector<IDmeOperator*> list;
        list.AddToTail(op);  // listed first: the sort must still run the channel first
        list.AddToTail(channel);
        g_pDmElementFramework->SetOperators(list);
        g_pDmElementFramework->Operate(true);
        EXPECT_NEAR(a->GetValueVector("position").x, k.x, 1e-4f);
        // B gets its value from A within the same run. Had the connection run before the channel,
        // B would lag one case behind, with 0.999 at time 667 instead of 2.001.
        EXPECT_NEAR(b->GetValueVector("position").x, k.x, 1e-4f);
        CDmArrayRef<Vector> entries(c->FindAttribute("list"));
        ASSERT_EQ(entries.Count(), 3);
        EXPECT_NEAR(entries[2].x, k.x, 1e-4f);
        EXPECT_EQ(entries[0].x, 7.0f);
        EXPECT_EQ(entries[1].y, 8.0f);
    }
}

TEST_F(ConnectionOperatorTest, AnimationRoadThroughKeyValues2AndBinary) {
    const std::string text = Write("keyvalues2", BuildAnimationRoad());
    // Emptying the data model between writing and reading ensures that what ExpectRoad sees was
    // built from the text and is not left over from the build.
    ResetDataModel();
    CDmElement* root = Read(text, "keyvalues2", "/tmp/opstest/road_text.dmx");
    ExpectRoad(root);

    // The binary is written from the road just read and played, so both formats are passed in
    // sequence. B is at 30 by now, while the first case after the reload expects 0, so a
    // connection that no longer copies would be noticed.
    const std::string binary = Write("binary", root);
    // ExpectRoad left the framework holding operators of this data model, so they are let go
    // before the model is reset. The first reset needed no such step, as nothing had been handed
    // over yet.
    g_pDmElementFramework->Reset();
    ResetDataModel();
    ExpectRoad(Read(binary, "binary", "/tmp/opstest/road_binary.dmx"));
}

}  // namespace
