// The element class pattern as the data model drives it: construction and
// notification, type symbols and depths, abstract and unknown types in
// files, the class pools, the scope guards and the statistics.
#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "datamodel/fxclipfactory.h"
#include "datamodel/undomanager.h"
#include "dmxtestutil.h"

namespace {

// What the hooks of the test classes saw, in order.
std::vector<std::string>& HookLog() {
    // A local static is built on first use and shared by the hooks and the tests. It outlives a
    // single test, which is why SetUp has to clear it.
    static std::vector<std::string> s_log;
    return s_log;
}

class CTestNotifyThing : public CDmElement {
    DECLARE_ELEMENT(CTestNotifyThing, CDmElement)
public:
    void RegisterAttributes() override {
        // The flag asks for a call on each change of this attribute. AddAttribute gives null when
        // the name is taken by another type, hence the check.
        if (CDmAttribute* a = AddAttribute("value", AT_INT)) a->AddFlag(FATTRIB_HAS_CALLBACK);
    }
    void NotifyAttributeChanged(CDmAttribute* attribute) override {
        HookLog().push_back(std::string("changed ") + attribute->GetName());
    }
    void Unserialized() override { HookLog().push_back(std::string("unserialized ") + GetName()); }
    void ResolveElement() override { HookLog().push_back(std::string("resolve ") + GetName()); }
};

// Registered as abstract below, so its type name is known but no element can be made from it,
// neither in code nor from a file.
class CTestAbstractThing : public CDmElement {
    DECLARE_ELEMENT(CTestAbstractThing, CDmElement)
};

// Used by the pool test only, so its pool starts empty.
class CTestPoolThing : public CDmElement {
    DECLARE_ELEMENT(CTestPoolThing, CDmElement)
};

class CTestEffectClip : public CDmElement {
    DECLARE_ELEMENT(CTestEffectClip, CDmElement)
};

class CountingListener : public IDmElementFactoryListener {
public:
    void OnElementFactoryEvent(void* argument) override { heard.push_back(static_cast<CDmElement*>(argument)); }
    std::vector<CDmElement*> heard;
};

class CountingNotify : public IDmNotify {
public:
    // A null reason is stored as an empty string, since a std::string must not be built from null.
    void NotifyDataChanged(const char* reason, int, int) override { reasons.push_back(reason ? reason : ""); }
    std::vector<std::string> reasons;
};

// A record that changes nothing when undone or redone; the tests need it just to count records and
// groups in the undo manager.
class CTestRecord : public CUndoElement {
public:
    CTestRecord() : CUndoElement("CTestRecord") {}
    void Undo() override {}
    void Redo() override {}
};

constexpr const char* kFile = "/tmp/elementclasstest/a.dmx";
const char kHeader[] = "<!-- dmx encoding keyvalues2 1 format dmx -1 -->\n";

}  // namespace

// The first argument is the type name used by Create and in files. It lacks the leading C of the
// class.
IMPLEMENT_ELEMENT_FACTORY(TestNotifyThing, CTestNotifyThing)
IMPLEMENT_ABSTRACT_ELEMENT(TestAbstractThing, CTestAbstractThing)
IMPLEMENT_ELEMENT_FACTORY(TestPoolThing, CTestPoolThing)
IMPLEMENT_FXCLIP_ELEMENT_FACTORY(TestEffectClip, CTestEffectClip, "Test Effect")

class ElementClassTest : public DmxTest {
protected:
    void SetUp() override {
        DmxTest::SetUp();
        HookLog().clear();
    }
    // Undo records and the undo flag live in global objects, so they are reset here, before the
    // base class tears down; otherwise the next test could start with them.
    void TearDown() override {
        g_pUndoManager->Reset();
        g_pDataModel->SetUndoEnabled(false);
        DmxTest::TearDown();
    }
};

TEST_F(ElementClassTest, CodeMadeElementsHearTheirOwnChangesOnce) {
    CDmElement* e = Create("thing", DMFILEID_INVALID, "TestNotifyThing");
    ASSERT_NE(e, nullptr);
    EXPECT_TRUE(e->IsAcceptingNotifications());
    EXPECT_TRUE(HookLog().empty()) << "registering defaults is not a change";
    e->FindAttribute("value")->SetValueInt(5);
    e->FindAttribute("value")->SetValueInt(5);  // no change, no call
    // Comparing the whole log also catches extra calls for other attributes, such as the name.
    EXPECT_EQ(HookLog(), std::vector<std::string>{"changed value"});
}

TEST_F(ElementClassTest, FactoryListenersHearEachCreationOnce) {
    CountingListener listener;
    g_pDataModel->AddElementFactoryListener("TestNotifyThing", &listener);
    // If the listener were stored twice, a and b would each be heard twice below.
    g_pDataModel->AddElementFactoryListener("TestNotifyThing", &listener);  // already listed
    CDmElement* a = Create("a", DMFILEID_INVALID, "TestNotifyThing");
    Create("plain");
    CDmElement* b = Create("b", DMFILEID_INVALID, "TestNotifyThing");
    EXPECT_EQ(listener.heard, (std::vector<CDmElement*>{a, b}));

    IDmElementFactory* factory = g_pDataModel->FindElementFactory("TestNotifyThing");
    // The first removal succeeds and the second finds nothing, which again shows a single entry.
    // It has to happen before the test ends, as listener lives on the stack.
    EXPECT_TRUE(factory->RemoveListener(&listener));
    EXPECT_FALSE(factory->RemoveListener(&listener));
    Create("c", DMFILEID_INVALID, "TestNotifyThing");
    EXPECT_EQ(listener.heard.size(), 2u);
}

TEST_F(ElementClassTest, UnserializedRunsOncePerElementBeforeResolve) {
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId(kFile);
    CDmElement* root = Create("root", file, "TestNotifyThing");
    CDmElement* child = Create("child", file, "TestNotifyThing");
    root->SetValueElement("child", child);
    for (const char* encoding : {"keyvalues2", "binary"}) {
        SCOPED_TRACE(encoding);
        const std::string bytes = Write(encoding, root);
        // Drops what was logged while the elements were made and written, so that the rest comes
        // from the read.
        HookLog().clear();
        // The originals are still alive with the same ids. CR_FORCE_COPY builds new elements
        // beside them, which gives the hooks two fresh elements to run on.
        ASSERT_NE(Read(bytes, encoding, "/tmp/elementclasstest/b.dmx", CR_FORCE_COPY), nullptr);
        std::vector<std::string> unserialized;
        for (const std::string& line : HookLog())
            if (line.rfind("unserialized", 0) == 0) unserialized.push_back(line);
        EXPECT_EQ(unserialized.size(), 2u);
        for (const char* name : {"root", "child"}) {
            auto u = std::find(HookLog().begin(), HookLog().end(), std::string("unserialized ") + name);
            auto r = std::find(HookLog().begin(), HookLog().end(), std::string("resolve ") + name);
            ASSERT_NE(u, HookLog().end()) << name;
            ASSERT_NE(r, HookLog().end()) << name;
            // A distance of 1 means that an element is resolved right after its own Unserialized,
            // and not in a second pass over the whole file.
            EXPECT_EQ(r - u, 1) << name << ": resolve follows at once";
        }
        g_pDataModel->RemoveFileId(g_pDataModel->FindFileId("/tmp/elementclasstest/b.dmx"));
    }
}

TEST_F(ElementClassTest, TypeSymbolsDepthsAndTheAlias) {
    // A symbol built without a name counts as the base of the class tree here: the depth is then
    // the distance to CDmElement, 1 for a direct subclass and 0 for CDmElement itself.
    const CUtlSymbolLarge invalid;
    CDmElement* thing = Create("t", DMFILEID_INVALID, "TestNotifyThing");
    EXPECT_EQ(thing->InheritanceDepth(invalid), 1);
    EXPECT_EQ(thing->InheritanceDepth(CDmElement::GetStaticTypeSymbol()), 1);
    EXPECT_EQ(CDmElement::InheritanceDepth_Static(invalid), 0);
    // Depth counts steps up the chain of base classes, so a class outside that chain gives -1 even
    // though both derive from CDmElement.
    EXPECT_EQ(thing->InheritanceDepth(CTestPoolThing::GetStaticTypeSymbol()), -1) << "a sibling";
    EXPECT_TRUE(thing->IsA(invalid));

    CDmElement* alias = Create("a", DMFILEID_INVALID, "DmeElement");
    ASSERT_NE(alias, nullptr);
    EXPECT_STREQ(alias->GetTypeString(), "DmElement");
    EXPECT_EQ(alias->GetType(), CDmElement::GetStaticTypeSymbol());

    // An abstract type gives an invalid handle, while a name with no factory behind it, as below,
    // still gives an element that keeps the name.
    EXPECT_EQ(g_pDataModel->CreateElement("TestAbstractThing", "x"), DMELEMENT_HANDLE_INVALID);

    CDmElement* unknown = Create("u", DMFILEID_INVALID, "MyCustomThing");
    ASSERT_NE(unknown, nullptr);
    EXPECT_STREQ(unknown->GetTypeString(), "MyCustomThing");
}

TEST_F(ElementClassTest, AliasInAFileReadsAsAPlainElement) {
    CDmElement* root = Read(std::string(kHeader) + "\"DmeElement\" { \"x\" \"int\" \"3\" }", "keyvalues2", kFile);
    ASSERT_NE(root, nullptr);
    EXPECT_EQ(root->GetType(), CDmElement::GetStaticTypeSymbol());
    EXPECT_EQ(root->GetValueInt("x"), 3);
}

// Types no factory knows keep their names: read, saved and read again, the
// bytes do not change.
TEST_F(ElementClassTest, UnknownTypesSurviveARoundTrip) {
    for (const char* encoding : {"binary", "keyvalues2"}) {
        SCOPED_TRACE(encoding);
        const DmFileId_t file = g_pDataModel->FindOrCreateFileId(kFile);
        CDmElement* root = Create("root", file, "MyCustomThing");
        CDmElement* child = Create("system", file, "DmeGameParticleSystem");
        root->SetValueElement("child", child);
        child->SetValueFloat("radius", 2.5f);
        const std::string first = Write(encoding, root);
        // Removing the file destroys its elements, so the read below meets no ids already in use
        // and can take those in the bytes. The comparison of the two saves depends on that.
        g_pDataModel->RemoveFileId(file);

        CDmElement* read = Read(first, encoding, kFile);
        ASSERT_NE(read, nullptr);
        EXPECT_STREQ(read->GetTypeString(), "MyCustomThing");
        ASSERT_NE(read->GetValueElement("child"), nullptr);
        EXPECT_STREQ(read->GetValueElement("child")->GetTypeString(), "DmeGameParticleSystem");
        EXPECT_EQ(log.text.find("unknown element type"), std::string::npos) << log.text;
        const std::string second = Write(encoding, read);
        EXPECT_EQ(second, first);
        g_pDataModel->RemoveFileId(g_pDataModel->FindFileId(kFile));
        ASSERT_NE(Read(second, encoding, kFile), nullptr);
        g_pDataModel->RemoveFileId(g_pDataModel->FindFileId(kFile));
    }
}

TEST_F(ElementClassTest, AbstractTypesInAFileFailTheLoadAndLeaveNothing) {
    // A binary file naming the abstract type: written with an unknown name
    // of the same length, then patched.
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId(kFile);
    CDmElement* root = Create("root", file);
    root->SetValueElement("op", Create("op", file, "TestAbstractThinX"));
    std::string binary = Write("binary", root);
    const size_t at = binary.find("TestAbstractThinX");
    ASSERT_NE(at, std::string::npos);
    // The name has 17 letters, so index 16 is the last one and X becomes g. With the length
    // unchanged, whatever follows the name keeps its place in the file.
    binary[at + 16] = 'g';
    g_pDataModel->RemoveFileId(file);

    const struct {
        const char* encoding;
        std::string bytes;
    } cases[] = {
        {"binary", binary},
        {"keyvalues2", std::string(kHeader) + "\"DmElement\" { \"op\" \"TestAbstractThing\" { } }"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.encoding);
        log.text.clear();
        bool ok = true;
        EXPECT_EQ(Read(c.bytes, c.encoding, kFile, CR_DELETE_OLD, &ok), nullptr);
        EXPECT_FALSE(ok);
        EXPECT_NE(log.text.find("abstract element type TestAbstractThing"), std::string::npos) << log.text;
        // The root has an ordinary type, but it must go along with the element that could not be
        // made.
        EXPECT_EQ(g_pDataModel->GetAllocatedElementCount(), 0);
        EXPECT_EQ(g_pDataModel->FindFileId(kFile), DMFILEID_INVALID);
    }
}

TEST_F(ElementClassTest, TheThousandAndTwentyFifthElementOpensASecondBlob) {
    std::vector<DmElementHandle_t> made;
    for (int i = 0; i < 1024; ++i) made.push_back(g_pDataModel->CreateElement("TestPoolThing", "p"));
    const CUtlMemoryPool* pool = g_pDataModel->FindElementFactory("TestPoolThing")->GetClassPool();
    ASSERT_NE(pool, nullptr);
    // The pool is named after the C++ class, not after the type name given to the factory.
    EXPECT_STREQ(pool->Name(), "CTestPoolThing pool");
    EXPECT_EQ(pool->BlobCount(), 1);
    EXPECT_EQ(pool->Count(), 1024);
    made.push_back(g_pDataModel->CreateElement("TestPoolThing", "p"));
    EXPECT_NE(made.back(), DMELEMENT_HANDLE_INVALID);
    // Element 1025 does not fit in the first 1024 places, so a second blob opens and the capacity
    // doubles to 2048.
    EXPECT_EQ(pool->BlobCount(), 2);
    EXPECT_EQ(pool->Capacity(), 2048);
    for (DmElementHandle_t h : made) g_pDataModel->DestroyElement(h);
    EXPECT_EQ(pool->Count(), 0);
    EXPECT_EQ(pool->BlobCount(), 2) << "blobs are kept until exit";
}

TEST_F(ElementClassTest, NestedSuspendGuardsRestoreInReverseOrder) {
    // Both starting values are tried, since a guard that simply switched undo back on would pass
    // with true and fail with false.
    for (bool start : {true, false}) {
        g_pDataModel->SetUndoEnabled(start);
        {
            CUndoSuspendGuard outer;
            EXPECT_FALSE(g_pDataModel->IsUndoEnabled());
            {
                CUndoSuspendGuard inner;
                // Inner was built while undo was already off, so false is the state it saved and
                // puts back.
                inner.Release();
                EXPECT_FALSE(g_pDataModel->IsUndoEnabled()) << "inner restores the outer's state";
            }
            outer.Release();
            EXPECT_EQ(g_pDataModel->IsUndoEnabled(), start);
            // The destructor after an explicit release changes nothing.
            g_pDataModel->SetUndoEnabled(!start);
        }
        // With a start of true, the flag goes to false, back to true on release and to false by
        // hand, and the destructor must leave it there.
        EXPECT_EQ(g_pDataModel->IsUndoEnabled(), !start);
    }
}

TEST_F(ElementClassTest, SuspendGuardClosesItsScopeAndRemovesItsListener) {
    CountingNotify notify;
    {
        // The guard also takes the listener, which hears nothing while the scope is open and gets
        // one notification, with "loading" as its reason, when the guard ends.
        CUndoSuspendGuard guard(0, 0, "loading", &notify);
        Create("made inside");
        EXPECT_TRUE(notify.reasons.empty());
    }
    EXPECT_EQ(notify.reasons, std::vector<std::string>{"loading"});
    // Installing reports true for a listener that is not in the list yet, so this proves the
    // removal. The test then has to take it out itself, because notify is about to go out of
    // scope.
    EXPECT_TRUE(g_pDataModel->InstallNotificationListener(&notify)) << "the guard removed it";
    g_pDataModel->RemoveNotificationListener(&notify);
}

TEST_F(ElementClassTest, NestedScopeGuardsMakeOneGroupUnderTheOuterText) {
    g_pDataModel->SetUndoEnabled(true);
    {
        UndoScopeGuard outer("Outer", "Outer", 0);
        g_pDataModel->AddUndoElement(new CTestRecord);
        {
            UndoScopeGuard inner("Inner", "Inner", 0);
            g_pDataModel->AddUndoElement(new CTestRecord);
            inner.Release();
            EXPECT_EQ(g_pUndoManager->GetNestingDepth(), 1);
        }
        EXPECT_EQ(g_pUndoManager->GetNestingDepth(), 1) << "the destructor after Release does nothing";
        // Added after the inner guard has closed, yet it must still join the outer group.
        g_pDataModel->AddUndoElement(new CTestRecord);
    }
    EXPECT_EQ(g_pUndoManager->GetNestingDepth(), 0);
    std::vector<UndoInfo_t> info;
    g_pUndoManager->GetUndoInfo(info);
    // Three records were added, two directly under outer and one within inner. They must share the
    // outer text, and the start flags must add up to 1, as a group has one first record.
    ASSERT_EQ(info.size(), 3u);
    int groups = 0;
    for (const UndoInfo_t& i : info) {
        groups += i.bGroupStart;
        EXPECT_STREQ(i.pUndo, "Outer");
    }
    EXPECT_EQ(groups, 1);
}

// A guard built while undo was off opened nothing, so it may not finish
// the group of the guard around it.
TEST_F(ElementClassTest, ScopeGuardFinishesOnlyTheGroupItOpened) {
    g_pDataModel->SetUndoEnabled(true);
    UndoScopeGuard outer("Outer", "Outer", 0);
    g_pDataModel->SetUndoEnabled(false);
    {
        // Undo is off at this point, so this opens nothing and the depth stays 1. It is on again
        // when the destructor runs, so a guard that looked at the flag then, and not at what it
        // did when built, would close the outer group.
        UndoScopeGuard inner("Inner", "Inner", 0);
        g_pDataModel->SetUndoEnabled(true);
    }
    EXPECT_EQ(g_pUndoManager->GetNestingDepth(), 1);
    // Undo switched off inside its scope still lets the outer guard finish.
    g_pDataModel->SetUndoEnabled(false);
    outer.Release();
    g_pDataModel->SetUndoEnabled(true);
    EXPECT_EQ(g_pUndoManager->GetNestingDepth(), 0);
}

TEST_F(ElementClassTest, MemoryStatsPerTypeAndTotals) {
    const DmFileId_t file = g_pDataModel->FindOrCreateFileId(kFile);
    CDmElement* root = Create("root", file, "TestNotifyThing");
    for (int i = 0; i < 3; ++i) {
        CDmElement* child = Create("child", file);
        child->SetValueString("text", "some text");
        root->SetValueElement(("c" + std::to_string(i)).c_str(), child);
    }
    Create("outside", DMFILEID_INVALID, "MyCustomThing");

    // Cuts the row of a type out of the log, from its name to the end of the line. A type without
    // a row gives an empty string, and a last row without a line break runs to the end of the
    // text.
    auto rowOf = [&](const char* type) {
        const size_t at = log.text.find(std::string(type) + " ");
        return at == std::string::npos ? std::string() : log.text.substr(at, log.text.find('\n', at) - at);
    };
    // Reads the number behind the type name. On an empty row the name cannot be read, so the
    // stream has failed before it gets to count, which stays at -1.
    auto countOf = [&](const char* type) {
        std::istringstream row(rowOf(type));
        std::string name;
        int count = -1;
        row >> name >> count;
        return count;
    };

    log.text.clear();
    g_pDataModel->DisplayMemoryStats();
    EXPECT_EQ(log.text.rfind("Dm Memory usage: type\t\t\t\tcount\ttotalsize\twastage %\touter", 0), 0u) << log.text;
    EXPECT_EQ(countOf("DmElement"), 3);
    EXPECT_EQ(countOf("TestNotifyThing"), 1);
    EXPECT_EQ(countOf("MyCustomThing"), 1);
    // Three children, the root and the element outside the file make 5.
    EXPECT_EQ(countOf("Totals"), 5);
    EXPECT_NE(log.text.find("Last two rows as percentage of total size "), std::string::npos);
    EXPECT_NE(log.text.find("Symbol table:  " + std::to_string(g_pDataModel->GetSymbolCount()) + " entries "),
              std::string::npos);

    log.text.clear();
    // Starting from root leaves 4, the root and its three children; the outside element is not
    // referred to, so its type gets no row.
    g_pDataModel->DisplayMemoryStats(root->GetHandle());
    EXPECT_EQ(countOf("Totals"), 4) << "only the tree below the root";
    EXPECT_EQ(countOf("MyCustomThing"), -1);

    log.text.clear();
    // The hexadecimal value is 524287 in decimal, the number expected in the message.
    g_pDataModel->DisplayMemoryStats(DmElementHandle_t(0x7ffff));
    EXPECT_NE(log.text.find("CDataModel::DisplayMemoryStats with invalid handle 524287"), std::string::npos);
}

TEST_F(ElementClassTest, SymbolStatsGoToANewNumberedFile) {
    const std::string folder = "/tmp/elementclasstest";
    std::filesystem::create_directories(folder);
    Create("counted", DMFILEID_INVALID, "MyCustomThing");
    log.text.clear();
    const std::string first = g_pDataModel->DisplaySymbolStats(folder.c_str());
    const std::string second = g_pDataModel->DisplaySymbolStats(folder.c_str());
    ASSERT_FALSE(first.empty());
    // A second call on the same folder must pick a new name and not overwrite the first file.
    EXPECT_NE(first, second);
    EXPECT_EQ(first.rfind(folder + "/DatamodelSymbols", 0), 0u) << first;
    EXPECT_NE(log.text.find("Datamodel symbol table: " + std::to_string(g_pDataModel->GetSymbolCount()) + " entries"),
              std::string::npos);
    EXPECT_NE(log.text.find("Wrote symbol stats to file: " + first), std::string::npos);

    std::ifstream in(first);
    std::string header, line, customRow;
    std::getline(in, header);
    EXPECT_EQ(header, "Index      Address       References   String");
    int rows = 0;
    while (std::getline(in, line)) {
        // A row begins with an index five characters wide and a comma, so position 5 tells rows
        // from the remains of texts that were split over lines. The length is checked first to
        // keep the access in range.
        rows += line.size() > 6 && line[5] == ',';
        if (line.find("'MyCustomThing'") != std::string::npos) customRow = line;
    }
    // Texts may hold line breaks of their own, so rows are at least the count.
    EXPECT_GE(rows, g_pDataModel->GetSymbolCount());
    // Index, address, uses, text: the one live element uses its type once.
    EXPECT_NE(customRow.find(",         1,      'MyCustomThing'"), std::string::npos) << customRow;
    std::remove(first.c_str());
    std::remove(second.c_str());
}

TEST_F(ElementClassTest, EffectClipTableListsTheClassAndStaysBounded) {
    FXClipTypeTable_t& table = FXClipTypeTable();
    ASSERT_GE(table.m_nCount, 1);
    EXPECT_STREQ(table.m_pTypeNames[0], "TestEffectClip");
    EXPECT_STREQ(table.m_pDescriptions[0], "Test Effect");
    // Being in the clip table does not replace the normal factory: the type can still be created
    // by name.
    CDmElement* clip = Create("clip", DMFILEID_INVALID, "TestEffectClip");
    ASSERT_NE(clip, nullptr);
    EXPECT_STREQ(clip->GetTypeString(), "TestEffectClip");

    // The table is global and the loop below changes its entries and its count, so a full copy is
    // kept. Without putting it back, later code would find the fillers listed as clip types.
    const FXClipTypeTable_t saved = table;
    while (table.m_nCount < FXClipTypeTable_t::kMaxTypes) EXPECT_TRUE(AddFXClipType("Filler", "Filler"));
    // The table has a fixed size, so an entry beyond kMaxTypes is refused and the count stays
    // where it is.
    EXPECT_FALSE(AddFXClipType("OneTooMany", "One too many"));
    EXPECT_EQ(table.m_nCount, FXClipTypeTable_t::kMaxTypes);
    EXPECT_FALSE(AddFXClipType(nullptr, "no name"));
    table = saved;
}
