/*
 * Registers the attributes and defaults of the animation-set elements, and keeps the animation
 * set's index from control name to control. The index follows the "controls" array: additions
 * enter names, removals hand a name on to the next control that bears it, and Unserialized
 * rebuilds everything. Each index node owns a heap copy of its name, so a node may leave the tree
 * only after that copy is freed. FindControlByName reads the index without walking the array.
 */
#include "elements/scene/dmeanimationset.h"

#include <cstdlib>

#include "datamodel/datamodel.h"
#include "datamodel/factory.h"
#include "foundation/strtools.h"

IMPLEMENT_ELEMENT_FACTORY(DmeTimeSelection, CDmeTimeSelection)
IMPLEMENT_ELEMENT_FACTORY(DmePreset, CDmePreset)
IMPLEMENT_ELEMENT_FACTORY(DmeProceduralPresetSettings, CDmeProceduralPresetSettings)
IMPLEMENT_ELEMENT_FACTORY(DmePresetGroup, CDmePresetGroup)
IMPLEMENT_ELEMENT_FACTORY(DmeAnimationSet, CDmeAnimationSet)
IMPLEMENT_ELEMENT_FACTORY(DmePresetGroupInfo, CDmePresetGroupInfo)
IMPLEMENT_ELEMENT_FACTORY(DmeControlGroup, CDmeControlGroup)
IMPLEMENT_ELEMENT_FACTORY(DmePhonemeMapping, CDmePhonemeMapping)

void CDmeControlGroup::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Children.Init(this, "children");
    m_Controls.Init(this, "controls");
    m_GroupColor.Init(this, "groupColor", Color(200, 200, 200, 255));
    m_ControlColor.Init(this, "controlColor", Color(200, 200, 200, 255));
    m_Visible.Init(this, "visible", true);
    m_Selectable.Init(this, "selectable", true);
    m_Snappable.Init(this, "snappable", true);
}

void CDmePreset::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_ControlValues.Init(this, "controlValues");
}

void CDmePresetGroup::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Presets.Init(this, "presets");
    m_Visible.Init(this, "visible", true);
    m_ReadOnly.Init(this, "readonly", false);
}

void CDmePresetGroupInfo::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_FilenameBase.Init(this, "filenameBase", "");
    m_PresetGroups.Init(this, "presetGroups");
}

void CDmeProceduralPresetSettings::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_JitterScale.Init(this, "jitterscale", 1.0f);
    m_SmoothScale.Init(this, "smoothscale", 1.0f);
    m_SharpenScale.Init(this, "sharpenscale", 1.0f);
    m_SoftenScale.Init(this, "softenscale", 1.0f);
    m_JitterScaleVector.Init(this, "jitterscale_vector", 2.5f);
    m_SmoothScaleVector.Init(this, "smoothscale_vector", 2.5f);
    m_SharpenScaleVector.Init(this, "sharpenscale_vector", 2.5f);
    m_SoftenScaleVector.Init(this, "softenscale_vector", 2.5f);
    m_JitterIterations.Init(this, "jitteriterations", 5);
    m_SmoothIterations.Init(this, "smoothiterations", 5);
    m_SharpenIterations.Init(this, "sharpeniterations", 1);
    m_SoftenIterations.Init(this, "softeniterations", 1);
    // 833 ticks of 1/10000 s, or 83.3 ms.
    m_StaggerInterval.Init(this, "staggerinterval", DmeTime_t(833));
}

void CDmePhonemeMapping::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Preset.Init(this, "preset", "");
    m_Weight.Init(this, "weight", 1.0f);
}

void CDmeTimeSelection::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Enabled.Init(this, "enabled", false);
    m_Relative.Init(this, "relative", false);
    // The falloff times are signed offsets by default: -10000 ticks is one second before, 10000
    // one second after, with both hold times at 0 between them.
    m_FalloffLeft.Init(this, "falloff_left", DmeTime_t(-10000));
    m_FalloffRight.Init(this, "falloff_right", DmeTime_t(10000));
    m_HoldLeft.Init(this, "hold_left", DmeTime_t(0));
    m_HoldRight.Init(this, "hold_right", DmeTime_t(0));
    m_InterpolatorLeft.Init(this, "interpolator_left", 6);
    m_InterpolatorRight.Init(this, "interpolator_right", 6);
    m_Threshold.Init(this, "threshold", 0.0005f);
    // 100 ticks, or 10 ms.
    m_ResampleInterval.Init(this, "resampleinterval", DmeTime_t(100));
    m_RecordingState.Init(this, "recordingstate", 3);
}

// --- animation set ---

CDmeAnimationSet::~CDmeAnimationSet() { FreeControlNameIndex(); }

void CDmeAnimationSet::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    // Of the set's arrays this one alone asks for callbacks, because ArrayValuesAdded and
    // ArrayValuesRemoving keep the name index in step with it.
    m_Controls.Init(this, "controls", FATTRIB_HAS_CALLBACK);
    m_PresetGroups.Init(this, "presetGroups");
    m_PhonemeMap.Init(this, "phonememap");
    m_Operators.Init(this, "operators", "DmeOperator");
    m_RootControlGroup.InitOwned(this, "rootControlGroup");
}

// Orders the index by name alone and ignores the handle, so two controls whose names differ only
// in case count as the same key.
bool CDmeAnimationSet::ControlNameLess(const ControlName& a, const ControlName& b) {
    // Testing a before b makes two null names equal (false both ways), which the tree needs for a
    // consistent order.
    if (!a.name) return false;
    if (!b.name) return true;
    return K_StrCompareNoCase(a.name, b.name) < 0;
}

// An unnamed control is treated as named "", so unnamed controls share a single index entry.
static const char* ControlNameOf(const CDmElement* control) {
    return control->GetNameSymbol().IsValid() ? control->GetName() : "";
}

void CDmeAnimationSet::IndexControl(DmElementHandle_t handle) {
    const CDmElement* control = g_pDataModel->GetElement(handle);
    if (!control) return;
    const char* name = ControlNameOf(control);
    // The key borrows the control's own name for the search only; the cast is needed because the
    // struct's field is a non-const owned pointer.
    const ControlName key{const_cast<char*>(name), handle};
    // An existing entry wins, which is how the first control of a name keeps it when callers go
    // through the array in order.
    if (m_ControlNameIndex.Find(key) != NameIndex::InvalidIndex()) return;
    // The tree gets its own copy, so its keys don't depend on the lifetime of the control's
    // string. If the copy can't be made the control stays out of the index.
    char* copy = K_StrDup(name);
    if (!copy) return;
    m_ControlNameIndex.Insert(ControlName{copy, handle});
}

void CDmeAnimationSet::IndexNextControlNamed(const char* name, int skipFirst, int skipLast) {
    for (int i = 0; i < m_Controls.Count(); ++i) {
        // During removal the leaving controls are still in the array, so their range has to be
        // passed over or one of them would get the entry back.
        if (i >= skipFirst && i <= skipLast) continue;
        const CDmElement* control = g_pDataModel->GetElement(m_Controls.GetHandle(i));
        if (control && K_StrCompareNoCase(ControlNameOf(control), name) == 0) {
            IndexControl(m_Controls.GetHandle(i));
            return;
        }
    }
}

void CDmeAnimationSet::ArrayValuesAdded(CDmAttribute* attribute, int firstIndex, int lastIndex) {
    BaseClass::ArrayValuesAdded(attribute, firstIndex, lastIndex);
    if (attribute != m_Controls.GetAttribute()) return;
    // The range is clamped to the array at both ends, so a negative first index or a last index
    // past the end is harmless.
    for (int i = firstIndex < 0 ? 0 : firstIndex; i <= lastIndex && i < m_Controls.Count(); ++i)
        IndexControl(m_Controls.GetHandle(i));
}

// Runs while the leaving values can still be read from the array. With controls "jaw", "Jaw",
// "JAW" and 0 to 1 leaving, the first gives up the entry and index 2 takes it; the second then
// finds another handle in the entry and is passed over.
void CDmeAnimationSet::ArrayValuesRemoving(CDmAttribute* attribute, int firstIndex, int lastIndex) {
    BaseClass::ArrayValuesRemoving(attribute, firstIndex, lastIndex);
    if (attribute != m_Controls.GetAttribute()) return;
    if (firstIndex < 0) firstIndex = 0;
    for (int i = firstIndex; i <= lastIndex && i < m_Controls.Count(); ++i) {
        const DmElementHandle_t handle = m_Controls.GetHandle(i);
        const CDmElement* control = g_pDataModel->GetElement(handle);
        if (!control) continue;
        const char* name = ControlNameOf(control);
        const int node = m_ControlNameIndex.Find(ControlName{const_cast<char*>(name), handle});
        // Only the control that holds the entry gives it up: a case-equal
        // control that was never indexed must not take its name away.
        if (node == NameIndex::InvalidIndex() || m_ControlNameIndex[node].handle != handle) continue;
        // The copy is freed before RemoveAt, since the node holds the only pointer to it.
        std::free(m_ControlNameIndex[node].name);
        m_ControlNameIndex.RemoveAt(node);
        // The name passed on is the control's own string, not the copy just freed.
        IndexNextControlNamed(name, firstIndex, lastIndex);
    }
}

void CDmeAnimationSet::Unserialized() {
    BaseClass::Unserialized();
    // Starts from an empty index, because IndexControl would otherwise keep earlier entries in
    // preference to the loaded array order.
    FreeControlNameIndex();
    // A control that is missing (a dangling id) is skipped; the ones after
    // it are still named.
    for (int i = 0; i < m_Controls.Count(); ++i) IndexControl(m_Controls.GetHandle(i));
}

void CDmeAnimationSet::ReleaseAttributes() {
    // The index is emptied before the base class releases the attributes; the destructor's later
    // call then finds nothing left to free.
    FreeControlNameIndex();
    BaseClass::ReleaseAttributes();
}

void CDmeAnimationSet::FreeControlNameIndex() {
    // The walk follows the tree's links and compares no names, so freeing each name on the way is
    // possible. RemoveAll must follow at once, as the nodes now hold dangling pointers.
    for (int i = m_ControlNameIndex.FirstInorder(); i != NameIndex::InvalidIndex();
         i = m_ControlNameIndex.NextInorder(i))
        std::free(m_ControlNameIndex[i].name);
    m_ControlNameIndex.RemoveAll();
}

CDmElement* CDmeAnimationSet::FindControlByName(const char* name) const {
    if (!name) return nullptr;
    // The handle in the key is a filler, because ControlNameLess looks at names only.
    const int node = m_ControlNameIndex.Find(ControlName{const_cast<char*>(name), DMELEMENT_HANDLE_INVALID});
    return node == NameIndex::InvalidIndex() ? nullptr : g_pDataModel->GetElement(m_ControlNameIndex[node].handle);
}
