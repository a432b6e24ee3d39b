// Transform controls and control groups: split into halves, typed, grouped,
// merged again; procedural preset groups.
#include "dmxformats/formatupdaters.h"
#include "dmxformats/updatesteps/animsethelpers.h"
#include "dmxformats/updatesteps/animsettestutil.h"

namespace {

// Follows a control that holds both a position and a rotation as the update cuts it in two and
// later joins it again under its base name. Two tests send the same version 2 set through the
// whole update, once with element types open to change and once with them fixed. The others run
// single steps to see the state in between or to feed in odd lists. Since controls are replaced by
// new elements on the way, the tests look at each list and back link that named the old ones: the
// set, its groups, the channels, the rig and the presets.
class TransformControlsTest : public AnimSetStepsTest {
protected:
    // A version-2 set: transform control "head" with two channels, listed by
    // name in selection group "G".
    CDmElement* BuildHeadSet() {
        CDmElement* set = Create("DmeAnimationSet", "set");
        CDmElement* head = Create("DmElement", "head");
        // This flag marks the control for splitting. "jaw" does not have it and stays whole
        // throughout.
        head->SetValueBool("transform", true);
        head->SetValueVector("valuePosition", Vector(1, 2, 3));
        head->SetValueQuaternion("valueOrientation", Quaternion(0, 0, 0, 1));
        head->SetValueFloat("valuePivot", 1.0f);
        CDmElement* position = Create("DmeChannel", "P");
        CDmElement* orientation = Create("DmeChannel", "O");
        // Each channel points back at its control, so the link has to be moved each time the
        // control is replaced.
        position->SetValueElement("fromElement", head);
        orientation->SetValueElement("fromElement", head);
        head->SetValueElement("position", position);
        head->SetValueElement("orientation", orientation);
        CDmElement* jaw = Create("DmElement", "jaw");
        SetList(set, "controls", {head, jaw});
        CDmElement* group = Create("DmElement", "G");
        // The group holds names, not elements, so a name can match no control, as "nothing" does.
        SetStrings(group, "selectedControls", {"head", "jaw", "nothing"});
        SetList(set, "selectionGroups", {group});
        return set;
    }
};

TEST_F(TransformControlsTest, VersionTwoSetEndsWithOneTypedTransformControl) {
    CDmElement* root = ConvertWhole(BuildHeadSet(), "dmx", 2);
    ASSERT_NE(root, nullptr) << log.text;
    // The list starts as head, jaw. Splitting takes head out and adds its halves at the end, and
    // merging adds the joined control at the end again, which leaves jaw in front.
    EXPECT_EQ(Names(root, "controls"), (std::vector<std::string>{"jaw", "head"}));
    CDmElement* head = Elements(root, "controls")[1];
    EXPECT_STREQ(head->GetTypeString(), "DmeTransformControl");
    CDmElement* position = head->GetValueElement("positionChannel");
    CDmElement* orientation = head->GetValueElement("orientationChannel");
    ASSERT_NE(position, nullptr);
    ASSERT_NE(orientation, nullptr);
    EXPECT_STREQ(position->GetName(), "P");
    EXPECT_STREQ(orientation->GetName(), "O");
    // The back links must name the merged control; left alone they would refer to halves that are
    // gone by now.
    EXPECT_EQ(position->GetValueElementHandle("fromElement"), head->GetHandle());
    EXPECT_EQ(orientation->GetValueElementHandle("fromElement"), head->GetHandle());
    // The lookup asks for the type as well, so a value stored under the right name with another
    // type gives null and stops the test.
    const CDmAttribute* value = head->FindTypedAttribute("valuePosition", AT_VECTOR3);
    ASSERT_NE(value, nullptr);
    EXPECT_EQ(value->GetValueVector().x, 1.0f);
    EXPECT_EQ(value->GetValueVector().y, 2.0f);
    EXPECT_EQ(value->GetValueVector().z, 3.0f);
    EXPECT_TRUE(head->HasAttribute("valueOrientation", AT_QUATERNION));

    CDmElement* rootGroup = root->GetValueElement("rootControlGroup");
    ASSERT_NE(rootGroup, nullptr);
    EXPECT_STREQ(rootGroup->GetName(), "rootGroup");
    EXPECT_EQ(Names(rootGroup, "children"), std::vector<std::string>{"G"});
    CDmElement* group = Elements(rootGroup, "children")[0];
    EXPECT_STREQ(group->GetTypeString(), "DmeControlGroup");
    // The name "nothing" matched no control and has dropped out.
    EXPECT_EQ(Names(group, "controls"), (std::vector<std::string>{"jaw", "head"}));
    // Splitting had put head's halves in a group of their own inside G. After the merge the
    // control sits directly in G and that inner group is gone.
    EXPECT_TRUE(Names(group, "children").empty());
    // The selection group had no "treeColor", so both colours are the default grey.
    ExpectColor(group, "groupColor", 200, 200, 200, 255);
    ExpectColor(group, "controlColor", 200, 200, 200, 255);
    // Searched by name among elements of any type, so that a half which merely left the lists
    // would still be found.
    for (const char* name : {"head - pos", "head - rot"}) EXPECT_TRUE(LiveElements(nullptr, name).empty()) << name;
    EXPECT_FALSE(root->HasAttribute("selectionGroups"));
}

// Updated in process with element types fixed, the halves cannot become
// transform controls, so they are not merged either.
TEST_F(TransformControlsTest, TypedTreeKeepsTheHalves) {
    CDmElement* root = BuildHeadSet();
    // From here on a change of type is refused, so the halves stay DmElement and the merge passes
    // them by.
    g_pDataModel->SetAllowUnknownElementTypes(false);
    IDmFormatUpdater* updater = GetDmFormatUpdater(0);
    // The index says nothing about the format, so the name is checked before the updater is used.
    ASSERT_STREQ(updater->FormatName(), "dmx");
    // Takes the address of the root pointer, so the caller's root can be changed. The refused type
    // is logged but does not make the update fail.
    ASSERT_TRUE(updater->Update(&root, 2)) << log.text;
    EXPECT_EQ(Names(root, "controls"), (std::vector<std::string>{"jaw", "head - pos", "head - rot"}));
    EXPECT_STREQ(Elements(root, "controls")[1]->GetTypeString(), "DmElement");
    EXPECT_NE(log.text.find("Unable to set type unless you're creating untyped elements!"), std::string::npos);
}

TEST_F(TransformControlsTest, SplitGivesSelectionGroupsElementEntries) {
    CDmElement* set = BuildHeadSet();
    CDmElement* group = Elements(set, "selectionGroups")[0];
    ASSERT_TRUE(Run(SplitTransformSelectionGroups, set));
    EXPECT_EQ(Names(set, "controls"), (std::vector<std::string>{"jaw", "head - pos", "head - rot"}));
    EXPECT_TRUE(group->GetValueBool("isGroup"));
    EXPECT_FALSE(group->HasAttribute("selectedControls"));
    // Each name has become an element, even "nothing", which has no control behind it.
    EXPECT_EQ(Names(group, "controls"), (std::vector<std::string>{"head", "jaw", "nothing"}));
    CDmElement* entry = Elements(group, "controls")[0];
    EXPECT_TRUE(entry->GetValueBool("isGroup"));
    // The entry for the split control is itself a group, so whoever selected head still gets both
    // halves.
    EXPECT_EQ(Names(entry, "controls"), (std::vector<std::string>{"head - pos", "head - rot"}));
    CDmElement* pos = Elements(set, "controls")[1];
    CDmElement* rot = Elements(set, "controls")[2];
    EXPECT_TRUE(pos->GetValueBool("isPosition"));
    EXPECT_FALSE(pos->GetValueBool("isOrientation"));
    // The half carries the original name along; the merged control is named from it later.
    EXPECT_STREQ(pos->GetValueString("baseName"), "head");
    EXPECT_EQ(pos->GetValueVector("valuePosition").z, 3.0f);
    EXPECT_STREQ(pos->GetValueElement("position")->GetName(), "P");
    // The channel must now point back at the half that owns it, not at the old control.
    EXPECT_EQ(pos->GetValueElement("position")->GetValueElementHandle("fromElement"), pos->GetHandle());
    EXPECT_STREQ(rot->GetValueElement("orientation")->GetName(), "O");
    // Each half takes only its own channel.
    EXPECT_FALSE(rot->HasAttribute("position"));

    // Runs on the tree the split has left, because only halves made there are given the transform
    // control type; jaw keeps its plain one.
    ASSERT_TRUE(Run(TypeTransformControls, set));
    EXPECT_STREQ(pos->GetTypeString(), "DmeTransformControl");
    EXPECT_STREQ(Elements(set, "controls")[0]->GetTypeString(), "DmElement");
}

// Step 8 on hostile trees: a group listed twice and a group inside itself.
TEST_F(TransformControlsTest, SelectionGroupsBecomeControlGroupsOnce) {
    CDmElement* set = Create("DmeAnimationSet", "set");
    CDmElement* jaw = Create("DmElement", "Jaw");
    SetList(set, "controls", {jaw});
    CDmElement* group = Create("DmElement", "face");
    group->SetValueBool("isGroup", true);
    group->SetValueColor("treeColor", Color(1, 2, 3, 4));
    CDmElement* entry = Create("DmElement", "jaw");  // names compare without case
    CDmElement* stray = Create("DmElement", "unknown");
    // One entry matches a control, one matches nothing, and the third is the group itself.
    SetList(group, "controls", {entry, stray, group});
    SetList(set, "selectionGroups", {group, group});
    const DmElementHandle_t groupHandle = group->GetHandle();

    ASSERT_TRUE(Run(ConvertSelectionGroupsToControlGroups, set));
    CDmElement* root = set->GetValueElement("rootControlGroup");
    ASSERT_NE(root, nullptr);
    // Listed twice in the set, the group must still be converted only once.
    EXPECT_EQ(Names(root, "children"), std::vector<std::string>{"face"});
    CDmElement* face = Elements(root, "children")[0];
    // Holds the set's own control "Jaw", not the selection entry "jaw" that only named it.
    EXPECT_EQ(Names(face, "controls"), std::vector<std::string>{"Jaw"});
    // The group's entry for itself must not become a child, or the new groups would contain a
    // cycle.
    EXPECT_TRUE(Names(face, "children").empty());
    ExpectColor(face, "groupColor", 1, 2, 3, 4);
    EXPECT_FALSE(Alive(groupHandle));
    EXPECT_FALSE(set->HasAttribute("selectionGroups"));

    CDmElement* bare = Create("DmeAnimationSet", "bare");
    ASSERT_TRUE(Run(ConvertSelectionGroupsToControlGroups, bare));
    // A set with neither controls nor selection groups still gets a root group, in the default
    // colour.
    CDmElement* bareRoot = bare->GetValueElement("rootControlGroup");
    ASSERT_NE(bareRoot, nullptr);
    ExpectColor(bareRoot, "groupColor", 200, 200, 200, 255);
}

TEST_F(TransformControlsTest, MergeWithoutRotationHalfAndUngroupedControl) {
    CDmElement* set = Create("DmeAnimationSet", "set");
    CDmElement* root = CreateControlGroup("rootGroup", set);
    set->SetValueElement("rootControlGroup", root);
    CDmElement* arm = CreateControlGroup("arm", root);
    CDmElement* position = Create("DmeChannel", "armP");
    CDmElement* half = Create("DmeTransformControl", "arm - pos");
    half->SetValueString("baseName", "arm");
    half->SetValueElement("position", position);
    half->SetValueVector("valuePosition", Vector(4, 5, 6));
    // Has no base name and is in no control group; it comes through the merge under its old name.
    CDmElement* loose = Create("DmeTransformControl", "loose - pos");
    loose->SetValueElement("position", position);
    SetList(set, "controls", {half, loose});
    SetList(arm, "controls", {half});
    CDmElement* rig = Create("DmeRig", "rig");
    SetList(rig, "displaySetElements", {half});
    CDmElement* elements = Create("DmeRigAnimSetElements", "elements");
    elements->SetValueElement("animationSet", set);
    SetList(elements, "elementList", {half});
    CDmElement* top = Create("DmElement", "top");
    SetList(top, "children", {set, rig, elements});

    ASSERT_TRUE(Run(MergeTransformControlHalves, top));
    // The control left alone keeps its place, and the merged one is added at the end.
    EXPECT_EQ(Names(set, "controls"), (std::vector<std::string>{"loose - pos", "arm"}));
    CDmElement* merged = Elements(set, "controls")[1];
    EXPECT_EQ(merged->GetValueElementHandle("positionChannel"), position->GetHandle());
    // The attribute must exist even though there was no rotation half to fill it. The null read on
    // the next line could not tell an empty reference from a missing one.
    ASSERT_TRUE(merged->HasAttribute("orientationChannel", AT_ELEMENT));
    EXPECT_EQ(merged->GetValueElement("orientationChannel"), nullptr);
    // The fallback of four ones is not the identity, so reading 0 and 1 shows that an identity
    // rotation was really stored.
    const Quaternion q = merged->GetValueQuaternionOr("valueOrientation", Quaternion(1, 1, 1, 1));
    EXPECT_EQ(q.x, 0.0f);
    EXPECT_EQ(q.w, 1.0f);
    EXPECT_EQ(merged->GetValueVector("valuePosition").y, 5.0f);
    // The group "arm" held nothing but the half, so the merged control takes its place one level
    // up and the group leaves the children.
    EXPECT_EQ(Names(root, "controls"), std::vector<std::string>{"arm"});
    EXPECT_TRUE(Names(root, "children").empty());
    // Lists outside the set must name the merged control too; the half they held is destroyed.
    EXPECT_EQ(Names(rig, "displaySetElements"), std::vector<std::string>{"arm"});
    EXPECT_EQ(Names(elements, "elementList"), std::vector<std::string>{"arm"});
    EXPECT_TRUE(LiveElements(nullptr, "arm - pos").empty());
}

TEST_F(TransformControlsTest, PresetHalvesMergeAndProceduralGroupsGo) {
    CDmElement* preset = Create("DmePreset", "pose");
    CDmElement* pos = Create("DmElement", "arm - pos");
    pos->SetValueVector("valuePosition", Vector(1, 0, 0));
    CDmElement* rot = Create("DmElement", "arm - rot");
    rot->SetValueQuaternion("valueOrientation", Quaternion(0, 1, 0, 0));
    CDmElement* jaw = Create("DmElement", "jaw");
    jaw->SetValueFloat("value", 1);
    // The halves are kept apart by another value, so merging must pair them by name and not by
    // position.
    SetList(preset, "controlValues", {pos, jaw, rot});
    preset->SetValueBool("procedural", true);
    ASSERT_TRUE(Run(MergeTransformControlHalves, preset));
    // In a preset the merged value takes the place of the first half, so arm comes before jaw. In
    // a set's control list it would go to the end.
    EXPECT_EQ(Names(preset, "controlValues"), (std::vector<std::string>{"arm", "jaw"}));
    CDmElement* arm = Elements(preset, "controlValues")[0];
    EXPECT_EQ(arm->GetValueVector("valuePosition").x, 1.0f);
    EXPECT_EQ(arm->GetValueQuaternionOr("valueOrientation", Quaternion()).y, 1.0f);

    CDmElement* set = Create("DmeAnimationSet", "set");
    std::vector<CDmElement*> groups;
    for (const char* name : {"procedural", "face", "Procedural", "PROCEDURAL"})
        groups.push_back(Create("DmePresetGroup", name));
    // Puts a null between "procedural" and "face", so that an entry without an element is met in
    // the middle of the list.
    groups.insert(groups.begin() + 1, nullptr);
    SetList(set, "presetGroups", groups);
    // The set does not refer to the preset, so it is listed here for the walk to reach it and drop
    // its "procedural" flag.
    CDmElement* top = Create("DmElement", "top");
    SetList(top, "children", {set, preset});
    ASSERT_TRUE(Run(RemoveProceduralPresetGroups, top));
    // "procedural", "Procedural" and the null entry leave the list; "face" and the spelling in
    // capitals stay, in their old order.
    EXPECT_EQ(Names(set, "presetGroups"), (std::vector<std::string>{"face", "PROCEDURAL"}));
    EXPECT_FALSE(preset->HasAttribute("procedural"));
}

}  // namespace
