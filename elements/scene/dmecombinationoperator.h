// The combination operator turns the values of a face's input controls
// (sliders) into the stereo weights of the delta states of its targets. A
// control drives one or more raw controls; a delta state is named by the raw
// controls it combines, joined with '_' ("smile", "smile_blink"), and weighs
// the product of their weights, reduced by domination rules that let some raw
// controls suppress combinations of others. A second set of weights follows
// lagged (exponentially smoothed) control values.
//
// Each control's value is (left, right, level). Single-raw and two-raw
// controls ramp their raw controls by the left and right values; eyelid
// controls and controls of three or more raw controls ("multi-controls")
// pick raw controls by the level and scale them by left and right.
//
// Files are untrusted: value arrays shorter than "controls" weigh the missing
// rows (0, 0), and indices past the tables give null or nothing.
#pragma once

#include <string>
#include <string_view>
#include <unordered_map>
#include <vector>

#include "elements/scene/dmeoperator.h"
#include "elements/scene/elementholders.h"
#include "foundation/mathlib.h"

// One input control: the raw controls it drives, in order, with one wrinkle
// scale each.
class CDmeCombinationInputControl : public CDmElement {
    DECLARE_ELEMENT(CDmeCombinationInputControl, CDmElement)
public:
    void RegisterAttributes() override;
    // A file's "wrinkleScales" is fitted to the raw control names: zeros
    // added, surplus dropped from the end.
    void Unserialized() override;

    // False when the control already drives the name (case-insensitive).
    bool AddRawControlName(const char* rawName);
    int GetRawControlCount() const { return m_RawControlNames.Count(); }
    // "" past the end or for an unset name.
    const char* GetRawControlName(int i) const;
    // 0 past the end.
    float GetWrinkleScale(int i) const;
    void SetWrinkleScale(int i, float scale);

    bool IsStereo() const { return m_Stereo.Get(); }
    void SetStereo(bool stereo) { m_Stereo.Set(stereo); }
    bool IsEyelid() const { return m_Eyelid.Get(); }
    void SetEyelid(bool eyelid) { m_Eyelid.Set(eyelid); }

private:
    CDmMemberArray<CUtlSymbolLarge> m_RawControlNames;
    CDmMemberVar<bool> m_Stereo;
    CDmMemberVar<bool> m_Eyelid;
    CDmMemberArray<float> m_WrinkleScales;
};

// A rule: when the dominators weigh in, delta states containing every
// suppressed raw control are reduced. Changes reach the operators holding it.
class CDmeCombinationDominationRule : public CDmElement {
    DECLARE_ELEMENT(CDmeCombinationDominationRule, CDmElement)
public:
    void RegisterAttributes() override;
    void NotifyAttributeChanged(CDmAttribute* attribute) override;

    bool AddDominator(const char* rawName);
    bool AddSuppressed(const char* rawName);
    int GetDominatorCount() const { return m_Dominators.Count(); }
    int GetSuppressedCount() const { return m_Suppressed.Count(); }
    const char* GetDominator(int i) const;
    const char* GetSuppressed(int i) const;

private:
    CDmMemberArray<CUtlSymbolLarge> m_Dominators;
    CDmMemberArray<CUtlSymbolLarge> m_Suppressed;
};

class CDmeCombinationOperator : public CDmeOperator {
    DECLARE_ELEMENT(CDmeCombinationOperator, CDmeOperator)
public:
    // Rows of the control value arrays.
    enum { VALUES_CURRENT = 0, VALUES_LAGGED = 1 };

    void NotifyAttributeChanged(CDmAttribute* attribute) override;
    void ResolveElement() override;
    void Unserialized() override;
    void RegisterAttributes() override;
    void ReleaseAttributes() override;

    void Operate() override;
    void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
    void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;

    // Controls -------------------------------------------------------------
    // The control of the name (case-insensitive), else a new one driving the
    // raw control of its own name.
    int FindOrCreateControl(const char* name);
    int FindControlIndex(const char* name) const;
    void AddRawControl(int controlIndex, const char* rawName);
    int GetControlCount() const { return m_Controls.Count(); }
    CDmeCombinationInputControl* GetControl(int controlIndex) const;
    const char* GetControlName(int controlIndex) const;
    int GetControlRawControlCount(int controlIndex) const;
    const char* GetControlRawControlName(int controlIndex, int i) const;
    bool IsStereoControl(int controlIndex) const;
    bool IsEyelidControl(int controlIndex) const;
    // An eyelid control or one of three or more raw controls.
    bool IsMultiControl(int controlIndex) const;
    // (0, 0, 0) for a row a file left out.
    Vector GetControlValue(int controlIndex, int row = VALUES_CURRENT) const;
    // Nothing for a row a file left out.
    void SetControlValue(int controlIndex, const Vector& value, int row = VALUES_CURRENT);
    // A control made by this operator starts neutral once it has its raw
    // controls: x and y 0.5 for two raw controls, else 0. Others keep theirs.
    void ResetControlValue(int controlIndex);
    // The "eyesUpDownFlex" text of the control; null when it has none.
    const char* GetEyesUpDownFlexName(int controlIndex) const;

    bool UsesLaggedValues() const { return m_UsesLaggedValues.Get(); }
    void SetUsesLaggedValues(bool uses) { m_UsesLaggedValues.Set(uses); }

    // Raw controls ---------------------------------------------------------
    int GetRawControlCount() const { return int(m_RawControls.size()); }
    const char* GetRawControlName(int rawIndex) const;
    float GetRawControlWrinkleScale(int rawIndex) const;
    // -1 when no raw control has the name (case-insensitive; the first wins).
    int FindRawControl(std::string_view name) const;
    // True when a raw control named in the delta-state name belongs to a
    // stereo control.
    bool IsRawControlStereo(const char* name) const;
    // Splits at '_'; every part must name a raw control. The raw indices in
    // part order and their count, or 0 (empty name, or a part no raw control
    // has).
    int ParseDeltaStateName(const char* name, std::vector<int>& rawIndices) const;
    void ComputeRawControlWeight(int rawIndex, int row, float& left, float& right) const;

    // Domination rules ---------------------------------------------------------
    int GetDominationRuleCount() const { return m_Dominators.Count(); }
    CDmeCombinationDominationRule* GetDominationRule(int i) const;
    void AddDominationRule(CDmeCombinationDominationRule* rule);
    // The rows that were usable (every name a raw control, both lists filled).
    int GetDominationRowCount() const { return int(m_DominationRows.size()); }

    // Targets ----------------------------------------------------------------------
    int GetTargetCount() const { return m_Targets.Count(); }
    CDmElement* GetTarget(int targetIndex) const;
    // Appends and binds the element; -1 for null or a refused append.
    int AddTarget(CDmElement* target);
    void BindTarget(int targetIndex);
    void ClearTargetBinding(int targetIndex);
    // Driven delta states of the target (0 when unbound).
    int GetDeltaBindingCount(int targetIndex) const;
    // The delta-state index a binding drives, -1 when out of range.
    int GetDeltaBindingDeltaIndex(int targetIndex, int bindingIndex) const;
    CDmElement* GetTargetDeltaState(int targetIndex, int bindingIndex) const;

    // Wrinkle data of every mesh target's delta states from the raw controls'
    // wrinkle scales.
    void GenerateWrinkleDeltas();

    // Moves the lagged values toward the values by the time since the last
    // update (nothing unless "usesLaggedValues").
    void UpdateLaggedValues();

protected:
    struct RawControl {
        std::string name;
        int controlIndex = 0;
        float wrinkleScale = 0.0f;
        bool eyelidFirst = false;
        float ramp[4] = {0.0f, 0.0f, 0.0f, 0.0f};
    };
    struct DominationRow {
        std::vector<int> dominators;
        std::vector<int> suppressed;
    };
    struct DeltaBinding {
        int deltaIndex = 0;
        std::vector<int> rawIndices;
        std::vector<int> dominationRows;
    };
    struct TargetBinding {
        DmAttributeHandle_t weights = DMATTRIBUTE_HANDLE_INVALID;
        DmAttributeHandle_t weightsLagged = DMATTRIBUTE_HANDLE_INVALID;
        std::vector<DeltaBinding> deltas;
    };

    void RebuildRawControls();
    void RebuildDominationRules();
    void FindDominationRules(DeltaBinding& binding) const;
    bool IsControlNew(int controlIndex) const;
    // Weight attribute k (0 current, 1 lagged) of a binding when it is a
    // vector2 array, else null.
    static CDmAttribute* WeightAttribute(const TargetBinding& binding, int k);

    CDmMemberElementArray<CDmeCombinationInputControl> m_Controls;
    CDmMemberArray<Vector> m_ControlValues;
    CDmMemberArray<Vector> m_ControlValuesLagged;
    CDmMemberVar<bool> m_UsesLaggedValues;
    CDmMemberElementArray<CDmeCombinationDominationRule> m_Dominators;
    CDmMemberElementArray<CDmElement> m_Targets;

    std::vector<RawControl> m_RawControls;
    // Case-folded raw name -> first raw index with it.
    std::unordered_map<std::string, int> m_RawControlIndex;
    mutable std::string m_FoldBuffer;
    std::vector<DominationRow> m_DominationRows;
    std::vector<TargetBinding> m_TargetBindings;
    std::vector<bool> m_NewControls;
    double m_LastLagTime = LAG_NEVER;
    static constexpr double LAG_NEVER = 1.1754943508222875e-38;  // the smallest normal float
};

// A combination operator that is its own target: it holds the delta states
// and their weights itself.
class CDmeMayaCombinationOperator : public CDmeCombinationOperator {
    DECLARE_ELEMENT(CDmeMayaCombinationOperator, CDmeCombinationOperator)
public:
    void RegisterAttributes() override;

    int GetDeltaStateCount() const { return m_DeltaStates.Count(); }
    CDmElement* GetDeltaState(int i) const;
    Vector2D GetDeltaStateWeight(int i, bool lagged = false) const;

private:
    CDmMemberElementArray<CDmElement> m_DeltaStates;
    CDmMemberArray<Vector2D> m_DeltaStateWeights;
    CDmMemberArray<Vector2D> m_DeltaStateWeightsLagged;
};
