// Step 17: display sets go and a rig's controls move into rig groups.
#include "dmxformats/updatesteps/animsethelpers.h"
#include "dmxformats/updatesteps/animsettestutil.h"

namespace {

// Builds small animation sets with control groups and rigs, runs RemoveDisplaySets over them, and
// reads back the lists, flags and colours that remain. The first test gives the rig's set a root
// control group, so its listed controls move to new groups. The second leaves the root group out,
// so only the dropping of unbound controls shows. The third runs no step and calls the group
// finders directly on groups that contain themselves.
class DisplaySetsTest : public AnimSetStepsTest {
protected:
    // The channel under "positionChannel" is what makes a transform control count as bound, so
    // controls made here survive the step.
    CDmElement* BoundControl(const char* name) {
        CDmElement* control = Create("DmeTransformControl", name);
        control->SetValueElement("positionChannel", Create("DmeChannel", name));
        return control;
    }
};

TEST_F(DisplaySetsTest, RigControlsMoveIntoRigGroups) {
    CDmElement* set = Create("DmeAnimationSet", "set");
    CDmElement* spine = BoundControl("spine");
    CDmElement* hips = BoundControl("hips");
    CDmElement* unlisted = BoundControl("unlisted");  // not in the rig's element list
    // No channel hangs on this transform control, so it is dropped. The plain DmElement "helper"
    // has none either but stays, so the rule reaches transform controls only.
    CDmElement* unbound = Create("DmeTransformControl", "unbound");
    CDmElement* helper = Create("DmElement", "helper");
    CDmElement* finger = BoundControl("finger");
    SetList(set, "controls", {spine, hips, unlisted, unbound, helper, finger});
    CDmElement* displaySet = Create("DmeControlDisplaySet", "display");
    spine->SetValueElement("displaySet", displaySet);
    SetList(set, "displaySets", {displaySet});

    CDmElement* root = CreateControlGroup("rootGroup", set);
    set->SetValueElement("rootControlGroup", root);
    CDmElement* body = CreateControlGroup("Body", root);
    CDmElement* arms = CreateControlGroup("arms", root);  // names compare without case
    CDmElement* fingersRight = CreateControlGroup("Fingers_R", arms);
    CDmElement* legs = CreateControlGroup("Legs", root);
    SetList(root, "controls", {helper, unbound});
    SetList(body, "controls", {spine, hips, unbound});
    SetList(fingersRight, "controls", {finger});
    SetList(legs, "controls", {unlisted});
    SetList(fingersRight, "children", {arms});  // a cycle

    CDmElement* rig = Create("DmeRig", "rig");
    CDmElement* elements = Create("DmeRigAnimSetElements", "elements");
    elements->SetValueElement("animationSet", set);
    SetList(elements, "elementList", {spine, hips, helper, finger});
    SetList(rig, "animSetList", {elements});
    SetList(rig, "displaySetElements", {spine});
    CDmElement* top = Create("DmElement", "top");
    SetList(top, "children", {displaySet, set, rig});
    // Taken before the run because the step destroys the display set; afterwards its pointer could
    // no longer be asked for the handle.
    const DmElementHandle_t displayHandle = displaySet->GetHandle();

    ASSERT_TRUE(Run(RemoveDisplaySets, top)) << log.text;
    EXPECT_FALSE(Alive(displayHandle));
    EXPECT_FALSE(set->HasAttribute("displaySets"));
    EXPECT_FALSE(spine->HasAttribute("displaySet"));
    EXPECT_FALSE(rig->HasAttribute("displaySetElements"));

    // The unbound control leaves every list but lives on.
    EXPECT_EQ(Names(set, "controls"), (std::vector<std::string>{"spine", "hips", "unlisted", "helper", "finger"}));
    EXPECT_TRUE(Alive(unbound->GetHandle()));

    // Body loses spine, hips and unbound and is dropped as empty. Arms goes too once Fingers_R has
    // moved out under "Fingers". Legs stays because "unlisted" is not in the rig's element list
    // and so is not moved.
    EXPECT_EQ(Names(root, "children"), (std::vector<std::string>{"Legs", "RigHelpers", "RigBody", "Fingers"}));
    CDmElement* rigBody = FindChildControlGroup(root, "RigBody", false);
    ASSERT_NE(rigBody, nullptr);
    EXPECT_EQ(Names(rigBody, "controls"), (std::vector<std::string>{"spine", "hips"}));
    ExpectColor(rigBody, "groupColor", 0, 128, 255, 255);
    ExpectColor(rigBody, "controlColor", 200, 200, 200, 255);
    EXPECT_EQ(Names(FindChildControlGroup(root, "RigHelpers", false), "controls"), std::vector<std::string>{"helper"});
    EXPECT_TRUE(Names(root, "controls").empty());

    // Body, emptied, left the children; its flags are set all the same.
    EXPECT_TRUE(Names(body, "controls").empty());
    // Each fallback is the opposite of the expected value, so a flag that was never written fails
    // the check just as a wrong one does.
    EXPECT_FALSE(body->GetValueBoolOr("visible", true));
    EXPECT_TRUE(body->GetValueBoolOr("snappable", false));
    EXPECT_FALSE(legs->GetValueBoolOr("visible", true));
    EXPECT_EQ(Names(legs, "controls"), std::vector<std::string>{"unlisted"});
    CDmElement* helpers = FindChildControlGroup(root, "RigHelpers", false);
    EXPECT_FALSE(helpers->GetValueBoolOr("visible", true));
    EXPECT_FALSE(helpers->GetValueBoolOr("snappable", true));

    CDmElement* fingers = FindChildControlGroup(root, "Fingers", false);
    ASSERT_NE(fingers, nullptr);
    EXPECT_EQ(Names(fingers, "children"), std::vector<std::string>{"RightFingers"});
    // Read through the old pointer: the right-hand finger group is renamed and moved, not replaced
    // by a new element.
    EXPECT_EQ(fingersRight->GetName(), std::string("RightFingers"));
    EXPECT_TRUE(Names(arms, "children").empty());
    // Only the link from arms to the fingers is cut. The back link that closed the cycle is still
    // there.
    EXPECT_EQ(Names(fingersRight, "children"), std::vector<std::string>{"arms"});

    // The names do not come from this tree: the group is called "arms" but "Arms" is listed, and
    // no group here is called "Other" or "Unknown".
    EXPECT_EQ(Strings(rig, "hiddenGroups"),
              (std::vector<std::string>{"Body", "Arms", "Legs", "Root", "Other", "Unknown"}));
}

TEST_F(DisplaySetsTest, RigWithoutRootGroupOnlyDropsUnboundControls) {
    CDmElement* set = Create("DmeAnimationSet", "set");
    CDmElement* unbound = Create("DmeTransformControl", "unbound");
    CDmElement* bound = BoundControl("bound");
    SetList(set, "controls", {unbound, bound});
    // This group hangs under the top element and not under the set, yet it must lose the unbound
    // control as well.
    CDmElement* group = Create("DmeControlGroup", "elsewhere");
    SetList(group, "controls", {unbound});
    CDmElement* rig = Create("DmeRig", "rig");
    CDmElement* elements = Create("DmeRigAnimSetElements", "elements");
    elements->SetValueElement("animationSet", set);
    SetList(rig, "animSetList", {elements});
    // Present but empty, so the step has to remove the attribute even when there is no entry in
    // it.
    rig->AddAttribute("displaySetElements", AT_ELEMENT_ARRAY);
    CDmElement* plainRig = Create("DmeRig", "plain");
    CDmElement* top = Create("DmElement", "top");
    SetList(top, "children", {rig, plainRig, group});

    ASSERT_TRUE(Run(RemoveDisplaySets, top));
    EXPECT_EQ(Names(set, "controls"), std::vector<std::string>{"bound"});
    EXPECT_TRUE(Names(group, "controls").empty());
    EXPECT_FALSE(rig->HasAttribute("displaySetElements"));
    // Neither rig gets the list: the set of the first has no root control group, and the second
    // names no sets.
    EXPECT_FALSE(rig->HasAttribute("hiddenGroups"));
    EXPECT_FALSE(plainRig->HasAttribute("hiddenGroups"));
}

TEST_F(DisplaySetsTest, GroupFindersEndOnCycles) {
    CDmElement* a = Create("DmeControlGroup", "a");
    CDmElement* b = Create("DmeControlGroup", "b");
    CDmElement* c = Create("DmeControlGroup", "c");
    // Both a and b list themselves and each other, so a search that did not remember visited
    // groups would never end.
    SetList(a, "children", {b, a});
    SetList(b, "children", {a, c, b});
    // The last argument lets the search go below the direct children. c is a child of b, so it is
    // found from a with true, and "C" matches it without case; with false only b and a are looked
    // at.
    EXPECT_EQ(FindChildControlGroup(a, "C", true), c);
    EXPECT_EQ(FindChildControlGroup(a, "c", false), nullptr);
    // A miss has to go through the whole graph before it can answer, which makes it the strictest
    // check that the search ends.
    EXPECT_EQ(FindChildControlGroup(a, "missing", true), nullptr);
    // Having child groups does not count as content. The group turns non-empty only when c, two
    // levels down, gets a control.
    EXPECT_TRUE(IsControlGroupEmpty(a));
    SetList(c, "controls", {Create("DmElement", "x")});
    EXPECT_FALSE(IsControlGroupEmpty(a));
}

}  // namespace
