// Helpers of the animation-set update steps.
#include "dmxformats/updatesteps/animsethelpers.h"

#include <cstring>
#include <set>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "dmxformats/updatesteps/updatesteps.h"
#include "dmxformats/updatewalk.h"
#include "platform/base/logging.h"

// Reads and edits element lists, and builds on them the name searches, control-group walks and
// moves that the update steps share. Lists are found through FindElementArray, and
// ElementListHandles hands out copies, so a caller can edit a list or destroy elements while it
// loops over the entries. The moves ask ReferrersThrough for the present parents and then edit the
// lists on both sides. Handles are resolved through g_pDataModel, and the searches pass over a
// handle that resolves to nothing. The stereo split and the balance table at the end are plain
// functions without any state.
std::vector<DmElementHandle_t> ElementListHandles(const CDmElement* element, const char* name) {
    const CDmAttribute* list = FindElementArray(element, name);
    if (!list) return {};
    const CUtlVector<DmElementHandle_t>& handles = list->GetValue<CUtlVector<DmElementHandle_t>>();
    return std::vector<DmElementHandle_t>(handles.Base(), handles.Base() + handles.Count());
}

CDmAttribute* FindElementArray(const CDmElement* element, const char* name) {
    // A null element gives null, so the result of a failed lookup can be passed straight in by the
    // list helpers.
    return element ? element->FindTypedAttribute(name, AT_ELEMENT_ARRAY) : nullptr;
}

bool AppendToElementList(CDmElement* owner, const char* name, DmElementHandle_t entry) {
    CDmAttribute* list = FindOrAddElementArray(owner, name);
    if (!list) return false;
    // A negative index from AddToTail counts as failure. Nothing checks for an entry that is
    // already there, so appending twice lists it twice.
    return CDmArrayAttributeOp<DmElementHandle_t>(list).AddToTail(entry) >= 0;
}

void RemoveFromElementList(CDmElement* owner, const char* name, DmElementHandle_t entry) {
    CDmAttribute* list = FindElementArray(owner, name);
    if (!list) return;
    CDmArrayAttributeOp<DmElementHandle_t> op(list);
    // Runs from the tail so that a removal shifts only entries already compared: with [a, b, a]
    // and entry a, index 2 goes, b stays, then index 0 goes.
    for (int i = op.Count(); --i >= 0;)
        if (op[i] == entry) op.Remove(i);
}

bool ElementListContains(const CDmElement* owner, const char* name, DmElementHandle_t entry) {
    const CDmAttribute* list = FindElementArray(owner, name);
    return list && list->GetValue<CUtlVector<DmElementHandle_t>>().Find(entry) >= 0;
}

std::vector<CDmElement*> ReferrersThrough(const CDmElement* element, const char* attributeName) {
    std::vector<CDmElement*> out;
    if (!element) return out;
    const CUtlSymbolLarge name = FindDataModelSymbol(attributeName);
    // An unknown name is held by no attribute (and the invalid symbol would
    // match every one).
    if (!name.IsValid()) return out;
    CollectReferencingElements<CDmElement>(out, element, name, true);
    return out;
}

bool NamesEqualNoCase(const char* a, const char* b) {
    // Two null names are equal, but null and the empty string are not.
    if (!a || !b) return a == b;
    for (;; ++a, ++b) {
        unsigned char ca = static_cast<unsigned char>(*a), cb = static_cast<unsigned char>(*b);
        // Only the bytes A to Z are folded, so letters outside ASCII must match byte for byte.
        if (ca >= 'A' && ca <= 'Z') ca = static_cast<unsigned char>(ca - 'A' + 'a');
        if (cb >= 'A' && cb <= 'Z') cb = static_cast<unsigned char>(cb - 'A' + 'a');
        if (ca != cb) return false;
        // Both bytes are equal here, so a zero ends both strings. A shorter name has already
        // failed above: "ab" against "abc" compares 0 with 'c'.
        if (ca == 0) return true;
    }
}

// A null element is allowed: it is printed as "(null)" with an empty name.
bool StepFails(const char* step, const CDmElement* element, const char* what) {
    Warning("%s: %s \"%s\" %s\n", step, element ? element->GetTypeString() : "(null)",
            element ? element->GetName() : "", what);
    return false;
}

CDmElement* FindElementByName(const CDmElement* owner, const char* listName, const char* name, int* index) {
    const CDmAttribute* list = FindElementArray(owner, listName);
    // Set before the early return, so the caller reads -1 whether the list is missing or the name
    // is.
    if (index) *index = -1;
    if (!list) return nullptr;
    const CUtlVector<DmElementHandle_t>& handles = list->GetValue<CUtlVector<DmElementHandle_t>>();
    for (int i = 0; i < handles.Count(); ++i) {
        CDmElement* e = g_pDataModel->GetElement(handles[i]);
        if (e && NamesEqualNoCase(e->GetName(), name)) {
            // The index counts unresolved entries too, so it is the position in the stored list
            // and can be used to edit it.
            if (index) *index = i;
            return e;
        }
    }
    return nullptr;
}

CDmElement* FindControlByName(const CDmElement* animationSet, const char* name, int* index) {
    return FindElementByName(animationSet, "controls", name, index);
}

CDmElement* FindChildControlGroup(const CDmElement* group, const char* name, bool recursive) {
    if (!group) return nullptr;
    // The start group counts as visited, so a cycle leading back to it neither matches it nor
    // walks its children again.
    std::set<DmElementHandle_t> visited{group->GetHandle()};
    // Entries pushed in reverse so the first child is taken first: a
    // pre-order walk that enters a child before its next sibling.
    std::vector<DmElementHandle_t> stack;
    auto pushChildren = [&](const CDmElement* parent) {
        const std::vector<DmElementHandle_t> children = ElementListHandles(parent, "children");
        for (size_t i = children.size(); i-- > 0;) stack.push_back(children[i]);
    };
    pushChildren(group);
    while (!stack.empty()) {
        const DmElementHandle_t handle = stack.back();
        stack.pop_back();
        CDmElement* child = g_pDataModel->GetElement(handle);
        // The insert fails for a group already met, which ends cycles and keeps a shared child
        // from being walked twice.
        if (!child || !visited.insert(handle).second) continue;
        if (NamesEqualNoCase(child->GetName(), name)) return child;
        // Without this push the stack drains after the direct children, which is how the
        // non-recursive search stays one level deep.
        if (recursive) pushChildren(child);
    }
    return nullptr;
}

CDmElement* FindOrCreateChildControlGroup(CDmElement* root, const CDmElement* markSource, const char* name) {
    if (!root) return nullptr;
    // The search covers the whole tree below the root, so a group of that name deep down is
    // returned instead of a second one being made under the root.
    if (CDmElement* found = FindChildControlGroup(root, name, true)) return found;
    CDmElement* group =
        g_pDataModel->GetElement(g_pDataModel->CreateElement("DmeControlGroup", name, root->GetFileId()));
    if (!group) return nullptr;
    InheritVisitMark(group, markSource);
    if (CDmAttribute* children = FindElementArray(root, "children"))
        CDmArrayAttributeOp<DmElementHandle_t>(children).AddToTail(group->GetHandle());
    return group;
}

bool IsControlGroupEmpty(const CDmElement* group) {
    if (!group) return true;
    std::set<DmElementHandle_t> visited;
    std::vector<DmElementHandle_t> stack{group->GetHandle()};
    while (!stack.empty()) {
        const DmElementHandle_t handle = stack.back();
        stack.pop_back();
        const CDmElement* e = g_pDataModel->GetElement(handle);
        if (!e || !visited.insert(handle).second) continue;
        const CDmAttribute* controls = FindElementArray(e, "controls");
        // The count alone decides: an entry whose handle resolves to nothing still makes the group
        // non-empty.
        if (controls && controls->GetValue<CUtlVector<DmElementHandle_t>>().Count() > 0) return false;
        for (DmElementHandle_t child : ElementListHandles(e, "children")) stack.push_back(child);
    }
    return true;
}

CDmElement* MergeControlGroupIntoParent(CDmElement* group, CDmElement* root) {
    if (!IsElementType(group, "DmeControlGroup")) return nullptr;
    if (root && !IsElementType(root, "DmeControlGroup")) return nullptr;
    CDmElement* parent = nullptr;
    for (CDmElement* referrer : ReferrersThrough(group, "children"))
        if (IsElementType(referrer, "DmeControlGroup")) {
            parent = referrer;
            break;
        }
    // The root stands in only when no control group lists this one; a real parent wins over it.
    if (!parent) parent = root;
    if (!parent) return nullptr;
    // A group that is its own parent, or is passed as its own root, is returned with its lists
    // unchanged.
    if (parent != group) {
        CDmAttribute* groupControls = FindElementArray(group, "controls");
        CDmAttribute* parentControls = FindElementArray(parent, "controls");
        if (groupControls && parentControls) {
            CDmArrayAttributeOp<DmElementHandle_t> to(parentControls);
            for (DmElementHandle_t h : ElementListHandles(group, "controls")) to.AddToTail(h);
            CDmArrayAttributeOp<DmElementHandle_t>(groupControls).RemoveAll();
        }
        if (CDmAttribute* parentChildren = FindElementArray(parent, "children")) {
            if (CDmAttribute* groupChildren = FindElementArray(group, "children")) {
                // The copy has to come before RemoveAll, which empties the list it is read from.
                const std::vector<DmElementHandle_t> moved = ElementListHandles(group, "children");
                CDmArrayAttributeOp<DmElementHandle_t>(groupChildren).RemoveAll();
                CDmArrayAttributeOp<DmElementHandle_t> to(parentChildren);
                for (DmElementHandle_t h : moved) to.AddToTail(h);
            }
        }
        // Moved children land behind the parent's present ones. With parent [G, X] and G holding
        // [A, B], the list becomes [G, X, A, B] and then [X, A, B].
        RemoveFromElementList(parent, "children", group->GetHandle());
    }
    return parent;
}

void RemoveControlEverywhere(CDmElement* control) {
    if (!control) return;
    // The lists are emptied of the control while it still exists, because the referrer search and
    // the handle are both taken from it.
    for (const char* list : {"controls", "elementList", "displaySetElements"})
        for (CDmElement* referrer : ReferrersThrough(control, list))
            RemoveFromElementList(referrer, list, control->GetHandle());
    g_pDataModel->DestroyElement(control->GetHandle());
}

void ReparentControlGroup(CDmElement* group, CDmElement* newParent) {
    if (!group || !newParent) return;
    const std::vector<CDmElement*> referrers = ReferrersThrough(group, "children");
    // Only the first referrer counts as the old parent. A group without one is simply appended to
    // the new parent.
    CDmElement* oldParent = referrers.empty() ? nullptr : referrers.front();
    if (oldParent == newParent) return;
    AppendToElementList(newParent, "children", group->GetHandle());
    if (oldParent) RemoveFromElementList(oldParent, "children", group->GetHandle());
}

void SplitStereoValue(float v, float b, float d, float& left, float& right) {
    // Up to the centre the left side keeps v; beyond it, the distance from d shrinks to zero at b
    // = 1. With v = 1, b = 0.75, d = 0, left is 0.25 * 2 * 1 = 0.5 and right stays 1.
    left = b <= 0.5f ? v : (1.0f - b) * 2.0f * (v - d) + d;
    // The mirror case: at b = 0.25 with v = 1 and d = 0, right is 0.5 and left stays 1. At b = 0.5
    // both sides equal v.
    right = b >= 0.5f ? v : (v - d) * (2.0f * b) + d;
}

float GetFaceControlBalanceDefault(const char* controlName) {
    static const char* const kCentred[] = {"TongueWidth", "TongueV",      "TongueH", "TongueD", "TongueCurl",
                                           "ScalpD",      "NostrilFlare", "NoseV",   "LipUpV",  "LipsV",
                                           "LipLoV",      "JawV",         "JawH",    "JawD",    "FoldLipUp",
                                           "FoldLipLo",   "CheekH",       "BrowInV", "CloseLid"};
    if (!controlName) return 0.0f;
    // The comparison is exact, unlike the name searches above, so a name in another case gets 0.
    for (const char* name : kCentred)
        if (std::strcmp(name, controlName) == 0) return 0.5f;
    return 0.0f;
}
