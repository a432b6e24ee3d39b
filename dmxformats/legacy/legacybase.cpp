// The legacy updater chain and the element collection its versions share.
#include <unordered_set>

#include "datamodel/datamodel.h"
#include "dmxformats/legacy/legacyupdaters.h"
#include "platform/base/logging.h"

// Runs a tree through successive legacy versions and gathers the elements each version converts.
// Update performs one version's DoUpdate, then looks up the next updater by name and recurses,
// until no updater has that name or a step fails. CQMVBaseImporter's DoUpdate collects the tree
// first and then passes each element to ConvertElement.
bool CDmeBaseImporter::IsLatestVersion() const { return g_pDmSerializers->FindLegacyUpdater(m_pNextName) == nullptr; }

bool CDmeBaseImporter::Update(CDmElement** root) {
    if (!root || !*root) return false;
    if (!DoUpdate(*root)) return false;
    IDmLegacyUpdater* next = g_pDmSerializers->FindLegacyUpdater(m_pNextName);
    return next ? next->Update(root) : true;
}

bool CQMVBaseImporter::DoUpdate(CDmElement* root) {
    std::vector<DmElementHandle_t> elements;
    CollectLegacyElements(root, elements);
    // The list is complete before the first conversion, so elements created by a conversion are
    // not visited in the same version. Handles are resolved again here, and those that no longer
    // resolve are skipped.
    for (DmElementHandle_t handle : elements)
        if (CDmElement* e = g_pDataModel->GetElement(handle)) ConvertElement(e);
    return true;
}

void CollectLegacyElements(CDmElement* root, std::vector<DmElementHandle_t>& out) {
    out.clear();
    if (!root) return;
    const DmFileId_t fileId = root->GetFileId();
    std::unordered_set<DmElementHandle_t> seen;
    struct Frame {
        CDmElement* element;
        CDmAttribute* attribute;
        int index;
    };
    std::vector<Frame> stack;
    auto reach = [&](DmElementHandle_t handle) {
        CDmElement* e = g_pDataModel->GetElement(handle);
        // The seen set ends cycles and keeps shared elements single. An element of another file is
        // not entered, so what lies only behind it is not collected either.
        if (!e || e->GetFileId() != fileId || !seen.insert(handle).second) return;
        out.push_back(handle);
        stack.push_back({e, e->FirstAttribute(), 0});
    };
    reach(root->GetHandle());
    // Nothing changes the tree while it is collected, so raw pointers hold.
    while (!stack.empty()) {
        Frame& frame = stack.back();
        CDmAttribute* a = frame.attribute;
        if (!a) {
            stack.pop_back();
            continue;
        }
        if (a->GetType() == AT_ELEMENT) {
            // Advance before calling reach: its push may reallocate the stack and leave frame
            // dangling.
            frame.attribute = a->NextAttribute();
            reach(a->GetValueElementHandle());
        } else if (a->GetType() == AT_ELEMENT_ARRAY) {
            const CUtlVector<DmElementHandle_t>& handles = a->GetValue<CUtlVector<DmElementHandle_t>>();
            if (frame.index >= handles.Count()) {
                frame.attribute = a->NextAttribute();
                frame.index = 0;
                continue;
            }
            // The index is incremented before reach runs, for the same reason.
            reach(handles[frame.index++]);
        } else {
            frame.attribute = a->NextAttribute();
        }
    }
}

void WarnProblemInFile() { Warning("*** Problem in file encountered!\n"); }
