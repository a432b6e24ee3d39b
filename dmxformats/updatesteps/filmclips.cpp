// Update steps on film clips: animation sets are wrapped in groups (4),
// display sets move from the groups to the sets that use them (11),
// bookmark lists become bookmark sets (12) and the groups dissolve again
// (13).
#include <set>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "dmxformats/updatesteps/animsethelpers.h"
#include "dmxformats/updatesteps/updatesteps.h"
#include "dmxformats/updatewalk.h"

bool CreateAnimationSetGroups(CDmElement* element) {
    if (IsElementType(element, "DmePresetGroup")) {
        const DmElementHandle_t remap = element->GetValueElementHandle("presetRemap");
        const DmElementHandle_t self = element->GetHandle();
        if (g_pDataModel->GetElement(remap)) g_pDataModel->DestroyElement(remap);
        // The remap may have been the group itself.
        if ((element = g_pDataModel->GetElement(self)) != nullptr) element->RemoveAttribute("presetRemap");
        return true;
    }
    if (!IsElementType(element, "DmeFilmClip") || !FindElementArray(element, "animationSets")) return true;
    CDmElement* clip = element;
    if (!FindOrAddElementArray(clip, "animationSetGroups")) return true;
    const std::vector<DmElementHandle_t> bookmarks = ElementListHandles(clip, "bookmarks");
    const bool clipHasBookmarks = FindElementArray(clip, "bookmarks") != nullptr;
    for (DmElementHandle_t handle : ElementListHandles(clip, "animationSets")) {
        CDmElement* set = g_pDataModel->GetElement(handle);
        if (!set) {
            AppendToElementList(clip, "animationSetGroups", DMELEMENT_HANDLE_INVALID);
            continue;
        }
        CDmElement* group = g_pDataModel->GetElement(
            g_pDataModel->CreateElement("DmeAnimationSetGroup", set->GetName(), set->GetFileId()));
        if (!group) continue;
        InheritVisitMark(group, clip);
        AppendToElementList(clip, "animationSetGroups", group->GetHandle());
        for (const char* list : {"bookmarks", "animationSets", "children"}) FindOrAddElementArray(group, list);
        AppendToElementList(group, "animationSets", handle);
        if (clipHasBookmarks) {
            CDmArrayAttributeOp<DmElementHandle_t> groupBookmarks(FindElementArray(group, "bookmarks"));
            for (DmElementHandle_t bookmark : bookmarks)
                groupBookmarks.AddToTail(g_pDataModel->GetElement(bookmark) ? bookmark : DMELEMENT_HANDLE_INVALID);
        }
        set->RemoveAttribute("bookmarks");
    }
    clip->RemoveAttribute("animationSets");
    return true;
}

namespace {

// The animation sets whose controls show in the display set, each once.
std::vector<CDmElement*> SetsUsingDisplaySet(const CDmElement* displaySet) {
    std::vector<CDmElement*> sets;
    std::set<const CDmElement*> seen;
    for (CDmElement* control : ReferrersThrough(displaySet, "displaySet"))
        for (CDmElement* owner : ReferrersThrough(control, "controls"))
            if (IsElementType(owner, "DmeAnimationSet") && seen.insert(owner).second) sets.push_back(owner);
    return sets;
}

}  // namespace

bool MoveDisplaySetsToAnimationSets(CDmElement* element) {
    if (!IsElementType(element, "DmeAnimationSetGroup") || !FindElementArray(element, "displaySets")) return true;
    CDmElement* group = element;
    const bool mark = group->IsFlagSet(kDmUpdateVisitMarkBit);
    for (DmElementHandle_t handle : ElementListHandles(group, "displaySets")) {
        CDmElement* displaySet = g_pDataModel->GetElement(handle);
        if (!displaySet) continue;
        const std::vector<CDmElement*> sets = SetsUsingDisplaySet(displaySet);
        for (size_t k = 0; k < sets.size(); ++k) {
            CDmElement* added = displaySet;
            if (k > 0) {
                added = g_pDataModel->GetElement(
                    g_pDataModel->CreateElement(displaySet->GetType(), displaySet->GetName(), displaySet->GetFileId()));
                if (!added) continue;
                displaySet->CopyAttributesTo(added, TD_SHALLOW);
                added->SetFlagRecursive(mark, TD_SHALLOW, kDmUpdateVisitMarkBit);
                for (DmElementHandle_t controlHandle : ElementListHandles(sets[k], "controls")) {
                    CDmElement* control = g_pDataModel->GetElement(controlHandle);
                    if (control && control->GetValueElementHandle("displaySet") == handle)
                        control->SetValueElement("displaySet", added);
                }
            }
            AppendToElementList(sets[k], "displaySets", added->GetHandle());
        }
    }
    group->RemoveAttribute("displaySets");
    return true;
}

void MakeBookmarkSet(const char* name, CDmElement* element, CDmElement* clip, bool force) {
    if (!element || !clip) return;
    const CDmAttribute* bookmarks = FindElementArray(element, "bookmarks");
    const bool hasBookmarks = bookmarks && bookmarks->GetValue<CUtlVector<DmElementHandle_t>>().Count() > 0;
    if ((force || hasBookmarks) && FindElementArray(clip, "bookmarkSets")) {
        if (CDmElement* bookmarkSet = CreateStepElement("DmeBookmarkSet", name, clip)) {
            AppendToElementList(clip, "bookmarkSets", bookmarkSet->GetHandle());
            CDmArrayAttributeOp<DmElementHandle_t> to(FindOrAddElementArray(bookmarkSet, "bookmarks"));
            for (DmElementHandle_t bookmark : ElementListHandles(element, "bookmarks")) to.AddToTail(bookmark);
        }
    }
    element->RemoveAttribute("bookmarks");
}

bool CreateBookmarkSets(CDmElement* element) {
    if (!IsElementType(element, "DmeFilmClip")) return true;
    CDmElement* clip = element;
    clip->SetValueInt("activeBookmarkSet", 0);
    FindOrAddElementArray(clip, "bookmarkSets");
    MakeBookmarkSet("default set", clip, clip, true);
    // Groups in pre-order, each once: the group tree is the file's.
    std::set<DmElementHandle_t> visited;
    std::vector<DmElementHandle_t> stack;
    const std::vector<DmElementHandle_t> groups = ElementListHandles(clip, "animationSetGroups");
    for (size_t i = groups.size(); i-- > 0;) stack.push_back(groups[i]);
    while (!stack.empty()) {
        const DmElementHandle_t handle = stack.back();
        stack.pop_back();
        CDmElement* group = g_pDataModel->GetElement(handle);
        if (!group || !visited.insert(handle).second) continue;
        MakeBookmarkSet(group->GetName(), group, clip, false);
        const std::vector<DmElementHandle_t> children = ElementListHandles(group, "children");
        for (size_t i = children.size(); i-- > 0;) stack.push_back(children[i]);
    }
    return true;
}

void AppendGroupAnimationSets(CDmElement* group, CDmElement* clip) {
    if (!group || !clip) return;
    CDmAttribute* clipSets = FindElementArray(clip, "animationSets");
    // Sets appended in pre-order; groups destroyed in post-order, so that
    // children go before their parent. A group listed twice is taken once.
    std::set<DmElementHandle_t> visited{group->GetHandle()};
    std::vector<DmElementHandle_t> destroyOrder;
    struct Frame {
        DmElementHandle_t group;
        std::vector<DmElementHandle_t> children;
        size_t next = 0;
    };
    std::vector<Frame> stack;
    auto enter = [&](CDmElement* g) {
        if (clipSets) {
            CDmArrayAttributeOp<DmElementHandle_t> to(clipSets);
            for (DmElementHandle_t set : ElementListHandles(g, "animationSets"))
                if (g_pDataModel->GetElement(set)) to.AddToTail(set);
        }
        stack.push_back({g->GetHandle(), ElementListHandles(g, "children")});
    };
    enter(group);
    while (!stack.empty()) {
        Frame& frame = stack.back();
        if (frame.next >= frame.children.size()) {
            destroyOrder.push_back(frame.group);
            stack.pop_back();
            continue;
        }
        const DmElementHandle_t child = frame.children[frame.next++];
        CDmElement* childGroup = g_pDataModel->GetElement(child);
        if (!childGroup || !visited.insert(child).second) continue;
        enter(childGroup);  // may move `frame`: not used after
    }
    for (DmElementHandle_t handle : destroyOrder) g_pDataModel->DestroyElement(handle);
}

bool FlattenAnimationSetGroups(CDmElement* element) {
    if (!IsElementType(element, "DmeFilmClip")) return true;
    CDmElement* clip = element;
    if (!FindOrAddElementArray(clip, "animationSets")) return true;
    // A file may list the clip among its own groups: it is looked up again
    // after each group's destruction.
    const DmElementHandle_t clipHandle = clip->GetHandle();
    for (DmElementHandle_t handle : ElementListHandles(clip, "animationSetGroups")) {
        if ((clip = g_pDataModel->GetElement(clipHandle)) == nullptr) return true;
        AppendGroupAnimationSets(g_pDataModel->GetElement(handle), clip);
    }
    if ((clip = g_pDataModel->GetElement(clipHandle)) != nullptr) clip->RemoveAttribute("animationSetGroups");
    return true;
}
