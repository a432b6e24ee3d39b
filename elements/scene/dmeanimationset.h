// The animatable controls of a scene: an animation set holds a character's
// controls, preset groups, phoneme mapping, operators and the root of its
// control-group tree; presets hold control values; a time selection holds
// the falloff and hold range used when values are stamped over time.
// Apart from the animation set's control-name index these classes only
// hold attributes.
#pragma once

#include "datamodel/element.h"
#include "elements/scene/elementholders.h"
#include "foundation/utlrbtree.h"

class CDmeControlGroup;
class CDmePresetGroup;
class CDmePhonemeMapping;

// "children", "controls", colours and switches of one group of controls.
class CDmeControlGroup : public CDmElement {
    DECLARE_ELEMENT(CDmeControlGroup, CDmElement)
public:
    void RegisterAttributes() override;

private:
    CDmMemberElementArray<CDmeControlGroup> m_Children;
    CDmMemberElementArray<> m_Controls;
    CDmMemberVar<Color> m_GroupColor;
    CDmMemberVar<Color> m_ControlColor;
    CDmMemberVar<bool> m_Visible;
    CDmMemberVar<bool> m_Selectable;
    CDmMemberVar<bool> m_Snappable;
};

class CDmePreset : public CDmElement {
    DECLARE_ELEMENT(CDmePreset, CDmElement)
public:
    void RegisterAttributes() override;

private:
    CDmMemberElementArray<> m_ControlValues;
};

class CDmePresetGroup : public CDmElement {
    DECLARE_ELEMENT(CDmePresetGroup, CDmElement)
public:
    void RegisterAttributes() override;

private:
    CDmMemberElementArray<CDmePreset> m_Presets;
    CDmMemberVar<bool> m_Visible;
    CDmMemberVar<bool> m_ReadOnly;
};

class CDmePresetGroupInfo : public CDmElement {
    DECLARE_ELEMENT(CDmePresetGroupInfo, CDmElement)
public:
    void RegisterAttributes() override;

private:
    CDmMemberVar<CUtlSymbolLarge> m_FilenameBase;
    CDmMemberElementArray<CDmePresetGroup> m_PresetGroups;
};

class CDmeProceduralPresetSettings : public CDmElement {
    DECLARE_ELEMENT(CDmeProceduralPresetSettings, CDmElement)
public:
    void RegisterAttributes() override;

private:
    CDmMemberVar<float> m_JitterScale, m_SmoothScale, m_SharpenScale, m_SoftenScale;
    CDmMemberVar<float> m_JitterScaleVector, m_SmoothScaleVector, m_SharpenScaleVector, m_SoftenScaleVector;
    CDmMemberVar<int> m_JitterIterations, m_SmoothIterations, m_SharpenIterations, m_SoftenIterations;
    CDmMemberVar<DmeTime_t> m_StaggerInterval;
};

class CDmePhonemeMapping : public CDmElement {
    DECLARE_ELEMENT(CDmePhonemeMapping, CDmElement)
public:
    void RegisterAttributes() override;

private:
    CDmMemberVar<CUtlSymbolLarge> m_Preset;
    CDmMemberVar<float> m_Weight;
};

// Times in ticks of 1/10000 s.
class CDmeTimeSelection : public CDmElement {
    DECLARE_ELEMENT(CDmeTimeSelection, CDmElement)
public:
    void RegisterAttributes() override;

private:
    CDmMemberVar<bool> m_Enabled, m_Relative;
    CDmMemberVar<DmeTime_t> m_FalloffLeft, m_FalloffRight, m_HoldLeft, m_HoldRight;
    CDmMemberVar<int> m_InterpolatorLeft, m_InterpolatorRight;
    CDmMemberVar<float> m_Threshold;
    CDmMemberVar<DmeTime_t> m_ResampleInterval;
    CDmMemberVar<int> m_RecordingState;
};

// A character's controls and what belongs to them. Besides the attributes
// it keeps an index from control name (case-insensitive, A-Z folded) to
// control: the first control of a name in "controls" holds the entry, and
// when it leaves the array the next control of that name takes it over.
class CDmeAnimationSet : public CDmElement {
    DECLARE_ELEMENT(CDmeAnimationSet, CDmElement)
public:
    ~CDmeAnimationSet() override;
    void RegisterAttributes() override;
    void ArrayValuesAdded(CDmAttribute* attribute, int firstIndex, int lastIndex) override;
    void ArrayValuesRemoving(CDmAttribute* attribute, int firstIndex, int lastIndex) override;
    void Unserialized() override;
    void ReleaseAttributes() override;

    // The control that holds the name's entry, or null.
    CDmElement* FindControlByName(const char* name) const;
    int ControlNameCount() const { return m_ControlNameIndex.Count(); }

    CDmeControlGroup* GetRootControlGroup() const { return m_RootControlGroup.GetElement(); }
    const CDmMemberElementArray<>& Controls() const { return m_Controls; }
    CDmMemberElementArray<>& Controls() { return m_Controls; }

private:
    struct ControlName {
        char* name;  // owned copy (K_StrDup); null sorts after every name
        DmElementHandle_t handle;
    };
    static bool ControlNameLess(const ControlName& a, const ControlName& b);
    using NameIndex = CUtlRBTree<ControlName, int, bool (*)(const ControlName&, const ControlName&)>;

    // Enters the control unless its name already has an entry.
    void IndexControl(DmElementHandle_t handle);
    // Indexes the first control of the name in "controls" outside
    // [skipFirst, skipLast] (the entries about to be removed).
    void IndexNextControlNamed(const char* name, int skipFirst, int skipLast);
    void FreeControlNameIndex();

    CDmMemberElementArray<> m_Controls;
    CDmMemberElementArray<CDmePresetGroup> m_PresetGroups;
    CDmMemberElementArray<CDmePhonemeMapping> m_PhonemeMap;
    CDmMemberElementArray<> m_Operators;
    CDmMemberElement<CDmeControlGroup> m_RootControlGroup;
    NameIndex m_ControlNameIndex{&ControlNameLess};
};
