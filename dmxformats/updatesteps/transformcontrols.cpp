// Update steps on transform controls and control groups: selection groups
// get element entries and transforms split into position and rotation
// halves (2), transform controls get their type (6), selection groups
// become a control-group tree (8), the halves merge again (15) and
// procedural preset groups go (16).
#include <cstring>
#include <map>
#include <set>
#include <string>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "dmxformats/updatesteps/animsethelpers.h"
#include "dmxformats/updatesteps/updatesteps.h"
#include "dmxformats/updatewalk.h"

namespace {

// One half of a split transform control, named "<base> - <suffix>".
CDmElement* MakeTransformHalf(CDmElement* set, CDmElement* entry, CDmElement* source, bool position) {
    // For an entry named "arm" the halves are "arm - pos" and "arm - rot".
    // MergePresetTransformValues searches for these same suffixes, so the two places must change
    // together.
    const std::string name = std::string(entry->GetName()) + " - " + (position ? "pos" : "rot");
    CDmElement* half = CreateStepElement("DmElement", name.c_str(), set);
    if (!half) return nullptr;
    half->SetValueBool("transform", true);
    half->SetValueBool("isPosition", position);
    half->SetValueBool("isOrientation", !position);
    // Keeps the name without its suffix. ConvertTransformControlPair names the merged control from
    // it.
    half->SetValueString("baseName", entry->GetName());
    const char* channelName = position ? "position" : "orientation";
    if (position) {
        const CDmAttribute* value = source->FindTypedAttribute("valuePosition", AT_VECTOR3);
        half->SetValueVector("valuePosition", value ? value->GetValueVector() : Vector(0, 0, 0));
    } else {
        const CDmAttribute* value = source->FindTypedAttribute("valueOrientation", AT_QUATERNION);
        half->SetValueQuaternion("valueOrientation", value ? value->GetValueQuaternion() : Quaternion());
    }
    // The link is made in both directions: the half refers to the channel, and the channel now
    // reads from the half instead of the source control. The attribute set on the half is also how
    // ConvertTransformControlPair tells the two halves apart.
    if (CDmElement* channel = source->GetValueElement(channelName)) {
        half->SetValueElement(channelName, channel);
        channel->SetValueElement("fromElement", half);
    }
    // The selection entry of the half.
    if (CDmElement* selection = CreateStepElement("DmElement", name.c_str(), set)) {
        // The entry has the same name as the half, which lets a later lookup by name find the
        // control. With "isGroup" false it is taken as a leaf when the control groups are built.
        selection->SetValueBool("isGroup", false);
        AppendToElementList(entry, "controls", selection->GetHandle());
    }
    return half;
}

}  // namespace

// Works in two passes over the same groups. The first turns each group's list of control names
// into a list of entry elements. The second looks up the control behind each entry and, for a
// transform, splits the control and makes the entry a group of two. The second pass reads the
// entries made by the first, so they cannot be swapped.
bool SplitTransformSelectionGroups(CDmElement* element) {
    if (!IsElementType(element, "DmeAnimationSet")) return true;
    CDmElement* set = element;
    if (!FindElementArray(set, "selectionGroups") || !FindElementArray(set, "controls")) return true;
    const std::vector<DmElementHandle_t> groups = ElementListHandles(set, "selectionGroups");
    for (DmElementHandle_t handle : groups) {
        CDmElement* group = g_pDataModel->GetElement(handle);
        if (!group) continue;
        if (group->HasAttribute("selectedControls")) group->RenameAttribute("selectedControls", "selectedControls2");
        if (const CDmAttribute* names = group->FindTypedAttribute("selectedControls2", AT_STRING_ARRAY)) {
            const CUtlVector<CUtlSymbolLarge>& symbols = names->GetValue<CUtlVector<CUtlSymbolLarge>>();
            std::vector<std::string> copied;
            for (int i = 0; i < symbols.Count(); ++i) {
                // An invalid symbol is read as an empty name instead of being skipped, so the copy
                // keeps one string per listed name, in the same order.
                const char* text = symbols[i].IsValid() ? g_pDataModel->GetString(symbols[i]) : nullptr;
                copied.push_back(text ? text : "");
            }
            if (FindOrAddElementArray(group, "controls")) {
                for (const std::string& name : copied) {
                    CDmElement* entry = CreateStepElement("DmElement", name.c_str(), set);
                    if (!entry) continue;
                    entry->SetValueBool("isGroup", false);
                    AppendToElementList(group, "controls", entry->GetHandle());
                }
            }
            group->RemoveAttribute("selectedControls2");
        }
        group->SetValueBool("isGroup", true);
    }
    for (DmElementHandle_t handle : groups) {
        CDmElement* group = g_pDataModel->GetElement(handle);
        for (DmElementHandle_t entryHandle : ElementListHandles(group, "controls")) {
            CDmElement* entry = g_pDataModel->GetElement(entryHandle);
            if (!entry) continue;
            CDmElement* source = FindElementByName(set, "controls", entry->GetName());
            // The transform flag is read from the control, because the new entry carries little
            // more than a name. The entries for the halves go into this entry's own list, not the
            // group's, so this pass does not try to split them again.
            if (!source || !source->GetValueBool("transform")) continue;
            entry->SetValueBool("isGroup", true);
            if (!FindOrAddElementArray(entry, "controls")) continue;
            CDmElement* position = MakeTransformHalf(set, entry, source, true);
            CDmElement* rotation = MakeTransformHalf(set, entry, source, false);
            CDmAttribute* controls = FindElementArray(set, "controls");
            if (!controls) continue;
            CDmArrayAttributeOp<DmElementHandle_t> op(controls);
            // The halves do not take over the control's index but go to the end: controls a, t, b
            // become a, b, "t - pos", "t - rot".
            const int at = controls->GetValue<CUtlVector<DmElementHandle_t>>().Find(source->GetHandle());
            if (at >= 0) op.Remove(at);
            if (position) op.AddToTail(position->GetHandle());
            if (rotation) op.AddToTail(rotation->GetHandle());
        }
    }
    return true;
}

// Transform controls are found by their "transform" flag, which MakeTransformHalf sets on both
// halves. ConvertTransformControlPair accepts only the type given here, so a control that misses
// this step would not be merged later.
bool TypeTransformControls(CDmElement* element) {
    if (!IsElementType(element, "DmeAnimationSet")) return true;
    for (DmElementHandle_t handle : ElementListHandles(element, "controls")) {
        CDmElement* control = g_pDataModel->GetElement(handle);
        const CDmAttribute* transform = control ? control->FindTypedAttribute("transform", AT_BOOL) : nullptr;
        if (!transform || !transform->GetValueBool()) continue;
        for (const char* name : {"valueTransform", "valueDeltaRotation", "valuePivot", "pivotOffset", "refOrientation"})
            control->RemoveAttribute(name);
        control->SetType("DmeTransformControl");
    }
    return true;
}

namespace {

// Selection entries into control groups, depth first in list order. Each
// entry is taken once: a file may list a group inside itself.
void AddSelectionToControlGroup(CDmElement* set, CDmElement* parent, CDmElement* selection,
                                std::set<DmElementHandle_t>& visited) {
    // Work items hold handles, not pointers. Each is resolved when it is popped, and an element
    // that no longer exists is skipped.
    struct Pending {
        DmElementHandle_t entry;
        DmElementHandle_t parent;
    };
    // An explicit stack takes the place of recursion, so deep nesting in a file cannot exhaust the
    // call stack.
    std::vector<Pending> stack{{selection ? selection->GetHandle() : DMELEMENT_HANDLE_INVALID, parent->GetHandle()}};
    while (!stack.empty()) {
        const Pending pending = stack.back();
        stack.pop_back();
        CDmElement* entry = g_pDataModel->GetElement(pending.entry);
        CDmElement* parentGroup = g_pDataModel->GetElement(pending.parent);
        // The insert fails for an entry seen before, which ends cycles: if A lists B and B lists
        // A, one group is made for each. The set is shared by all selection groups of the
        // animation set, so an entry listed in two of them goes to the one reached first.
        if (!entry || !parentGroup || !visited.insert(pending.entry).second) continue;
        if (entry->GetValueBool("isGroup")) {
            CDmElement* group = CreateControlGroup(entry->GetName(), parentGroup);
            if (!group) continue;
            // Without a "treeColor" the group keeps the grey it got from CreateControlGroup.
            if (const CDmAttribute* color = entry->FindTypedAttribute("treeColor", AT_COLOR))
                group->SetValueColor("groupColor", color->GetValueColor());
            const std::vector<DmElementHandle_t> entries = ElementListHandles(entry, "controls");
            // Pushing from last to first makes the first entry come off the stack first. For x, y,
            // z, everything below x is handled before y, which gives depth first in list order. An
            // empty list pushes nothing.
            for (size_t i = entries.size(); i-- > 0;) stack.push_back({entries[i], group->GetHandle()});
        } else if (CDmElement* control = FindControlByName(set, entry->GetName())) {
            // The control itself is linked, not the selection entry. An entry whose name matches
            // no control adds nothing.
            AppendToElementList(parentGroup, "controls", control->GetHandle());
        }
    }
}

}  // namespace

bool ConvertSelectionGroupsToControlGroups(CDmElement* element) {
    if (!IsElementType(element, "DmeAnimationSet")) return true;
    CDmElement* set = element;
    CDmElement* root = CreateControlGroup("rootGroup", set);
    if (!root) return true;
    // The root is stored before the check for selection groups, so a set without any still gets an
    // empty root group. MergeTransformControlHalves reads this attribute later.
    set->SetValueElement("rootControlGroup", root);
    if (!FindElementArray(set, "selectionGroups")) return true;
    std::set<DmElementHandle_t> visited;
    // A selection group may be the set or a group of its tree: both are
    // looked up again after each destroy.
    const DmElementHandle_t setHandle = set->GetHandle(), rootHandle = root->GetHandle();
    // The loop runs over a copy of the handles, because the groups are destroyed while it runs.
    for (DmElementHandle_t handle : ElementListHandles(set, "selectionGroups")) {
        CDmElement* group = g_pDataModel->GetElement(handle);
        set = g_pDataModel->GetElement(setHandle);
        root = g_pDataModel->GetElement(rootHandle);
        // Without the set there is nothing left to attach groups to. Returning true lets the
        // update go on with other elements.
        if (!set) return true;
        if (!group || !root) continue;
        AddSelectionToControlGroup(set, root, group, visited);
        // The group can go once its entries have been carried over. One already reached inside an
        // earlier group is in "visited", so the call above added nothing and only the destroy
        // remains.
        g_pDataModel->DestroyElement(handle);
    }
    if ((set = g_pDataModel->GetElement(setHandle)) != nullptr) set->RemoveAttribute("selectionGroups");
    return true;
}

namespace {

// Replaces a position half and a rotation half with one control. The caller offers each control in
// turn, and the call for either half deals with the whole pair. The new control is filled and
// entered in the lists before the halves are removed, because both the values and the lists are
// found through the halves.
void ConvertTransformControlPair(CDmElement* control, CDmElement* set) {
    if (!IsElementType(control, "DmeTransformControl")) return;
    const std::string baseName = control->GetValueString("baseName");
    CDmElement* group = nullptr;
    // The halves are not linked to each other. The partner is found by going up to the first
    // control group that lists this control and then down through that group's entries.
    for (CDmElement* referrer : ReferrersThrough(control, "controls"))
        if (IsElementType(referrer, "DmeControlGroup")) {
            group = referrer;
            break;
        }
    if (!group) return;

    CDmElement *positionHalf = nullptr, *rotationHalf = nullptr;
    DmElementHandle_t positionChannel = DMELEMENT_HANDLE_INVALID, orientationChannel = DMELEMENT_HANDLE_INVALID;
    for (DmElementHandle_t handle : ElementListHandles(group, "controls")) {
        if (positionHalf && rotationHalf) break;
        CDmElement* entry = g_pDataModel->GetElement(handle);
        if (!entry) continue;
        // A half is recognised by the channel it refers to, not by its name. An entry that has
        // both attributes counts as the position half.
        if (const CDmAttribute* position = entry->FindTypedAttribute("position", AT_ELEMENT)) {
            positionHalf = entry;
            positionChannel = position->GetValueElementHandle();
        } else if (const CDmAttribute* orientation = entry->FindTypedAttribute("orientation", AT_ELEMENT)) {
            rotationHalf = entry;
            orientationChannel = orientation->GetValueElementHandle();
        }
    }
    // The group can also list controls that belong to no pair. Without this test, such a control
    // would trigger the merge of two others under its own base name.
    if (control != positionHalf && control != rotationHalf) return;

    CDmElement* merged = g_pDataModel->GetElement(
        g_pDataModel->CreateElement("DmeTransformControl", baseName.c_str(), control->GetFileId()));
    if (!merged) return;
    InheritVisitMark(merged, control);
    // One half may be missing. Its channel is then the invalid handle, and its value below falls
    // back to the default.
    merged->SetValueElementHandle("positionChannel", positionChannel);
    merged->SetValueElementHandle("orientationChannel", orientationChannel);
    const CDmAttribute* position =
        positionHalf ? positionHalf->FindTypedAttribute("valuePosition", AT_VECTOR3) : nullptr;
    const CDmAttribute* orientation =
        rotationHalf ? rotationHalf->FindTypedAttribute("valueOrientation", AT_QUATERNION) : nullptr;
    merged->SetValueVector("valuePosition", position ? position->GetValueVector() : Vector(0, 0, 0));
    merged->SetValueQuaternion("valueOrientation", orientation ? orientation->GetValueQuaternion() : Quaternion());
    // Both channels read from the halves until now; they must be moved to the merged control
    // before the halves go.
    for (DmElementHandle_t channel : {positionChannel, orientationChannel})
        if (CDmElement* e = g_pDataModel->GetElement(channel)) e->SetValueElement("fromElement", merged);
    if (CDmElement* displaySet = control->GetValueElement("displaySet"))
        merged->SetValueElement("displaySet", displaySet);

    // The merged control joins the lists that held the half: the set's controls, the rig element
    // lists for this same set, and the rigs' display lists. Those rigs are found through their
    // references to the half, so this has to come before its removal.
    AppendToElementList(set, "controls", merged->GetHandle());
    for (CDmElement* referrer : ReferrersThrough(control, "elementList"))
        if (IsElementType(referrer, "DmeRigAnimSetElements") &&
            referrer->GetValueElementHandle("animationSet") == set->GetHandle())
            AppendToElementList(referrer, "elementList", merged->GetHandle());
    for (CDmElement* referrer : ReferrersThrough(control, "displaySetElements"))
        if (IsElementType(referrer, "DmeRig")) AppendToElementList(referrer, "displaySetElements", merged->GetHandle());

    // The pair's group is no longer needed for a single control. The merged control is listed in
    // the group that this call returns, or in no group when it returns null.
    if (CDmElement* parent = MergeControlGroupIntoParent(group, set->GetValueElement("rootControlGroup")))
        AppendToElementList(parent, "controls", merged->GetHandle());
    // The handle is taken before the first removal, since that removal could leave the rotation
    // pointer dangling. If the element has gone, the handle resolves to null.
    const DmElementHandle_t rotationHandle = rotationHalf ? rotationHalf->GetHandle() : DMELEMENT_HANDLE_INVALID;
    RemoveControlEverywhere(positionHalf);
    RemoveControlEverywhere(g_pDataModel->GetElement(rotationHandle));
}

// Joins preset values stored for the two halves into one value under the base name, placed where
// the first half stood: "arm - pos", "x", "arm - rot" become "arm", "x".
void MergePresetTransformValues(CDmElement* preset) {
    CDmAttribute* list = FindElementArray(preset, "controlValues");
    if (!list || list->GetValue<CUtlVector<DmElementHandle_t>>().Count() == 0) return;
    std::vector<DmElementHandle_t> rebuilt;
    std::map<std::string, DmElementHandle_t> merged;
    for (DmElementHandle_t handle : ElementListHandles(preset, "controlValues")) {
        CDmElement* value = g_pDataModel->GetElement(handle);
        if (!value) continue;
        const CDmAttribute* position = value->FindAttribute("valuePosition");
        const CDmAttribute* orientation = value->FindAttribute("valueOrientation");
        const std::string name = value->GetName();
        // A value counts as a half only when it has exactly one of the two attributes and the
        // matching suffix in its name. One with both attributes, or an "arm - rot" that holds only
        // a position, is kept unchanged.
        size_t cut = std::string::npos;
        if (position && !orientation)
            cut = name.find(" - pos");
        else if (orientation && !position)
            cut = name.find(" - rot");
        if (cut == std::string::npos) {
            rebuilt.push_back(handle);
            continue;
        }
        const std::string base = name.substr(0, cut);
        auto found = merged.find(base);
        CDmElement* target = found != merged.end() ? g_pDataModel->GetElement(found->second) : nullptr;
        // The first half of a base name creates the target and enters it in the list. The second
        // finds it in the map and only adds its own value, so the list gets one entry per pair. A
        // half without a partner gives a target with just that one value.
        if (found == merged.end()) {
            target = CreateStepElement("DmElement", base.c_str(), preset);
            if (!target) continue;
            merged.emplace(base, target->GetHandle());
            rebuilt.push_back(target->GetHandle());
        }
        if (!target) continue;
        if (position)
            target->SetValueVector("valuePosition", position->GetValueVector());
        else
            target->SetValueQuaternion("valueOrientation", orientation->GetValueQuaternion());
    }
    // The old list is only read during the loop and replaced here in one go, which also drops
    // handles that no longer resolve.
    CDmArrayAttributeOp<DmElementHandle_t>(FindElementArray(preset, "controlValues"))
        .CopyArray(rebuilt.data(), int(rebuilt.size()));
}

}  // namespace

// Sets have their controls merged, presets their stored values. Both sides must arrive at the same
// name: the control uses its "baseName" and the preset value uses the text before the suffix, so
// "arm - pos" gives "arm" in both.
bool MergeTransformControlHalves(CDmElement* element) {
    if (IsElementType(element, "DmeAnimationSet")) {
        // The halves destroyed may include anything a file lists as a
        // control, the set too.
        const DmElementHandle_t setHandle = element->GetHandle();
        // The handles are a copy, so merged controls appended to the set during the loop are not
        // visited. The second half of a merged pair is still in the copy, which is why each handle
        // is resolved again before use.
        for (DmElementHandle_t handle : ElementListHandles(element, "controls")) {
            CDmElement* set = g_pDataModel->GetElement(setHandle);
            if (!set) break;
            if (CDmElement* control = g_pDataModel->GetElement(handle)) ConvertTransformControlPair(control, set);
        }
    } else if (IsElementType(element, "DmePreset")) {
        MergePresetTransformValues(element);
    }
    return true;
}

bool RemoveProceduralPresetGroups(CDmElement* element) {
    if (IsElementType(element, "DmeAnimationSet")) {
        CDmAttribute* list = FindElementArray(element, "presetGroups");
        if (!list) return true;
        CDmArrayAttributeOp<DmElementHandle_t> groups(list);
        // Going from the last index down to 0 keeps the remaining indexes valid after a removal.
        // With matches at 1 and 2 of four entries, removing 2 shifts only the entry at 3, which
        // has been checked.
        for (int i = groups.Count(); --i >= 0;) {
            const CDmElement* group = g_pDataModel->GetElement(groups[i]);
            // Entries whose handle no longer resolves are dropped too. The name test accepts just
            // these two spellings, and a match leaves the list without the group being destroyed
            // here.
            if (!group || std::strcmp(group->GetName(), "procedural") == 0 ||
                std::strcmp(group->GetName(), "Procedural") == 0)
                groups.Remove(i);
        }
    } else if (IsElementType(element, "DmePreset")) {
        // Presets are handled as elements of their own, whichever group lists them, so the
        // attribute also goes from presets in groups that stay.
        element->RemoveAttribute("procedural");
    }
    return true;
}
