/*
 * Reads behaviour lists with the "actbusy" encoding, checks the element tree they give, and
 * compares the text written from it with the expected bytes. Load turns a text into a root whose
 * "children" array holds one element per behaviour block, and Save turns such a root back into
 * text. One test feeds written text into a reset data model to show that escaped strings and times
 * survive the round trip. The last one checks that a tree of another shape is refused by the
 * writer.
 */
#include "importer_testutil.h"

namespace {

// The comment block the writer puts before the data. It is compared byte for byte, so tabs and
// wording must match the writer's own copy. Adjacent literals are joined without a break, so a
// line of output ends only where \n stands.
const char kHeader[] =
    "// \"act busy name\"\t\tThis is the name that a mapmaker must specify in the hint node.\n"
    "// {\n"
    "// \t\"busy_anim\"\t\t\t\"Activity Name\".\n"
    "// \t\"entry_anim\"\t\t\"Activity Name\"\n"
    "// \t\"exit_anim\"\t\t\t\"Activity Name\"\n"
    "// \t\"busy_sequence\"\t\t\"Sequence Name\". If specified, this is used over the activity name. Specify it in "
    "the hint node.\n"
    "// \t\"entry_sequence\"\t\"Sequence Name\". If specified, this is used over the entry anim.\n"
    "// \t\"exit_sequence\"\t\t\"Sequence Name\". If specified, this is used over the exit anim.\n"
    "// \t\"min_time\"\t\t\t\"Minimum time to spend in this busy anim\"\n"
    "// \t\"max_time\"\t\t\t\"Maximum time to spend in this busy anim\"\t0 = only stop when interrupted by external "
    "event\n"
    "// \t\"interrupts\"\t\tOne of:\n"
    "// \t\t\t\t\t\t\"BA_INT_NONE\"\t\tbreak out only when time runs out. No external influence will break me out.\n"
    "// \t\t\t\t\t\t\"BA_INT_DANGER\"\t\tbreak out of this anim only if threatened\n"
    "// \t\t\t\t\t\t\"BA_INT_PLAYER\"\t\tbreak out of this anim if I can see the player, or I'm threatened\n"
    "// \t\t\t\t\t\t\"BA_INT_AMBUSH\"\t\tsomeone please define this - I have no idea what it does\n"
    "// \t\t\t\t\t\t\"BA_INT_COMBAT\"\t\tbreak out of this anim if combat occurs in my line of sight (bullet hits, "
    "grenades, etc), -OR- the max time is reached\n"
    "// }\n"
    "//\n";

class ActBusyTest : public ImporterTest {};

// The name of the outer block is not checked, a key with a plain value beside the behaviours is
// skipped, and a second top-level block is not read. That leaves "sit" as the one child.
TEST_F(ActBusyTest, AnEmptyBehaviourGetsEveryAttributeAndWritesOnlyTimesAndInterrupts) {
    CDmElement* root =
        Load("a.txt", "\"anything\" { \"sit\" { } \"ignored\" \"value\" } \"later\" { \"x\" { } }", "actbusy");
    ASSERT_NE(root, nullptr);
    EXPECT_STREQ(root->GetName(), "ActBusyList");
    EXPECT_EQ(Text(root, "editorType"), "actBusyList");
    const std::vector<CDmElement*> children = Elements(root, "children");
    ASSERT_EQ(children.size(), 1u);
    CDmElement* sit = children[0];
    EXPECT_STREQ(sit->GetName(), "sit");
    for (const char* name :
         {"busy_anim", "entry_anim", "exit_anim", "busy_sequence", "entry_sequence", "exit_sequence"})
        EXPECT_EQ(Text(sit, name), "") << name;
    // The text gives no times, yet the attributes exist with their proper type and a value of
    // zero.
    EXPECT_EQ(TypeOf(sit, "min_time"), AT_FLOAT);
    EXPECT_EQ(sit->GetValueFloat("max_time"), 0.0f);
    EXPECT_EQ(Text(sit, "interrupts"), "BA_INT_NONE");

    // Empty strings are left out, but times and interrupts are written even at their defaults. The
    // outer block gets the fixed name "ActBusy.txt", although the text that was read called it
    // "anything".
    EXPECT_EQ(Save("actbusy", root), std::string(kHeader) +
                                         "\"ActBusy.txt\"\n{\n\t\"sit\"\n\t{\n"
                                         "\t\t\"min_time\" \"0.0000000000\"\n"
                                         "\t\t\"max_time\" \"0.0000000000\"\n"
                                         "\t\t\"interrupts\" \"BA_INT_NONE\"\n"
                                         "\t}\n}\n");
}

TEST_F(ActBusyTest, KeysMatchInAnyCaseAndTimesHaveTenDecimals) {
    CDmElement* root = Load("b.txt",
                            "\"ActBusy.txt\" { \"lean\" { \"BUSY_ANIM\" \"ACT_LEAN\" \"min_time\" \"2\" "
                            "\"max_time\" \"0.5\" \"Interrupts\" \"BA_INT_DANGER\" \"exit_sequence\" \"q\\\"x\" } }",
                            "actbusy");
    ASSERT_NE(root, nullptr);
    CDmElement* lean = Elements(root, "children").at(0);
    EXPECT_EQ(Text(lean, "busy_anim"), "ACT_LEAN");
    // The value went into the attribute spelled in lower case, and no second attribute was made
    // under the spelling of the text.
    EXPECT_EQ(lean->FindAttribute("BUSY_ANIM"), nullptr);
    const std::string written = Save("actbusy", root);
    // The writer uses its own order, not that of the input: exit_sequence came last in the text
    // but is written before the times. The quote inside the value is escaped again.
    EXPECT_NE(written.find("\t\t\"busy_anim\" \"ACT_LEAN\"\n\t\t\"exit_sequence\" \"q\\\"x\"\n"
                           "\t\t\"min_time\" \"2.0000000000\"\n\t\t\"max_time\" \"0.5000000000\"\n"
                           "\t\t\"interrupts\" \"BA_INT_DANGER\"\n"),
              std::string::npos)
        << written;

    // After the reset, what is checked below can come only from the written text. That text starts
    // with the comment block, so the reader has to skip it.
    ResetDataModel();
    CDmElement* again = Load("c.txt", written, "actbusy");
    ASSERT_NE(again, nullptr);
    CDmElement* back = Elements(again, "children").at(0);
    EXPECT_EQ(Text(back, "exit_sequence"), "q\"x");
    // 2 has an exact float form, so the trip through ten decimals can be compared for equality.
    EXPECT_EQ(back->GetValueFloat("min_time"), 2.0f);
}

// The root has no "children" attribute at all, which is not the same as an empty list. ok starts
// as true, so the false must have been set by Save.
TEST_F(ActBusyTest, ATreeWithoutChildrenIsNotWritten) {
    CDmElement* root = g_pDataModel->GetElement(g_pDataModel->CreateElement("DmElement", "x"));
    bool ok = true;
    Save("actbusy", root, &ok);
    EXPECT_FALSE(ok);
}

}  // namespace
