/*
 * Drives the operator pass of g_pDmElementFramework with stub operators and checks which of them
 * run, in what order, and what the pass leaves behind. A test tells each stub which attributes it
 * reads and writes, and Run hands the list to the framework and starts a pass. While a stub
 * operates, it logs its name in the shared g_runOrder, which the test then compares with the
 * expected order. The framework keeps the list between passes, so a test may call Operate again
 * without handing it over, and TearDown has to empty it.
 */
#include <functional>
#include <string>
#include <vector>

#include "dmtestutil.h"

namespace {

// Shared by the stubs of a test. SetUp clears it, but a test that runs several passes must clear
// it between them, or the names pile up.
std::vector<std::string> g_runOrder;

// An operator over attributes of one element; what it does while it runs
// is up to the test.
class TestOperator : public IDmeOperator {
public:
    TestOperator(const char* name, bool dirty) : m_Name(name), m_bDirty(dirty) {}
    bool IsDirty() override { return m_bDirty; }
    void Operate() override {
        g_runOrder.push_back(m_Name);
        if (m_OnOperate) m_OnOperate();
    }
    // Edges of the graph come from these two lists: an operator that outputs an attribute has to
    // run before one that takes it as input.
    void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override {
        for (CDmAttribute* a : m_Inputs) attrs.AddToTail(a);
    }
    void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override {
        for (CDmAttribute* a : m_Outputs) attrs.AddToTail(a);
    }
    // The framework passes the operator's place in the current run order: in A, B, C, A gets 0 and
    // C gets 2. The initial -1 marks an operator that was never given a place.
    void SetUserData(intptr_t data) override { m_Position = data; }

    std::string m_Name;
    bool m_bDirty;
    std::vector<CDmAttribute*> m_Inputs, m_Outputs;
    std::function<void()> m_OnOperate;
    intptr_t m_Position = -1;
};

}  // namespace

class FrameworkTest : public DataModelTest {
protected:
    void SetUp() override {
        DataModelTest::SetUp();
        g_runOrder.clear();
        element = Create("holder");
        for (const char* n : {"x", "y", "z", "w"}) {
            CDmAttribute* a = element->AddAttribute(n, AT_FLOAT);
            // Starts each attribute without the flag, so an operator is reached through a changed
            // attribute just where the test itself makes the change.
            a->RemoveFlag(FATTRIB_OPERATOR_DIRTY);
        }
    }
    void TearDown() override {
        // The stubs are locals of the test body and are gone by now, so the framework must not
        // keep its list of pointers to them into the next test.
        g_pDmElementFramework->SetOperators(CUtlVector<IDmeOperator*>());
        DataModelTest::TearDown();
    }
    CDmAttribute* Attr(const char* n) { return element->FindAttribute(n); }
    // a writes x, b reads x and writes y, c reads y.
    void Chain(TestOperator& a, TestOperator& b, TestOperator& c) {
        a.m_Outputs = {Attr("x")};
        b.m_Inputs = {Attr("x")};
        b.m_Outputs = {Attr("y")};
        c.m_Inputs = {Attr("y")};
    }
    void Run(std::initializer_list<IDmeOperator*> ops, bool resolve = true) {
        CUtlVector<IDmeOperator*> list;
        for (IDmeOperator* op : ops) list.AddToTail(op);
        g_pDmElementFramework->SetOperators(list);
        g_pDmElementFramework->Operate(resolve);
    }
    CDmElement* element = nullptr;
};

TEST_F(FrameworkTest, WritersRunBeforeReaders) {
    TestOperator a("A", true), b("B", true), c("C", true);
    Chain(a, b, c);
    // Handed over in reverse, so the expected A, B, C can come from the attribute links alone and
    // not from the list order.
    Run({&c, &b, &a});
    EXPECT_EQ(g_runOrder, (std::vector<std::string>{"A", "B", "C"}));
    EXPECT_EQ(a.m_Position, 0);
    EXPECT_EQ(c.m_Position, 2);
    EXPECT_TRUE(log.text.empty()) << log.text;
}

TEST_F(FrameworkTest, IndependentOperatorsRunLaterStartFirst) {
    TestOperator a("A", true), b("B", true);
    // No attribute links the two, so the list decides: the operator added last, B, runs first.
    Run({&a, &b});
    EXPECT_EQ(g_runOrder, (std::vector<std::string>{"B", "A"}));
}

TEST_F(FrameworkTest, OnlyReachableOperatorsRun) {
    // None of the three reports itself dirty. The changed z pulls in reader, and reader's output x
    // pulls in downstream, while w is unchanged and leaves its operator out.
    TestOperator clean("clean", false), reader("reader", false), downstream("downstream", false);
    clean.m_Inputs = {Attr("w")};
    reader.m_Inputs = {Attr("z")};
    reader.m_Outputs = {Attr("x")};
    downstream.m_Inputs = {Attr("x")};
    Attr("z")->SetValueFloat(1.0f);  // changed, and no operator writes it
    Run({&clean, &reader, &downstream});
    EXPECT_EQ(g_runOrder, (std::vector<std::string>{"reader", "downstream"}));
    EXPECT_FALSE(Attr("z")->IsFlagSet(FATTRIB_OPERATOR_DIRTY));
}

TEST_F(FrameworkTest, CycleIsReportedAndThePassEnds) {
    TestOperator a("A", true), b("B", true);
    a.m_Inputs = {Attr("y")};
    a.m_Outputs = {Attr("x")};
    b.m_Inputs = {Attr("x")};
    b.m_Outputs = {Attr("y")};
    Run({&a, &b});
    // Each operator waits for the other, yet both still run once. Equal results from find and
    // rfind below mean the warning was logged exactly once.
    EXPECT_EQ(g_runOrder.size(), 2u);
    const std::string warning = "Operator cycle found during dependency graph traversal!\n";
    ASSERT_NE(log.text.find(warning), std::string::npos);
    EXPECT_EQ(log.text.find(warning), log.text.rfind(warning));
    EXPECT_EQ(g_pDmElementFramework->GetPhase(), PH_EDIT);
}

// Later passes over the same graph: the order follows whatever is dirty in
// each pass, and a cycle is reported on every pass that meets it.
TEST_F(FrameworkTest, LaterPassesFollowTheDirtyOperatorsOfEachPass) {
    TestOperator a("A", true), b("B", true), c("C", true);
    Chain(a, b, c);
    Run({&c, &b, &a});
    struct Pass {
        bool a, b, c;
        std::vector<std::string> order;
    };
    // Each row gives the dirty state of A, B and C and the expected order. A dirty operator brings
    // in those downstream of it but none upstream: with B alone dirty, B and C run and A does not.
    const Pass passes[] = {
        {true, true, true, {"A", "B", "C"}},
        {true, true, true, {"A", "B", "C"}},
        {false, true, false, {"B", "C"}},
        {false, false, true, {"C"}},
        {false, false, false, {}},
        {true, false, false, {"A", "B", "C"}},
    };
    for (const Pass& p : passes) {
        a.m_bDirty = p.a, b.m_bDirty = p.b, c.m_bDirty = p.c;
        g_runOrder.clear();
        // Works on the operators set by Run above, and IsDirty is asked again in this pass.
        g_pDmElementFramework->Operate(true);
        EXPECT_EQ(g_runOrder, p.order);
        if (!p.order.empty()) {
            // C is at the end of the chain, so it is last in each pass that runs anything: B, C
            // gives it position 1. After an empty pass it would still hold the position of an
            // earlier one.
            EXPECT_EQ(c.m_Position, int(p.order.size()) - 1);
        }
    }

    TestOperator d("D", true), e("E", true);
    d.m_Inputs = {Attr("w")};
    d.m_Outputs = {Attr("z")};
    e.m_Inputs = {Attr("z")};
    e.m_Outputs = {Attr("w")};
    // Replaces the chain with a two-operator cycle. Run makes one pass and the next line another,
    // so the warning must be found twice.
    Run({&d, &e});
    g_pDmElementFramework->Operate(true);
    const std::string warning = "Operator cycle found during dependency graph traversal!\n";
    const size_t first = log.text.find(warning);
    ASSERT_NE(first, std::string::npos);
    EXPECT_NE(log.text.find(warning, first + 1), std::string::npos);
}

TEST_F(FrameworkTest, PhasesGateChangesWhileOperatorsRun) {
    TestOperator op("op", true);
    CDmAttribute* link = element->AddAttribute("link", AT_ELEMENT);
    // The starting values are the opposite of what is expected below, so the checks fail if the
    // callback never runs.
    DmElementHandle_t createdInside = DmElementHandle_t(0);
    bool floatSet = false, elementSet = true;
    const DmElementHandle_t self = element->GetHandle();
    op.m_OnOperate = [&] {
        EXPECT_EQ(g_pDmElementFramework->GetPhase(), PH_OPERATE);
        createdInside = g_pDataModel->CreateElement("DmElement", "late");
        floatSet = Attr("x")->SetValueFloat(3.0f);
        elementSet = link->SetValueElementHandle(self);
        // During the operate phase this must leave the element in place, as must creating an
        // element or setting an element reference. Setting a float is still allowed.
        g_pDataModel->DestroyElement(self);
    };
    Run({&op});
    EXPECT_EQ(createdInside, DMELEMENT_HANDLE_INVALID);
    EXPECT_TRUE(floatSet);
    EXPECT_FALSE(elementSet);
    EXPECT_NE(g_pDataModel->GetElement(self), nullptr);
}

TEST_F(FrameworkTest, EditingWorksAgainAfterOperate) {
    TestOperator op("op", true);
    Attr("x")->SetValueFloat(1.0f);
    EXPECT_TRUE(element->IsDirty());
    Run({&op}, true);
    EXPECT_EQ(g_pDmElementFramework->GetPhase(), PH_EDIT);
    // The pass was run with resolve on, which clears the element's dirty state and the attribute's
    // modified flag along with it.
    EXPECT_FALSE(element->IsDirty());
    EXPECT_FALSE(Attr("x")->IsFlagSet(FATTRIB_MODIFIED));
    EXPECT_EQ(g_pDmElementFramework->DirtyElementCount(), 0);

    // A second source can still be loaded and edited.
    EXPECT_TRUE(Attr("x")->SetValueFloat(2.0f));
    EXPECT_TRUE(element->AddAttribute("link", AT_ELEMENT)->SetValueElement(Create("second")));
    EXPECT_NE(g_pDataModel->CreateElement("DmElement", "third"), DMELEMENT_HANDLE_INVALID);
    // Without resolve the phase still returns to edit, but the element stays dirty until
    // ResolveDirtyElements is called.
    Run({&op}, false);
    EXPECT_EQ(g_pDmElementFramework->GetPhase(), PH_EDIT);
    EXPECT_TRUE(element->IsDirty());  // no resolve pass asked for
    g_pDmElementFramework->ResolveDirtyElements();
    EXPECT_FALSE(element->IsDirty());
}

TEST_F(FrameworkTest, QueryInterfaceAnswersItsOwnName) {
    EXPECT_EQ(g_pDmElementFramework->QueryInterface("KDmElementFrameworkVersion001"), g_pDmElementFramework);
    EXPECT_EQ(g_pDmElementFramework->QueryInterface("KDataModelVersion001"), nullptr);
}
