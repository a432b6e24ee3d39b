// Update step 17: display sets go; a rig's controls are regrouped into rig
// groups under its animation sets' root groups instead.
#include <set>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "dmxformats/updatesteps/animsethelpers.h"
#include "dmxformats/updatesteps/updatesteps.h"

namespace {

// Transform controls driving no channel are dropped from every group.
void RemoveUnboundTransformControls(CDmElement* set) {
    for (DmElementHandle_t handle : ElementListHandles(set, "controls")) {
        CDmElement* control = g_pDataModel->GetElement(handle);
        if (!IsElementType(control, "DmeTransformControl")) continue;
        if (control->GetValueElement("positionChannel") || control->GetValueElement("orientationChannel")) continue;
        RemoveFromElementList(set, "controls", handle);
        for (CDmElement* referrer : ReferrersThrough(control, "controls"))
            RemoveFromElementList(referrer, "controls", handle);
    }
}

struct RigGroupRow {
    const char* groupName;  // null: the root group itself
    const char* rigGroupName;
    bool transformControlsOnly;
};
constexpr RigGroupRow kRigGroupRows[] = {
    {nullptr, "RigHelpers", false}, {"Body", "RigBody", true}, {"Arms", "RigArms", true},
    {"Legs", "RigLegs", true},      {"Root", "RigRoot", true},
};

void MoveRigControlsToGroup(CDmElement* elements, CDmElement* rig, CDmElement* root, const RigGroupRow& row) {
    CDmElement* source = row.groupName ? FindChildControlGroup(root, row.groupName, true) : root;
    if (!source) return;
    CDmElement* rigGroup = nullptr;
    for (DmElementHandle_t handle : ElementListHandles(source, "controls")) {
        CDmElement* control = g_pDataModel->GetElement(handle);
        if (!control || (row.transformControlsOnly && !IsElementType(control, "DmeTransformControl"))) continue;
        bool listed = false;
        for (CDmElement* referrer : ReferrersThrough(control, "elementList")) listed = listed || referrer == elements;
        if (!listed) continue;
        if (!rigGroup) rigGroup = FindOrCreateChildControlGroup(root, rig, row.rigGroupName);
        if (!rigGroup) return;
        AppendToElementList(rigGroup, "controls", handle);
    }
    if (!rigGroup) return;
    for (DmElementHandle_t handle : ElementListHandles(rigGroup, "controls"))
        RemoveFromElementList(source, "controls", handle);
}

void SetGroupFlags(CDmElement* root, const char* name, bool visible, bool snappable) {
    if (CDmElement* group = FindChildControlGroup(root, name, true)) {
        group->SetValueBool("visible", visible);
        group->SetValueBool("snappable", snappable);
    }
}

void ConvertRigAnimSetElements(CDmElement* rig, CDmElement* elements) {
    CDmElement* set = elements->GetValueElement("animationSet");
    if (!IsElementType(set, "DmeAnimationSet")) return;
    RemoveUnboundTransformControls(set);
    CDmElement* root = set->GetValueElement("rootControlGroup");
    if (!root) return;
    for (const RigGroupRow& row : kRigGroupRows) MoveRigControlsToGroup(elements, rig, root, row);

    if (CDmElement* arms = FindChildControlGroup(root, "Arms", true)) {
        CDmElement* fingers = FindOrCreateChildControlGroup(root, rig, "Fingers");
        if (fingers) {
            ReparentControlGroup(fingers, root);
            if (CDmElement* right = FindChildControlGroup(arms, "Fingers_R", false)) {
                right->SetName("RightFingers");
                ReparentControlGroup(right, fingers);
            }
            if (CDmElement* left = FindChildControlGroup(arms, "Fingers_L", false)) {
                left->SetName("LeftFingers");
                ReparentControlGroup(left, fingers);
            }
        }
    }
    for (const char* name : {"Arms", "Legs", "Body", "Root", "Other", "Unknown", "Attachments"})
        SetGroupFlags(root, name, false, true);
    for (const char* name : {"RigHelpers", "RigConstraints"}) SetGroupFlags(root, name, false, false);

    CDmAttribute* hidden = rig->AddAttribute("hiddenGroups", AT_STRING_ARRAY);
    if (hidden) {
        CDmArrayAttributeOp<CUtlSymbolLarge> names(hidden);
        for (const char* name : {"Body", "Arms", "Legs", "Root", "Other", "Unknown"})
            names.AddToTail(g_pDataModel->GetSymbol(name));
    }

    const std::vector<DmElementHandle_t> children = ElementListHandles(root, "children");
    std::set<DmElementHandle_t> coloured;
    for (DmElementHandle_t handle : children) {
        CDmElement* child = g_pDataModel->GetElement(handle);
        if (!child || !coloured.insert(handle).second) continue;
        child->SetValueColor("groupColor", Color(0, 128, 255, 255));
        child->SetValueColor("controlColor", Color(200, 200, 200, 255));
        if (IsControlGroupEmpty(child)) RemoveFromElementList(root, "children", handle);
    }
}

}  // namespace

void ConvertRigDisplaySets(CDmElement* rig) {
    for (DmElementHandle_t handle : ElementListHandles(rig, "animSetList"))
        if (CDmElement* elements = g_pDataModel->GetElement(handle)) ConvertRigAnimSetElements(rig, elements);
}

bool RemoveDisplaySets(CDmElement* element) {
    if (IsElementType(element, "DmeControlDisplaySet")) {
        g_pDataModel->DestroyElement(element->GetHandle());
    } else if (IsElementType(element, "DmeAnimationSet")) {
        element->RemoveAttribute("displaySets");
    } else if (IsElementType(element, "DmeRig")) {
        if (element->HasAttribute("displaySetElements")) {
            ConvertRigDisplaySets(element);
            element->RemoveAttribute("displaySetElements");
        }
    } else {
        element->RemoveAttribute("displaySet");
    }
    return true;
}
