// The update walk over hostile trees: shared elements and cycles, deep
// chains, steps that destroy or stop.
#include "dmxformats/updatewalk.h"

#include <map>
#include <string>

#include "dmxformats/formatupdaters.h"
#include "dmxformats/updatesteps/updatesteps.h"
#include "dmxformats/formattestutil.h"

namespace {

// Keyed by element name, so a count stands for one element only while names are distinct. Reading
// a missing name with [] inserts it with 0, which is why the absence checks use count().
std::map<std::string, int> g_visits;
std::string g_destroyName;

bool CountVisit(CDmElement* e) {
    ++g_visits[e->GetName()];
    return true;
}
// Gives the root a new child, as a step that creates elements does.
bool AddChildToRoot(CDmElement* e) {
    // The HasAttribute test makes the creation happen once; a second pass with this step would
    // leave the root as it is.
    ++g_visits[e->GetName()];
    if (std::strcmp(e->GetName(), "root") == 0 && !e->HasAttribute("created"))
        e->SetValueElement("created", CreateStepElement("DmElement", "created", e));
    return true;
}
// Returning false ends the walk and makes RunUpdateStep report false. It leaves g_visits
// untouched, so a later step in the same test still counts from zero.
bool StopAtB(CDmElement* e) { return std::strcmp(e->GetName(), "b") != 0; }
bool DestroyNamed(CDmElement* e) {
    // Counted before the destroy, because the element must not be read once its handle is
    // destroyed.
    ++g_visits[e->GetName()];
    if (g_destroyName == e->GetName()) g_pDataModel->DestroyElement(e->GetHandle());
    return true;
}

class UpdateWalkTest : public FormatTest {
protected:
    void SetUp() override {
        FormatTest::SetUp();
        // The globals outlive a test, so counts or a name left by an earlier one would leak into
        // the next.
        g_visits.clear();
        g_destroyName.clear();
    }
};

TEST_F(UpdateWalkTest, SharedElementsAndCyclesAreSteppedOncePerPass) {
    CDmElement* root = Create("DmElement", "root");
    CDmElement* a = Create("DmElement", "a");
    CDmElement* shared = Create("DmElement", "shared");
    root->SetValueElement("a", a);
    root->SetValueElement("direct", shared);
    // Appended twice on purpose. With "direct" that makes three references to one element, yet its
    // count must stay 1.
    Append(a, "list", shared);
    Append(a, "list", shared);
    shared->SetValueElement("back", root);  // cycle
    ClearUpdateVisitMarks(TestFile());
    // The last argument is the mark value for this pass. The marks are cleared once, then passes
    // alternate true and false without clearing again.
    ASSERT_TRUE(RunUpdateStep(CountVisit, root->GetHandle(), true));
    EXPECT_EQ(g_visits, (std::map<std::string, int>{{"root", 1}, {"a", 1}, {"shared", 1}}));
    // The next pass runs with the inverted mark and reaches everything again.
    ASSERT_TRUE(RunUpdateStep(CountVisit, root->GetHandle(), false));
    EXPECT_EQ(g_visits, (std::map<std::string, int>{{"root", 2}, {"a", 2}, {"shared", 2}}));
}

TEST_F(UpdateWalkTest, CreatedElementsWaitForTheNextPass) {
    CDmElement* root = Create("DmElement", "root");
    ClearUpdateVisitMarks(TestFile());
    ASSERT_TRUE(RunUpdateStep(AddChildToRoot, root->GetHandle(), true));
    EXPECT_EQ(g_visits.count("created"), 0u);
    ASSERT_TRUE(RunUpdateStep(CountVisit, root->GetHandle(), false));
    EXPECT_EQ(g_visits["created"], 1);
}

TEST_F(UpdateWalkTest, OnlyTheRootsFileIsEntered) {
    CDmElement* root = Create("DmElement", "root");
    const DmFileId_t other = g_pDataModel->FindOrCreateFileId("/formattest/other.dmx");
    CDmElement* foreign = Create("DmElement", "foreign", other);
    root->SetValueElement("ref", foreign);
    ASSERT_TRUE(RunUpdateStep(CountVisit, root->GetHandle(), true));
    EXPECT_EQ(g_visits.count("foreign"), 0u);
}

TEST_F(UpdateWalkTest, StepsThatStopOrDestroy) {
    CDmElement* root = Create("DmElement", "root");
    CDmElement* b = Create("DmElement", "b");
    CDmElement* c = Create("DmElement", "c");
    Append(root, "list", b);
    Append(root, "list", c);
    // Reachable through b alone, so a visit to it would show that the walk entered the destroyed
    // element.
    b->SetValueElement("child", Create("DmElement", "below_b"));
    ClearUpdateVisitMarks(TestFile());
    EXPECT_FALSE(RunUpdateStep(StopAtB, root->GetHandle(), true));

    // A destroyed element is not walked into; its siblings still are.
    g_destroyName = "b";
    // The stopped walk may have left some elements marked, and this pass uses the same mark value,
    // so the marks are cleared again.
    ClearUpdateVisitMarks(TestFile());
    EXPECT_TRUE(RunUpdateStep(DestroyNamed, root->GetHandle(), true));
    EXPECT_EQ(g_visits.count("below_b"), 0u);
    EXPECT_EQ(g_visits["c"], 1);

    // A root destroyed by its step fails the walk.
    g_destroyName = "root";
    ClearUpdateVisitMarks(TestFile());
    EXPECT_FALSE(RunUpdateStep(DestroyNamed, root->GetHandle(), true));
}

TEST_F(UpdateWalkTest, DeepChainConvertsWithoutDeepCalls) {
    constexpr int kDepth = 200000;
    CDmElement* root = Create("DmElement", "root");
    CDmElement* last = root;
    for (int i = 0; i < kDepth; ++i) {
        // The deepest link alone has a type to convert, so its converted time proves that the walk
        // got to the bottom. A walk recursing per link would need 200000 nested calls.
        CDmElement* next = Create(i + 1 == kDepth ? "DmeTimeFrame" : "DmElement", "link");
        last->SetValueElement("next", next);
        last = next;
    }
    last->SetValueFloat("startTime", 1.5f);
    CDmElement* updated = root;
    ASSERT_TRUE(GetDmFormatUpdater(0)->Update(&updated, 1));
    EXPECT_EQ(updated, root);
    // 1.5 seconds is 15000 tenths of a millisecond; the float "startTime" has become the time
    // "start".
    EXPECT_EQ(last->GetValueTime("start").GetTenthsOfMS(), 15000);
}

}  // namespace
