/*
 * Runs layer pushes and layer flattening on float logs through undo, redo and a wiped history.
 * Logs are built with recording suspended, so the history holds only the edits under test. The
 * tests then compare layer counts, element handles and key lists before and after each step.
 */
#include "datamodel/framework.h"
#include "elements/logs/logundo.h"
#include "logtestutil.h"

namespace {

class LogUndoTest : public LogTest {
protected:
    void SetUp() override {
        LogTest::SetUp();
        g_pDataModel->SetUndoEnabled(true);
    }
    // Runs the edit between PushUndo and PopUndo, so one Undo() takes all of it back. A failing
    // ASSERT inside the edit leaves only the lambda, so PopUndo still runs.
    template <class F>
    void Group(const char* name, F edit) {
        g_pDataModel->PushUndo(name, name);
        edit();
        g_pDataModel->PopUndo();
    }
    // Two keys, 0 at time 0 and 10 at 1000, in a base layer with nothing above it. The guard keeps
    // the building itself out of the history.
    CDmeFloatLog* MakeLog() {
        CUndoSuspendGuard suspend;
        return FloatLog({{0, 0.0f}, {1000, 10.0f}});
    }
};

// Pushes a layer from inside an operator run. It is always dirty, so the framework has a reason to
// run it.
class PushLayerOperator : public IDmeOperator {
public:
    explicit PushLayerOperator(CDmeLog* log) : m_pLog(log) {}
    bool IsDirty() override { return true; }
    void Operate() override { result = m_pLog->AddNewLayer(); }
    void GetInputAttributes(CUtlVector<CDmAttribute*>&) override {}
    void GetOutputAttributes(CUtlVector<CDmAttribute*>&) override {}
    // Starts as a pointer that is neither null nor a layer, so a null found later proves that
    // Operate ran and that AddNewLayer returned null. It must not be dereferenced.
    CDmeLogLayer* result = reinterpret_cast<CDmeLogLayer*>(1);

private:
    CDmeLog* m_pLog;
};

}  // namespace

TEST_F(LogUndoTest, APushedLayerComesAndGoesWithUndo) {
    CDmeFloatLog* log = MakeLog();
    // The handle is kept instead of the pointer, because the element can't be looked up while the
    // push is undone.
    DmElementHandle_t pushed = DMELEMENT_HANDLE_INVALID;
    Group("push", [&] {
        CDmeLogLayer* layer = log->AddNewLayer();
        ASSERT_NE(layer, nullptr);
        pushed = layer->GetHandle();
    });
    std::vector<UndoInfo_t> history;
    g_pUndoManager->GetUndoInfo(history);
    ASSERT_EQ(history.size(), 1u);
    // The entry carries the description of the record, not the name "push" given to the group.
    EXPECT_STREQ(history[0].pDesc, "AddNewLayer");
    EXPECT_EQ(log->GetNumLayers(), 2);

    g_pUndoManager->Undo();
    EXPECT_EQ(log->GetNumLayers(), 1);
    EXPECT_EQ(g_pDataModel->GetElement(pushed), nullptr);
    g_pUndoManager->Redo();
    ASSERT_EQ(log->GetNumLayers(), 2);
    // Redo brings back the same element under its old handle; it does not create a second layer.
    EXPECT_EQ(log->LayerHandles()[1], pushed);
    EXPECT_NE(g_pDataModel->GetElement(pushed), nullptr);

    // After a redo the layer belongs to the log and outlives the history.
    g_pUndoManager->WipeUndoAndRedo();
    EXPECT_NE(g_pDataModel->GetElement(pushed), nullptr);
}

TEST_F(LogUndoTest, DroppingAnUndonePushDestroysTheLayer) {
    CDmeFloatLog* log = MakeLog();
    DmElementHandle_t pushed = DMELEMENT_HANDLE_INVALID;
    Group("push", [&] { pushed = log->AddNewLayer()->GetHandle(); });
    g_pUndoManager->Undo();
    const int live = g_pDataModel->GetAllocatedElementCount();
    g_pUndoManager->WipeUndoAndRedo();
    // The lookup gives null for an undone layer even before the wipe. Marking the handle valid
    // first makes the null below mean that no element is left behind it.
    g_pDataModel->MarkHandleValid(pushed);
    EXPECT_EQ(g_pDataModel->GetElement(pushed), nullptr);
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), live);
    EXPECT_EQ(log->GetNumLayers(), 1);
}

// A layer pushed on top of the recorded one is not taken off by its undo.
TEST_F(LogUndoTest, UndoTakesOffOnlyTheLayerItPushed) {
    CDmeFloatLog* log = MakeLog();
    CUndoLayerAdded<float>* record = nullptr;
    {
        CUndoSuspendGuard suspend;
        CDmeFloatLogLayer* layer = static_cast<CDmeFloatLogLayer*>(log->AddNewLayer());
        // Made by hand and never given to the undo manager, so the test calls Undo and deletes it
        // itself. The next push then covers the recorded layer: base, recorded layer, new layer.
        record = new CUndoLayerAdded<float>(log, layer);
        log->AddNewLayer();
    }
    // The log had two layers when the record was made and has three now; the text shows the
    // present count.
    EXPECT_NE(std::string(record->FormattedDescription()).find("lc[3]"), std::string::npos);
    record->Undo();
    EXPECT_EQ(log->GetNumLayers(), 3);
    EXPECT_NE(log->LayerHandles()[2], DMELEMENT_HANDLE_INVALID);
    delete record;
    EXPECT_EQ(log->GetNumLayers(), 3);
    CDmeFloatLog* empty = MakeLog();
    // The log had only its base layer, so the description has to cope with a log and a record that
    // both have no layer.
    empty->RemoveTopLayer();
    EXPECT_NE(std::string(CUndoLayerAdded<float>(empty, nullptr).FormattedDescription()).find("layer NULL"),
              std::string::npos);
}

TEST_F(LogUndoTest, NoLayerAndNoRecordWhileOperatorsRun) {
    CDmeFloatLog* log = MakeLog();
    PushLayerOperator op(log);
    CUtlVector<IDmeOperator*> operators;
    operators.AddToTail(&op);
    Group("operate", [&] {
        g_pDmElementFramework->SetOperators(operators);
        g_pDmElementFramework->Operate(true);
    });
    // The framework was handed the address of an operator on this stack frame, so the list is
    // emptied before the operator goes out of scope.
    g_pDmElementFramework->SetOperators(CUtlVector<IDmeOperator*>());
    EXPECT_EQ(op.result, nullptr);
    EXPECT_EQ(log->GetNumLayers(), 1);
    std::vector<UndoInfo_t> history;
    g_pUndoManager->GetUndoInfo(history);
    // Only the push record is ruled out; other entries from the group would be accepted.
    for (const UndoInfo_t& info : history) EXPECT_STRNE(info.pDesc, "AddNewLayer");
    g_pUndoManager->Undo();
    EXPECT_EQ(log->GetNumLayers(), 1);
}

TEST_F(LogUndoTest, FlatteningOntoALayerAboveTheBaseUndoesAndRedoes) {
    CDmeFloatLog* log = nullptr;
    {
        CUndoSuspendGuard suspend;
        log = FloatLog({{0, 0.0f}, {1000, 10.0f}},
                       {{{100, 1.0f}, {900, 9.0f}}, {{200, 5.0f}, {300, 6.0f}}, {{600, -1.0f}, {700, -2.0f}}});
    }
    const DmElementHandle_t layer1 = log->LayerHandles()[1];
    const auto before1 = Keys(log->GetTypedLayer(1));
    const auto before2 = Keys(log->GetTypedLayer(2));
    const auto before3 = Keys(log->GetTypedLayer(3));

    // The last argument is the layer flattened onto: layers 2 and 3 go into layer 1 and the base
    // stays, so four layers become two.
    Group("flatten", [&] { log->FlattenLayers(0.0f, 0, 1); });
    ASSERT_EQ(log->GetNumLayers(), 2);
    const auto flattened = Keys(log->GetTypedLayer(1));
    // Halfway between 5 at 200 and 6 at 300, the keys of the former layer 2. The base and the
    // former layer 1 would both give 2.5 here, so 5.5 shows that the upper layer won.
    EXPECT_FLOAT_EQ(log->GetValue(DmeTime_t(250)), 5.5f);

    g_pUndoManager->Undo();
    ASSERT_EQ(log->GetNumLayers(), 4);
    EXPECT_EQ(log->LayerHandles()[1], layer1);  // copied back into the same element
    EXPECT_EQ(Keys(log->GetTypedLayer(1)), before1);
    EXPECT_EQ(Keys(log->GetTypedLayer(2)), before2);
    EXPECT_EQ(Keys(log->GetTypedLayer(3)), before3);
    // Layers put back on the stack must name this log as their owner again.
    for (int i = 1; i < 4; ++i) EXPECT_EQ(log->GetLayer(i)->GetOwnerLog(), log);

    g_pUndoManager->Redo();
    ASSERT_EQ(log->GetNumLayers(), 2);
    EXPECT_EQ(Keys(log->GetTypedLayer(1)), flattened);
    // A second undo after the redo shows that the record can go back and forth more than once.
    g_pUndoManager->Undo();
    EXPECT_EQ(log->GetNumLayers(), 4);
}

TEST_F(LogUndoTest, AFlattenUndoThatFindsAnotherStackRestoresNothing) {
    CDmeFloatLog* log = nullptr;
    {
        CUndoSuspendGuard suspend;
        log = FloatLog({{0, 0.0f}, {1000, 10.0f}}, {{{200, 5.0f}, {300, 6.0f}}});
    }
    Group("flatten", [&] { log->FlattenLayers(0.0f, 0, 0); });
    {
        CUndoSuspendGuard suspend;
        // Flattening left one layer; this push makes two, a stack the flatten record did not leave
        // behind.
        log->AddNewLayer();  // outside the history
    }
    g_pUndoManager->Undo();
    // The stack before flattening also had two layers, so the count alone can't prove that nothing
    // was restored; the message checked next shows that the undo refused.
    EXPECT_EQ(log->GetNumLayers(), 2);
    // The local variable hides the fixture's member of the same name, which holds the captured
    // text, hence the explicit this.
    EXPECT_NE(this->log.text.find("FlattenLayers undo"), std::string::npos);
}
