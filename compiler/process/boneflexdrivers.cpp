/*
 * Connects the bone flex drivers of a datamodel element list to flex controllers and final bones,
 * then copies the result into the plain table g_compileState.boneFlexDrivers. The work takes two
 * steps: BindBoneFlexDriversToSource needs the flex controllers and marks source nodes as used by
 * vertices, and BindBoneFlexDriversToBones needs the finished bone table. Between the steps,
 * resolved indices travel as attributes on the elements themselves. Both steps remove entries they
 * cannot bind from the shared list, so the later one sees only the survivors.
 */
#include "compiler/process/boneflexdrivers.h"

#include "compiler/process/boneside.h"
#include "compiler/state/compilestate.h"
#include "datamodel/attribute.h"
#include "datamodel/datamodel.h"
#include "elements/model/boneflexdrivers.h"
#include "platform/base/logging.h"

#include <cmath>
#include <strings.h>

namespace {
// The presence of these attributes, not their value, tells the code below that an element is
// bound.
constexpr const char* kBoneIndex = "__boneIndex";
constexpr const char* kFlexControlIndex = "__flexControlIndex";

const char* Text(const CDmMemberVar<CUtlSymbolLarge>& value) {
    const char* text = value.GetString();
    return text ? text : "";
}

int FindFlexController(const char* name) {
    for (int i = 0; i < g_flexcontroller.Count(); ++i)
        if (strcasecmp(g_flexcontroller[i].name, name) == 0) return i;
    return -1;
}

// The comparison is exact, so a rotation that differs by even a rounding step counts as another
// orientation and turns the root remapping off.
bool IsDefaultOrientationOfRoots() {
    const float half = 3.14159265358979323846f / 2.0f;
    const RadianEuler& r = g_compileState.defaultRotation;
    return r.x == half && r.y == 0.0f && r.z == half;
}

// The bound drivers in list order: every driver that has a bone index, with
// its controls that have a flex controller.
void FillBoundTable(CDmeBoneFlexDriverList* list) {
    std::vector<s_boneflexdriver_t>& table = g_compileState.boneFlexDrivers;
    table.clear();
    for (int d = 0; d < list->m_eBoneFlexDriverList.Count(); ++d) {
        CDmeBoneFlexDriver* driver = list->m_eBoneFlexDriverList[d];
        if (!driver || !driver->HasAttribute(kBoneIndex, AT_INT)) continue;
        s_boneflexdriver_t bound;
        bound.boneIndex = driver->GetValueInt(kBoneIndex);
        for (int c = 0; c < driver->m_eControlList.Count(); ++c) {
            CDmeBoneFlexDriverControl* control = driver->m_eControlList[c];
            // A control without a controller index is left out, while the driver's other controls
            // are kept.
            if (!control || !control->HasAttribute(kFlexControlIndex, AT_INT)) continue;
            s_boneflexdrivercontrol_t out;
            out.boneComponent = control->m_nBoneComponent.Get();
            out.flexControllerIndex = control->GetValueInt(kFlexControlIndex);
            out.min = control->m_flMin.Get();
            out.max = control->m_flMax.Get();
            bound.controls.push_back(out);
        }
        // A driver without bound controls gets no entry, so positions in this table can differ
        // from positions in the element list.
        if (!bound.controls.empty()) table.push_back(std::move(bound));
    }
}
}  // namespace

// The handle in the compile state is the only link to the list. When it yields no element of the
// right type, the list counts as absent: null without `create`, otherwise a new list whose handle
// is stored.
CDmeBoneFlexDriverList* GetBoneFlexDriverList(bool create) {
    const auto handle = DmElementHandle_t(g_compileState.boneFlexDriverList);
    if (auto* list = GetElement<CDmeBoneFlexDriverList>(handle)) return list;
    if (!create) return nullptr;
    const DmElementHandle_t made =
        g_pDataModel->CreateElement(CDmeBoneFlexDriverList::GetStaticTypeSymbol(), "", DMFILEID_INVALID);
    auto* list = GetElement<CDmeBoneFlexDriverList>(made);
    if (!list) {
        // The element exists but is not of the expected type; it is destroyed here because no
        // handle to it is kept.
        if (made != DMELEMENT_HANDLE_INVALID) g_pDataModel->DestroyElement(made);
        return nullptr;
    }
    g_compileState.boneFlexDriverList = uint32_t(made);
    return list;
}

void BindBoneFlexDriversToSource(s_loadedsource_t& source) {
    CDmeBoneFlexDriverList* list = GetBoneFlexDriverList(false);
    if (!list) return;
    // Last to first, so that a removal keeps the indices still to visit.
    for (int d = list->m_eBoneFlexDriverList.Count() - 1; d >= 0; --d) {
        CDmeBoneFlexDriver* driver = list->m_eBoneFlexDriverList[d];
        if (!driver) {
            list->m_eBoneFlexDriverList.Remove(d);
            continue;
        }
        const char* boneName = Text(driver->m_sBoneName);
        for (int c = driver->m_eControlList.Count() - 1; c >= 0; --c) {
            CDmeBoneFlexDriverControl* control = driver->m_eControlList[c];
            if (!control) {
                driver->m_eControlList.Remove(c);
                continue;
            }
            const char* controllerName = Text(control->m_sFlexControllerName);
            const int component = control->m_nBoneComponent.Get();
            if (component < 0 || component > 2) {
                Warning("DmeBoneFlexDriver Bone: %s - Flex Controlle: %s, Bone Component Out Of Range: %d [0-2], "
                        "Ignoring\n",
                        boneName, controllerName, component);
                // Going from last to first matters here too: removing control 2 leaves controls 0
                // and 1 in place for the next rounds.
                driver->m_eControlList.Remove(c);
                continue;
            }
            const int index = FindFlexController(controllerName);
            // The index is written only on a match, and the test that follows looks for the
            // attribute. A control bound by an earlier call therefore stays even if this lookup
            // fails.
            if (index >= 0) control->SetValueInt(kFlexControlIndex, index);
            if (!control->HasAttribute(kFlexControlIndex, AT_INT)) {
                Warning("DmeBoneFlexDriver Bone: %s - No Flex Controller Named: %s, Ignoring\n", boneName,
                        controllerName);
                driver->m_eControlList.Remove(c);
            }
        }
        // Dropping an empty driver before the flags are set keeps it from holding on to a bone
        // that nothing drives.
        if (driver->m_eControlList.Count() == 0) {
            Warning("DmeBoneFlexDriver Bone: %s - No Flex Controllers Defined, Ignoring\n", boneName);
            list->m_eBoneFlexDriverList.Remove(d);
            continue;
        }
        // Used in every LOD, so the bone is never collapsed.
        for (int n = 0; n < source.nodeCount && n < int(source.nodeOwnFlags.size()); ++n)
            if (strcasecmp(source.nodes[size_t(n)].name, boneName) == 0)
                source.nodeOwnFlags[size_t(n)] |= int32_t(BONE_USED_BY_VERTEX_MASK);
    }
}

void BindBoneFlexDriversToBones() {
    // Cleared before the early return, so a compile without drivers ends with an empty table and
    // not with old entries.
    g_compileState.boneFlexDrivers.clear();
    CDmeBoneFlexDriverList* list = GetBoneFlexDriverList(false);
    if (!list) return;
    // Indexed by the old component: 0 becomes 1, 1 becomes 2 and 2 becomes 0. The new value
    // replaces the old one on the control, so a second run would shift it again, taking 0 to 1 and
    // then to 2.
    static const int kRootRemap[3] = {1, 2, 0};
    for (int d = list->m_eBoneFlexDriverList.Count() - 1; d >= 0; --d) {
        CDmeBoneFlexDriver* driver = list->m_eBoneFlexDriverList[d];
        if (!driver) {
            list->m_eBoneFlexDriverList.Remove(d);
            continue;
        }
        const char* boneName = Text(driver->m_sBoneName);
        int bone = -1;
        for (int i = 0; i < g_bonetable.Count() && bone < 0; ++i)
            if (strcasecmp(g_bonetable[i].name, boneName) == 0) bone = i;
        if (bone >= 0) {
            // A bone flagged procedural loses its driver altogether, before any index is stored.
            if (g_bonetable[bone].usageFlags & BONE_USED_BY_PROCEDURAL) {
                Warning("DmeBoneFlexDriver Bone: %s is marked procedural, Ignoring flex drivers\n", boneName);
                list->m_eBoneFlexDriverList.Remove(d);
                continue;
            }
            driver->SetValueInt(kBoneIndex, bone);
            // Only a bone without a parent is remapped, and only under the default orientation;
            // other bones keep the components they were given.
            const bool remap = g_bonetable[bone].parent < 0 && IsDefaultOrientationOfRoots();
            for (int c = 0; c < driver->m_eControlList.Count(); ++c) {
                CDmeBoneFlexDriverControl* control = driver->m_eControlList[c];
                if (!control) continue;
                const int component = control->m_nBoneComponent.Get();
                if (remap && component >= 0 && component <= 2) control->m_nBoneComponent.Set(kRootRemap[component]);
            }
        }
        // Doubles as the check that a bone was found, since the attribute is missing if no index
        // was ever set. The flag keeps the index, valid only for this bone table, out of saved
        // files.
        if (CDmAttribute* index = driver->FindTypedAttribute(kBoneIndex, AT_INT)) {
            index->AddFlag(FATTRIB_DONTSAVE);
        } else {
            Warning("DmeBoneFlexDriver Bone: %s - No Bone Found With That Name, Ignoring\n", boneName);
            list->m_eBoneFlexDriverList.Remove(d);
        }
    }
    // Runs after the removals and the remapping, because it copies the values as they stand.
    FillBoundTable(list);
}
