// Update walk with an explicit stack: the depth of a file's tree is the
// file's choice, the call stack's is not.
#include "dmxformats/updatewalk.h"

#include <vector>

#include "datamodel/datamodel.h"

void ClearUpdateVisitMarks(DmFileId_t fileId) {
    for (DmElementHandle_t h = g_pDataModel->FirstAllocatedElement(); h != DMELEMENT_HANDLE_INVALID;
         h = g_pDataModel->NextAllocatedElement(h)) {
        CDmElement* e = g_pDataModel->GetElement(h);
        if (e && e->GetFileId() == fileId) e->SetFlag(false, kDmUpdateVisitMarkBit);
    }
}

void InheritVisitMark(CDmElement* created, const CDmElement* creator) {
    if (created && creator) created->SetFlag(creator->IsFlagSet(kDmUpdateVisitMarkBit), kDmUpdateVisitMarkBit);
}

namespace {

// One element being walked: its handle (re-resolved after every step), the
// names of its reference attributes when it was entered, and the position.
// Attributes are looked up again by name, since a step may remove or retype
// them; array entries are checked against the current count.
struct WalkFrame {
    DmElementHandle_t element;
    std::vector<CUtlSymbolLarge> attributes;
    size_t attribute = 0;
    int arrayIndex = 0;
    int arrayCount = -1;  // taken when the array is first met
};

}  // namespace

bool RunUpdateStep(DmUpdateStepFn step, DmElementHandle_t root, bool mark) {
    CDmElement* rootElement = g_pDataModel->GetElement(root);
    if (!step || !rootElement) return false;
    const DmFileId_t fileId = rootElement->GetFileId();
    std::vector<WalkFrame> stack;

    // Marks and steps one element; pushes its frame when it survives.
    auto enter = [&](DmElementHandle_t handle) -> bool {
        CDmElement* e = g_pDataModel->GetElement(handle);
        if (!e || e->GetFileId() != fileId) return true;
        if (e->IsFlagSet(kDmUpdateVisitMarkBit) == mark) return true;
        e->SetFlag(mark, kDmUpdateVisitMarkBit);
        if (!step(e)) return false;
        e = g_pDataModel->GetElement(handle);
        if (!e) return true;  // the step destroyed it: nothing below to walk
        WalkFrame frame{handle, {}};
        for (CDmAttribute* a = e->FirstAttribute(); a; a = a->NextAttribute())
            if (a->GetType() == AT_ELEMENT || a->GetType() == AT_ELEMENT_ARRAY)
                frame.attributes.push_back(a->GetNameSymbol());
        stack.push_back(std::move(frame));
        return true;
    };

    if (!enter(root)) return false;
    while (!stack.empty()) {
        WalkFrame& frame = stack.back();
        CDmElement* e = g_pDataModel->GetElement(frame.element);
        if (!e || frame.attribute >= frame.attributes.size()) {
            stack.pop_back();
            continue;
        }
        CDmAttribute* a = e->FindAttribute(frame.attributes[frame.attribute]);
        DmElementHandle_t next = DMELEMENT_HANDLE_INVALID;
        if (a && a->GetType() == AT_ELEMENT) {
            next = a->GetValueElementHandle();
            ++frame.attribute;
        } else if (a && a->GetType() == AT_ELEMENT_ARRAY) {
            const CUtlVector<DmElementHandle_t>& handles = a->GetValue<CUtlVector<DmElementHandle_t>>();
            // Entries added during the walk are not visited in this pass.
            if (frame.arrayCount < 0) frame.arrayCount = handles.Count();
            if (frame.arrayIndex >= frame.arrayCount || frame.arrayIndex >= handles.Count()) {
                ++frame.attribute;
                frame.arrayIndex = 0;
                frame.arrayCount = -1;
                continue;
            }
            next = handles[frame.arrayIndex++];
        } else {
            ++frame.attribute;
            continue;
        }
        // `frame` may move when enter pushes: nothing of it is used after.
        if (!enter(next)) return false;
    }
    return g_pDataModel->GetElement(root) != nullptr;
}
