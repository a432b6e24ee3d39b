/*
 * Checks that undo and redo bring back the exact state on each side of an edit. Most tests make
 * the record by hand and then change the value under a CUndoSuspendGuard, because otherwise the
 * data model would record the same edit again; the last test leaves the recording to the model.
 * Within a group the order is push, build the record, add it, edit, pop. The undo manager is
 * global, so the fixture resets it before and after each test and turns recording on for the test
 * alone.
 */
#include <functional>
#include <string>
#include <vector>

#include "datamodel/dmarray.h"
#include "datamodel/undomanager.h"
#include "datamodel/undorecords.h"
#include "dmtestutil.h"

// Each edit builds its record the way the edit hooks do (before the change),
// hands it to the manager, then changes the value with recording off.
class UndoTest : public DataModelTest {
protected:
    void SetUp() override {
        DataModelTest::SetUp();
        g_pUndoManager->Reset();
        g_pDataModel->SetUndoEnabled(true);
        file = g_pDataModel->FindOrCreateFileId("/tmp/undotest/a.dmx");
    }
    void TearDown() override {
        // Records can hold on to elements, so they are dropped before the base fixture tears the
        // data model down.
        g_pUndoManager->Reset();
        g_pDataModel->SetUndoEnabled(false);
        DataModelTest::TearDown();
    }
    // Set-up edits that are not part of the history.
    CDmElement* Make(const char* name) {
        // Stays in force until the function returns, so the creation itself is covered.
        CUndoSuspendGuard suspend;
        return Create(name, file);
    }
    static CDmAttribute* Attr(CDmElement* e, const char* name, DmAttributeType_t type) {
        CUndoSuspendGuard suspend;
        return e->AddAttribute(name, type);
    }
    void Recorded(CUndoElement* record, const std::function<void()>& edit) {
        ASSERT_NE(record, nullptr);
        // The manager owns the record from here on and frees it when the history is wiped. The
        // caller must not delete or reuse it.
        g_pUndoManager->AddUndoElement(record);
        CUndoSuspendGuard suspend;
        edit();
    }
    // One undoable group.
    // The record is made inside the group, as the hooks make it.
    void Group(const char* name, const std::function<CUndoElement*()>& record, const std::function<void()>& edit,
               int chain = 0) {
        // The name serves as both the undo and the redo text. The group has to be open before
        // record() runs in the next line.
        g_pUndoManager->PushUndo(name, name, chain);
        Recorded(record(), edit);
        g_pUndoManager->PopUndo();
    }
    DmFileId_t file = DMFILEID_INVALID;
};

namespace {
// Copies the values out, so a saved state does not change with later edits of the attribute.
std::vector<int> Ints(CDmAttribute* a) {
    const CUtlVector<int>& v = a->GetValue<CUtlVector<int>>();
    return std::vector<int>(v.Base(), v.Base() + v.Count());
}
}  // namespace

TEST_F(UndoTest, EveryArrayEditUndoesAndRedoesThroughEachState) {
    CDmElement* e = Make("e");
    CDmAttribute* a = Attr(e, "values", AT_INT_ARRAY);
    {
        CUndoSuspendGuard suspend;
        // The temporary vector lives until the end of the statement, so its data pointer is valid
        // for the whole copy.
        CDmArrayAttributeOp<int>(a).CopyArray(std::vector<int>{1, 2, 3, 4, 5, 6}.data(), 6);
    }
    auto op = [&] { return CDmArrayAttributeOp<int>(a); };
    const int two[] = {70, 80};
    const int copied[] = {5, 6, 7};
    struct Step {
        const char* name;
        std::function<CUndoElement*()> record;
        std::function<void()> edit;
    };
    // The steps build on each other: 1 2 3 4 5 6 becomes 1 2 9 3 4 5 6, then 0 0 1 2 9 3 4 5 6,
    // and so on. Records are made by lambdas because each must see the array as its step finds it,
    // not as it is when this table is filled.
    const std::vector<Step> steps = {
        {"insert copy", [&] { return CreateUndoArrayInsertCopyBefore<int>(a, 2, 9); }, [&] { op().InsertBefore(2, 9); }},
        {"insert two", [&] { return CreateUndoArrayInsertBefore<int>(a, 0, 2); },
         [&] { op().InsertMultipleBefore(0, 2); }},
        {"remove middle", [&] { return CreateUndoArrayRemove<int>(a, false, 2, 3); }, [&] { op().RemoveMultiple(2, 3); }},
        {"fast remove middle", [&] { return CreateUndoArrayRemove<int>(a, true, 1, 1); }, [&] { op().FastRemove(1); }},
        {"fast remove last", [&] { return CreateUndoArrayRemove<int>(a, true, op().Count() - 1, 1); },
         [&] { op().FastRemove(op().Count() - 1); }},
        {"set", [&] { return CreateUndoArraySetValue<int>(a, 0, 42); }, [&] { op().Set(0, 42); }},
        {"set two", [&] { return CreateUndoArraySetMultiple<int>(a, 1, 2, two); }, [&] { op().SetMultiple(1, 2, two); }},
        {"copy all", [&] { return CreateUndoArrayCopyAll<int>(a, copied, 3); }, [&] { op().CopyArray(copied, 3); }},
        {"purge", [&] { return CreateUndoArrayCopyAll<int>(a, nullptr, 0); }, [&] { op().Purge(); }},
    };
    // states[i] is the array before step i and states[i + 1] the array after it, so nine steps
    // give ten states.
    std::vector<std::vector<int>> states = {Ints(a)};
    for (const Step& step : steps) {
        Group(step.name, step.record, step.edit);
        states.push_back(Ints(a));
    }
    // The edits did what they say.
    ASSERT_EQ(states[2], (std::vector<int>{0, 0, 1, 2, 9, 3, 4, 5, 6}));
    ASSERT_EQ(states[3], (std::vector<int>{0, 0, 3, 4, 5, 6}));
    // Fast removal fills the gap with the last value instead of shifting: taking index 1 out of 0
    // 0 3 4 5 6 moves the 6 there. Undo has to reverse that move too.
    ASSERT_EQ(states[4], (std::vector<int>{0, 6, 3, 4, 5}));
    // The last element has nothing to move into its place, so this case differs from the one
    // before and needs its own step.
    ASSERT_EQ(states[5], (std::vector<int>{0, 6, 3, 4}));
    for (size_t i = steps.size(); i-- > 0;) {
        EXPECT_STREQ(g_pUndoManager->UndoDesc(), steps[i].name);
        g_pUndoManager->Undo();
        EXPECT_EQ(Ints(a), states[i]) << "undo of " << steps[i].name;
    }
    EXPECT_FALSE(g_pUndoManager->HasUndoData());
    for (size_t i = 0; i < steps.size(); ++i) {
        g_pUndoManager->Redo();
        EXPECT_EQ(Ints(a), states[i + 1]) << "redo of " << steps[i].name;
    }
    EXPECT_FALSE(g_pUndoManager->HasRedoData());
}

TEST_F(UndoTest, GroupsNestChainAndAbort) {
    CDmElement* e = Make("e");
    CDmAttribute* x = Attr(e, "x", AT_INT);
    // Records and applies a value without opening a group, so the caller decides which group it
    // lands in.
    auto set = [&](int v) { Recorded(CreateUndoAttributeSetValue<int>(x, v), [&] { x->SetValueInt(v); }); };

    // Nested pushes are one group.
    g_pUndoManager->PushUndo("outer", "outer");
    set(1);
    // The inner push only deepens the nesting. A group ends when the depth is back to 0, so 1, 2
    // and 3 are undone together and x returns to 0.
    g_pUndoManager->PushUndo("inner", "inner");
    set(2);
    g_pUndoManager->PopUndo();
    EXPECT_EQ(g_pUndoManager->GetNestingDepth(), 1) << "pushing twice and popping once leaves the group open";
    set(3);
    g_pUndoManager->PopUndo();
    g_pUndoManager->Undo();
    EXPECT_EQ(x->GetValueInt(), 0);
    g_pUndoManager->Redo();
    EXPECT_EQ(x->GetValueInt(), 3);

    // The same nonzero chaining id joins two groups; 0 keeps them apart.
    Group("a", [&] { return CreateUndoAttributeSetValue<int>(x, 4); }, [&] { x->SetValueInt(4); }, 7);
    Group("b", [&] { return CreateUndoAttributeSetValue<int>(x, 5); }, [&] { x->SetValueInt(5); }, 7);
    Group("c", [&] { return CreateUndoAttributeSetValue<int>(x, 6); }, [&] { x->SetValueInt(6); }, 0);
    // Takes back "c" alone, 6 to 5. The next undo takes back "b" and "a" together, 5 to 3, because
    // they share the id 7.
    g_pUndoManager->Undo();
    EXPECT_EQ(x->GetValueInt(), 5);
    g_pUndoManager->Undo();
    EXPECT_EQ(x->GetValueInt(), 3);

    // An abort restores the state before its group and leaves nothing to
    // redo, even when chained to the group before it.
    Group("d", [&] { return CreateUndoAttributeSetValue<int>(x, 8); }, [&] { x->SetValueInt(8); }, 9);
    // Chained to "d" by the id 9. The abort must still stop at the border between the two and
    // restore 8, not 3.
    g_pUndoManager->PushUndo("e", "e", 9);
    set(10);
    set(11);
    g_pUndoManager->AbortUndo();
    EXPECT_EQ(x->GetValueInt(), 8);
    EXPECT_FALSE(g_pUndoManager->HasRedoData());
    // "d" is intact after the abort and can be undone by itself, which brings x back to 3.
    g_pUndoManager->Undo();
    EXPECT_EQ(x->GetValueInt(), 3);

    // A new record empties the redo stack.
    EXPECT_TRUE(g_pUndoManager->HasRedoData());
    Group("f", [&] { return CreateUndoAttributeSetValue<int>(x, 12); }, [&] { x->SetValueInt(12); });
    EXPECT_FALSE(g_pUndoManager->HasRedoData());
}

TEST_F(UndoTest, RecordOutsideAGroupWarnsOnceAndJoinsTheGroupBefore) {
    CDmElement* e = Make("e");
    CDmAttribute* x = Attr(e, "x", AT_FLOAT);
    Group("first", [&] { return CreateUndoAttributeSetValue<float>(x, 1.0f); }, [&] { x->SetValueFloat(1.0f); });
    // Added with no group open, as is the next one. Both attach to "first", so the single undo at
    // the end goes from 3 through 2 and 1 to 0.
    Recorded(CreateUndoAttributeSetValue<float>(x, 2.0f), [&] { x->SetValueFloat(2.0f); });
    Recorded(CreateUndoAttributeSetValue<float>(x, 3.0f), [&] { x->SetValueFloat(3.0f); });
    EXPECT_STREQ(g_pUndoManager->UndoDesc(), "CUndoAttributeSetValueElement");
    // Each context text outside a group is warned about once per process.
    log.text.clear();
    // The context text is used nowhere else here: a text that had already been warned about in
    // this process would log nothing.
    g_pUndoManager->GetUndoDescInternal("UndoTestContext");
    g_pUndoManager->GetUndoDescInternal("UndoTestContext");
    const std::string warning = "undoable operation missing CUndoScopeGuard in application\nContext( UndoTestContext )";
    const size_t first = log.text.find(warning);
    EXPECT_NE(first, std::string::npos) << log.text;
    EXPECT_EQ(log.text.find(warning, first + 1), std::string::npos) << "warned once per context";
    g_pUndoManager->Undo();
    EXPECT_FLOAT_EQ(x->GetValueFloat(), 0.0f);
}

TEST_F(UndoTest, FormattedLinesAndTrace) {
    CDmElement* e = Make("e");
    CDmAttribute* x = Attr(e, "x", AT_INT);
    CDmAttribute* ref = Attr(e, "ref", AT_ELEMENT);
    CDmAttribute* list = Attr(e, "list", AT_FLOAT_ARRAY);
    // These records are built on the stack and never reach the manager. They are made for their
    // text, and no value is changed.
    CUndoAttributeSetValueElement<int> setInt(x, 5);
    EXPECT_STREQ(setInt.FormattedDescription(), "CUndoAttributeSetValueElement(x) = 5");
    CUndoAttributeSetValueElement<DmElementHandle_t> setRef(ref, e->GetHandle());
    EXPECT_STREQ(setRef.FormattedDescription(), "CUndoAttributeSetValueElement(ref) = \"\"");
    CUndoAttributeArrayRemoveElement<float> remove(list, false, 3, 2);
    // The list is empty, so position and count in the text come straight from the arguments.
    EXPECT_STREQ(remove.FormattedDescription(), "CUndoAttributeArrayRemoveElement (list) = remove( pos 3, count 2 )");

    g_pUndoManager->TraceUndo(true);
    log.text.clear();
    Group("trace me", [&] { return CreateUndoAttributeSetValue<int>(x, 1); }, [&] { x->SetValueInt(1); });
    g_pUndoManager->Undo();
    // The switch belongs to the global manager, so it is turned off again to keep trace lines out
    // of later logs.
    g_pUndoManager->TraceUndo(false);
    EXPECT_NE(log.text.find("[1] Pushing undo 'trace me'\n"), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("   AddUndoElement 'CUndoAttributeSetValueElement'\n"), std::string::npos) << log.text;
    EXPECT_NE(log.text.find("Undo\n======\n  CUndoAttributeSetValueElement\n======\n\n"), std::string::npos)
        << log.text;
}

TEST_F(UndoTest, ElementCreationAndDestructionComeBack) {
    CDmElement* root = Make("root");
    CDmAttribute* child = Attr(root, "child", AT_ELEMENT);
    DmElementHandle_t made = DMELEMENT_HANDLE_INVALID;
    {
        g_pUndoManager->PushUndo("create", "create");
        {
            CUndoSuspendGuard suspend;
            made = g_pDataModel->CreateElement("DmElement", "made", file);
        }
        // A creation record needs the handle, so it is added after the element is made, unlike
        // records of value changes.
        g_pUndoManager->AddUndoElement(CreateUndoCreateElement(made));
        Recorded(CreateUndoAttributeSetValue<DmElementHandle_t>(child, made), [&] { child->SetValueElementHandle(made); });
        g_pDataModel->GetElement(made)->SetValueInt("kept", 3);
        g_pUndoManager->PopUndo();
    }
    g_pUndoManager->Undo();
    // Undoing the creation also restores the child link, as both records are in one group. Redo
    // brings the element back under the same handle with its value 3.
    EXPECT_EQ(g_pDataModel->GetElement(made), nullptr);
    EXPECT_EQ(child->GetValueElementHandle(), DMELEMENT_HANDLE_INVALID);
    g_pUndoManager->Redo();
    ASSERT_NE(g_pDataModel->GetElement(made), nullptr);
    EXPECT_EQ(g_pDataModel->GetElement(made)->GetValueInt("kept"), 3);
    EXPECT_EQ(child->GetValueElementHandle(), made);

    // Destruction hides the element until its record goes.
    Group("destroy", [&] { return CreateUndoDestroyElement(made); }, [] {});
    // The edit passed to the group is empty, so it is the record that hides the element.
    EXPECT_EQ(g_pDataModel->GetElement(made), nullptr);
    g_pUndoManager->Undo();
    ASSERT_NE(g_pDataModel->GetElement(made), nullptr);
    EXPECT_EQ(g_pDataModel->GetElement(made)->GetValueInt("kept"), 3);
    g_pUndoManager->Redo();
    const int live = g_pDataModel->GetAllocatedElementCount();
    // Dropping the record destroys the hidden element for good. The count does not change, since
    // hiding had already taken the element out of it.
    g_pUndoManager->WipeUndoAndRedo();
    EXPECT_EQ(g_pDataModel->GetElement(made), nullptr);
    EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), live) << "the hidden element was already not counted";

    // A creation undone and then wiped from the redo stack is destroyed.
    DmElementHandle_t temp;
    {
        CUndoSuspendGuard suspend;
        temp = g_pDataModel->CreateElement("DmElement", "temp", file);
    }
    Group("temp", [&] { return CreateUndoCreateElement(temp); }, [] {});
    g_pUndoManager->Undo();
    g_pUndoManager->WipeRedo();
    EXPECT_EQ(g_pDataModel->GetElement(temp), nullptr);
    // Would make a hidden element resolve again. That the lookup still gives null shows the
    // element no longer exists.
    g_pDataModel->MarkHandleValid(temp);
    EXPECT_EQ(g_pDataModel->GetElement(temp), nullptr) << "destroyed, not just hidden";
}

TEST_F(UndoTest, ElementOnlyUndoRefersToStaysAliveUntilWiped) {
    CDmElement* root = Make("root");
    // Makes root survive the purges below, so that leaf's fate depends on the link and on the undo
    // record.
    g_pDataModel->SetFileRoot(file, root->GetHandle());
    CDmElement* leaf = Make("leaf");
    const DmElementHandle_t leafHandle = leaf->GetHandle();
    CDmAttribute* child = Attr(root, "child", AT_ELEMENT);
    {
        CUndoSuspendGuard suspend;
        child->SetValueElementHandle(leafHandle);
    }
    // The record keeps the old value, leaf's handle, and with it a hold on leaf after the
    // attribute has let go.
    Group("unlink", [&] { return CreateUndoAttributeSetValue<DmElementHandle_t>(child, DMELEMENT_HANDLE_INVALID); },
          [&] { child->SetValueElementHandle(DMELEMENT_HANDLE_INVALID); });
    g_pDataModel->MarkUnreferencedMayExist();
    g_pDataModel->RemoveUnreferencedElements();
    EXPECT_NE(g_pDataModel->GetReferenceRecord(leafHandle), nullptr) << "held by the undo record";
    g_pUndoManager->Undo();
    ASSERT_EQ(child->GetValueElementHandle(), leafHandle);
    EXPECT_NE(g_pDataModel->GetElement(leafHandle), nullptr);

    // Unlinks leaf again, so once the history is wiped neither the attribute nor a record holds it
    // and the next purge destroys it.
    g_pUndoManager->Redo();
    g_pUndoManager->WipeUndoAndRedo();
    g_pDataModel->RemoveUnreferencedElements();
    EXPECT_EQ(g_pDataModel->GetElement(leafHandle), nullptr);
}

TEST_F(UndoTest, RecordsOfGoneAttributesDoNothing) {
    CDmElement* e = Make("e");
    CDmAttribute* x = Attr(e, "x", AT_INT);
    Group("set", [&] { return CreateUndoAttributeSetValue<int>(x, 4); }, [&] { x->SetValueInt(4); });
    {
        CUndoSuspendGuard suspend;
        e->RemoveAttribute("x");
        // The new attribute has the same name but is a different one. A record that looked its
        // target up by name would write the old integer into it; the 2.5 must stay.
        Attr(e, "x", AT_FLOAT)->SetValueFloat(2.5f);
    }
    g_pUndoManager->Undo();
    EXPECT_FLOAT_EQ(e->GetValueFloat("x"), 2.5f);
    Group("destroy", [&] { return CreateUndoAttributeSetValue<float>(e->FindAttribute("x"), 1.0f); }, [] {});
    {
        CUndoSuspendGuard suspend;
        g_pDataModel->DestroyElement(e->GetHandle());
    }
    g_pUndoManager->Undo();  // the owner is gone: nothing happens
    SUCCEED();
}

// The same through the data model's own edit paths, on an element array
// (whose records hold the elements they store).
TEST_F(UndoTest, EditsThroughTheDataModelRecordThemselves) {
    CDmElement* root = Make("root");
    std::vector<DmElementHandle_t> items;
    for (const char* name : {"a", "b", "c", "d"}) items.push_back(Make(name)->GetHandle());
    CDmArrayRef<DmElementHandle_t> list;
    {
        CUndoSuspendGuard suspend;
        // The list does not exist yet, and the last argument has it created. The guard keeps that
        // and the filling out of the history.
        list.InitFromElement(root, "list", true);
        for (DmElementHandle_t h : items) list.AddToTail(h);
    }
    auto names = [&] {
        std::string out;
        for (int i = 0; i < list.Count(); ++i) {
            const CDmElement* e = g_pDataModel->GetElement(list[i]);
            // A handle that no longer resolves shows as a dash, so a destroyed element still takes
            // its place in the string.
            out += e ? e->GetName() : "-";
        }
        return out;
    };
    DmElementHandle_t made = DMELEMENT_HANDLE_INVALID;
    // The names go abcd, acd, dc, dbc, abc, abcn, ab-n and then nothing. Destroying c leaves its
    // slot in the array, which is why a dash appears.
    const std::vector<std::function<void()>> edits = {
        [&] { list.Remove(1); },
        [&] { list.FastRemove(0); },
        [&] { list.InsertBefore(1, items[1]); },
        [&] { list.Set(0, items[0]); },
        [&] {
            made = g_pDataModel->CreateElement("DmElement", "n", file);
            list.AddToTail(made);
        },
        [&] { g_pDataModel->DestroyElement(items[2]); },
        [&] { list.Purge(); },
    };
    std::vector<std::string> states = {names()};
    for (const auto& edit : edits) {
        // Gives each edit a group of its own, so one Undo or Redo below matches one step in
        // states. The edit that creates n and appends it makes several records that must move
        // together.
        CUndoScopeGuard guard("edit");
        edit();
        guard.Release();
        states.push_back(names());
    }
    EXPECT_EQ(states[1], "acd");
    EXPECT_EQ(states[2], "dc");
    EXPECT_EQ(states[3], "dbc");
    EXPECT_EQ(states[6], "ab-n") << "the destroyed element is gone from view";
    for (size_t i = edits.size(); i-- > 0;) {
        // Undoing the destruction must bring c back under its old handle, because the array still
        // stores that handle.
        g_pUndoManager->Undo();
        EXPECT_EQ(names(), states[i]) << "undo " << i;
    }
    EXPECT_EQ(g_pDataModel->GetElement(made), nullptr) << "its creation was undone";
    for (size_t i = 0; i < edits.size(); ++i) {
        g_pUndoManager->Redo();
        EXPECT_EQ(names(), states[i + 1]) << "redo " << i;
    }
    g_pUndoManager->WipeUndoAndRedo();
    // The redone destruction had merely hidden c while its record existed. With the history wiped,
    // nothing can bring it back.
    EXPECT_EQ(g_pDataModel->GetElement(items[2]), nullptr);
}
