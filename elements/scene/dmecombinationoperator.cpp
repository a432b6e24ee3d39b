/*
 * Turns slider-like control values into left and right weights for the delta states of bound
 * targets. Controls own raw controls; RebuildRawControls flattens these into one table with a ramp
 * each, then resolves the domination rules against it. BindTarget splits delta state names at
 * underscores into indices of that table, so the order is raw table, rules, bindings, and a change
 * to an earlier one makes the later ones stale. Operate then multiplies ramp weights per delta,
 * lets dominators reduce the product and writes it to the target's weight arrays, once from the
 * current and once from the lagged values.
 */
#include "elements/scene/dmecombinationoperator.h"

#include <cmath>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "datamodel/factory.h"
#include "elements/scene/mesh.h"
#include "foundation/strtools.h"
#include "platform/base/logging.h"
#include "platform/base/plat.h"

IMPLEMENT_ELEMENT_FACTORY(DmeCombinationInputControl, CDmeCombinationInputControl)
IMPLEMENT_ELEMENT_FACTORY(DmeCombinationDominationRule, CDmeCombinationDominationRule)
IMPLEMENT_ELEMENT_FACTORY(DmeCombinationOperator, CDmeCombinationOperator)
IMPLEMENT_ELEMENT_FACTORY(DmeMayaCombinationOperator, CDmeMayaCombinationOperator)

namespace {

// Turns a null string into "", so callers can build a string_view from the result, which a null
// pointer would not allow.
const char* SymbolText(CUtlSymbolLarge symbol) {
    const char* text = g_pDataModel->GetString(symbol);
    return text ? text : "";
}

// Folds ASCII letters only. The keys of m_RawControlIndex are made here and looked up with the
// folding loop in FindRawControl, so both must fold alike or lookups miss.
std::string FoldCase(std::string_view text) {
    std::string folded(text);
    for (char& c : folded)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    return folded;
}

bool EqualNoCase(std::string_view a, std::string_view b) {
    if (a.size() != b.size()) return false;
    for (size_t i = 0; i < a.size(); ++i) {
        char x = a[i], y = b[i];
        if (x >= 'A' && x <= 'Z') x = char(x - 'A' + 'a');
        if (y >= 'A' && y <= 'Z') y = char(y - 'A' + 'a');
        if (x != y) return false;
    }
    return true;
}

bool HasNameNoCase(const CDmMemberArray<CUtlSymbolLarge>& names, const char* name) {
    for (int i = 0; i < names.Count(); ++i)
        if (EqualNoCase(SymbolText(names[i]), name)) return true;
    return false;
}

// Trapezoid through r0 <= r1 <= r2 <= r3: rises over [r0, r1], holds 1 up
// to r2, falls over [r2, r3]; a zero-width side is a step.
float Ramp(const float r[4], float t) {
    // Both outer ends are exclusive. With r = {0, 0.5, 0.5, 1}, t = 0 and t = 1 give 0, t = 0.25
    // gives 0.25 / 0.5 = 0.5, and t = 0.5 gives the peak of 1.
    if (t <= r[0] || t >= r[3]) return 0.0f;
    if (t < r[1]) {
        if (r[0] == r[1]) return t - r[1] >= 0.0f ? 1.0f : 0.0f;
        return (t - r[0]) / (r[1] - r[0]);
    }
    if (t <= r[2]) return 1.0f;
    if (r[2] == r[3]) return t - r[3] >= 0.0f ? 0.0f : 1.0f;
    return 1.0f - (t - r[2]) / (r[3] - r[2]);
}

void SetRamp(float r[4], float r0, float r1, float r2, float r3) {
    r[0] = r0;
    r[1] = r1;
    r[2] = r2;
    r[3] = r3;
}

}  // namespace

// ---------------------------------------------------------------------------
// CDmeCombinationInputControl

void CDmeCombinationInputControl::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_RawControlNames.Init(this, "rawControlNames");
    m_Stereo.Init(this, "stereo", false);
    m_Eyelid.Init(this, "eyelid", false);
    m_WrinkleScales.Init(this, "wrinkleScales");
}

// Wrinkle scales run parallel to the raw control names. A loaded file may hold a different number
// of each, so extra scales are cut and missing ones filled with 0 until the counts agree.
void CDmeCombinationInputControl::Unserialized() {
    CDmArrayAttributeOp<float> scales(m_WrinkleScales.GetAttribute());
    const int names = m_RawControlNames.Count();
    if (scales.Count() > names) scales.RemoveMultiple(names, scales.Count() - names);
    while (scales.Count() < names)
        if (scales.AddToTail(0.0f) < 0) break;
}

// Refuses a name that this control already has in any letter case. A new name gets a wrinkle scale
// of 0 appended with it, which keeps index i meaning the same raw control in both arrays.
bool CDmeCombinationInputControl::AddRawControlName(const char* rawName) {
    if (!rawName) rawName = "";
    if (HasNameNoCase(m_RawControlNames, rawName)) return false;
    if (m_RawControlNames.Edit().AddToTail(g_pDataModel->GetSymbol(rawName)) < 0) return false;
    m_WrinkleScales.Edit().AddToTail(0.0f);
    return true;
}

const char* CDmeCombinationInputControl::GetRawControlName(int i) const {
    return i >= 0 && i < m_RawControlNames.Count() ? SymbolText(m_RawControlNames[i]) : "";
}

float CDmeCombinationInputControl::GetWrinkleScale(int i) const {
    return i >= 0 && i < m_WrinkleScales.Count() ? m_WrinkleScales[i] : 0.0f;
}

void CDmeCombinationInputControl::SetWrinkleScale(int i, float scale) {
    if (i >= 0 && i < m_WrinkleScales.Count()) m_WrinkleScales.Edit().Set(i, scale);
}

// ---------------------------------------------------------------------------
// CDmeCombinationDominationRule

void CDmeCombinationDominationRule::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Dominators.Init(this, "dominators", FATTRIB_HAS_CALLBACK);
    m_Suppressed.Init(this, "suppressed", FATTRIB_HAS_CALLBACK);
}

// An operator builds its domination rows from the names in this rule, but an edit here changes no
// attribute of the operator. Passing the change on to the elements that refer to this rule lets
// the operator's own NotifyAttributeChanged mark its tables for rebuilding.
void CDmeCombinationDominationRule::NotifyAttributeChanged(CDmAttribute* attribute) {
    BaseClass::NotifyAttributeChanged(attribute);
    if (attribute == m_Dominators.GetAttribute() || attribute == m_Suppressed.GetAttribute())
        NotifyElementReferrers(GetHandle(), attribute);
}

bool CDmeCombinationDominationRule::AddDominator(const char* rawName) {
    return m_Dominators.Edit().AddToTail(g_pDataModel->GetSymbol(rawName ? rawName : "")) >= 0;
}

bool CDmeCombinationDominationRule::AddSuppressed(const char* rawName) {
    return m_Suppressed.Edit().AddToTail(g_pDataModel->GetSymbol(rawName ? rawName : "")) >= 0;
}

const char* CDmeCombinationDominationRule::GetDominator(int i) const {
    return i >= 0 && i < m_Dominators.Count() ? SymbolText(m_Dominators[i]) : "";
}

const char* CDmeCombinationDominationRule::GetSuppressed(int i) const {
    return i >= 0 && i < m_Suppressed.Count() ? SymbolText(m_Suppressed[i]) : "";
}

// ---------------------------------------------------------------------------
// CDmeCombinationOperator: attributes and life cycle

void CDmeCombinationOperator::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Controls.Init(this, "controls");
    m_ControlValues.Init(this, "controlValues");
    m_ControlValuesLagged.Init(this, "controlValuesLagged");
    m_UsesLaggedValues.Init(this, "usesLaggedValues", false);
    m_Dominators.Init(this, "dominators", FATTRIB_HAS_CALLBACK);
    m_Targets.Init(this, "targets");
    // With this marker the first lag update measures a time step of 0 and so leaves the lagged
    // values as they are.
    m_LastLagTime = LAG_NEVER;
}

// The raw table, its index, the bindings and the domination rows are all derived from attributes,
// so they are emptied before the base class releases those attributes.
void CDmeCombinationOperator::ReleaseAttributes() {
    m_RawControls.clear();
    m_RawControlIndex.clear();
    m_TargetBindings.clear();
    m_DominationRows.clear();
    BaseClass::ReleaseAttributes();
}

void CDmeCombinationOperator::NotifyAttributeChanged(CDmAttribute* attribute) {
    BaseClass::NotifyAttributeChanged(attribute);
    // Any change, also one a domination rule forwards, rebuilds the tables at
    // the next resolve.
    if (CDmAttribute* dominators = m_Dominators.GetAttribute())
        if (!dominators->MarkDirty()) dominators->AddFlag(FATTRIB_MODIFIED);
}

void CDmeCombinationOperator::Unserialized() {
    BaseClass::Unserialized();
    // Controls that came from a file count as not new, so ResetControlValue leaves their loaded
    // values alone when raw controls are added later.
    m_NewControls.assign(m_NewControls.size(), false);
}

void CDmeCombinationOperator::ResolveElement() {
    BaseClass::ResolveElement();
    const bool controlsChanged = m_Controls.GetAttribute() && m_Controls.GetAttribute()->IsFlagSet(FATTRIB_MODIFIED);
    const bool rulesChanged = m_Dominators.GetAttribute() && m_Dominators.GetAttribute()->IsFlagSet(FATTRIB_MODIFIED);
    if (!controlsChanged && !rulesChanged) return;
    RebuildRawControls();
    // RebuildRawControls rebinds only targets that already have a binding slot. After a load there
    // may be none yet, so every target is bound here.
    for (int t = 0; t < m_Targets.Count(); ++t) BindTarget(t);
}

// ---------------------------------------------------------------------------
// Controls

int CDmeCombinationOperator::FindControlIndex(const char* name) const {
    if (!name) name = "";
    for (int i = 0; i < m_Controls.Count(); ++i) {
        const CDmeCombinationInputControl* control = m_Controls[i];
        if (control && EqualNoCase(control->GetName(), name)) return i;
    }
    return -1;
}

// Looks the name up without regard to case and creates the control when it is not found. A new
// control starts with one raw control of the same name, unless another control already owns that
// raw name; then AddRawControl warns and the new control stays without raw controls. Returns -1
// when the element cannot be created or appended.
int CDmeCombinationOperator::FindOrCreateControl(const char* name) {
    const int found = FindControlIndex(name);
    if (found >= 0) return found;

    auto* control = GetElement<CDmeCombinationInputControl>(
        g_pDataModel->CreateElement(CDmeCombinationInputControl::GetStaticTypeSymbol(), name, GetFileId()));
    if (!control) return -1;
    control->SetStereo(false);
    const int index = m_Controls.AddToTail(control);
    if (index < 0) {
        // The element was created but no array holds it, so it is destroyed here instead of being
        // left behind in the data model.
        g_pDataModel->DestroyElement(control->GetHandle());
        return -1;
    }
    // The x and y parts are the left and right amounts, z is the position among the raw controls
    // of an eyelid or multi control. With x and y at 0 such a control weighs nothing, whatever z
    // is.
    const Vector neutral(0.0f, 0.0f, 0.5f);
    m_ControlValues.Edit().AddToTail(neutral);
    m_ControlValuesLagged.Edit().AddToTail(neutral);
    if (int(m_NewControls.size()) <= index) m_NewControls.resize(size_t(index) + 1, false);
    // This must be set before AddRawControl, because ResetControlValue ignores controls that are
    // not new.
    m_NewControls[size_t(index)] = true;
    AddRawControl(index, name);
    return index;
}

// Raw control names are unique across the whole operator, not just within a control, since delta
// state names refer to them without naming the control. Adding one changes the number of raw
// controls and with it the ramps of its siblings, so the neutral value is reset and all tables are
// rebuilt.
void CDmeCombinationOperator::AddRawControl(int controlIndex, const char* rawName) {
    if (!rawName) rawName = "";
    if (FindRawControl(rawName) >= 0) {
        Warning("Attempted to add the same remapped control \"%s\" twice!\n", rawName);
        return;
    }
    CDmeCombinationInputControl* control = GetControl(controlIndex);
    if (!control || !control->AddRawControlName(rawName)) return;
    ResetControlValue(controlIndex);
    RebuildRawControls();
}

CDmeCombinationInputControl* CDmeCombinationOperator::GetControl(int controlIndex) const {
    return controlIndex >= 0 && controlIndex < m_Controls.Count() ? m_Controls[controlIndex] : nullptr;
}

// Gives null for a bad index, whereas GetControlRawControlName gives "", so callers of this one
// have to test the result.
const char* CDmeCombinationOperator::GetControlName(int controlIndex) const {
    const CDmeCombinationInputControl* control = GetControl(controlIndex);
    return control ? control->GetName() : nullptr;
}

int CDmeCombinationOperator::GetControlRawControlCount(int controlIndex) const {
    const CDmeCombinationInputControl* control = GetControl(controlIndex);
    return control ? control->GetRawControlCount() : 0;
}

const char* CDmeCombinationOperator::GetControlRawControlName(int controlIndex, int i) const {
    const CDmeCombinationInputControl* control = GetControl(controlIndex);
    return control ? control->GetRawControlName(i) : "";
}

bool CDmeCombinationOperator::IsStereoControl(int controlIndex) const {
    const CDmeCombinationInputControl* control = GetControl(controlIndex);
    return control && control->IsStereo();
}

bool CDmeCombinationOperator::IsEyelidControl(int controlIndex) const {
    const CDmeCombinationInputControl* control = GetControl(controlIndex);
    return control && control->IsEyelid();
}

// Decides how a control value is read. A multi control picks its raw controls by z and scales them
// by x and y; a control with one or two raw controls feeds x and y straight into the ramps.
bool CDmeCombinationOperator::IsMultiControl(int controlIndex) const {
    const CDmeCombinationInputControl* control = GetControl(controlIndex);
    return control && (control->IsEyelid() || control->GetRawControlCount() >= 3);
}

// Any row other than VALUES_LAGGED reads the current values. An index outside the array gives a
// zero vector, which also covers a control whose value a file left out.
Vector CDmeCombinationOperator::GetControlValue(int controlIndex, int row) const {
    const CDmMemberArray<Vector>& values = row == VALUES_LAGGED ? m_ControlValuesLagged : m_ControlValues;
    if (controlIndex < 0 || controlIndex >= values.Count()) return Vector(0.0f, 0.0f, 0.0f);
    return values[controlIndex];
}

// Writes just the chosen row. After a change of the current row, the lagged row catches up through
// UpdateLaggedValues while lagging is switched on.
void CDmeCombinationOperator::SetControlValue(int controlIndex, const Vector& value, int row) {
    CDmMemberArray<Vector>& values = row == VALUES_LAGGED ? m_ControlValuesLagged : m_ControlValues;
    if (controlIndex >= 0 && controlIndex < values.Count()) values.Edit().Set(controlIndex, value);
}

bool CDmeCombinationOperator::IsControlNew(int controlIndex) const {
    return controlIndex >= 0 && controlIndex < int(m_NewControls.size()) && m_NewControls[size_t(controlIndex)];
}

void CDmeCombinationOperator::ResetControlValue(int controlIndex) {
    if (!IsControlNew(controlIndex)) return;
    // Two raw controls share one axis: the first fades out from 0 to 0.5 and the second fades in
    // from 0.5 to 1, so 0.5 is where both weigh 0. With one raw control, or three and more, 0 is
    // the value without effect. As raw controls are added one by one, x and y of a new control
    // therefore go 0, 0.5, 0.
    const float d = GetControlRawControlCount(controlIndex) == 2 ? 0.5f : 0.0f;
    for (CDmMemberArray<Vector>* values : {&m_ControlValues, &m_ControlValuesLagged}) {
        if (controlIndex >= values->Count()) continue;
        // Only x and y are replaced; z keeps its position.
        Vector v = (*values)[controlIndex];
        v.x = d;
        v.y = d;
        values->Edit().Set(controlIndex, v);
    }
}

const char* CDmeCombinationOperator::GetEyesUpDownFlexName(int controlIndex) const {
    const CDmeCombinationInputControl* control = GetControl(controlIndex);
    if (!control) return nullptr;
    const CDmAttribute* attribute = control->FindTypedAttribute("eyesUpDownFlex", AT_STRING);
    return attribute ? attribute->GetValueString() : nullptr;
}

// ---------------------------------------------------------------------------
// Raw controls and domination

const char* CDmeCombinationOperator::GetRawControlName(int rawIndex) const {
    // The pointer leads into the raw table and is valid only until the next RebuildRawControls or
    // ReleaseAttributes.
    return rawIndex >= 0 && rawIndex < GetRawControlCount() ? m_RawControls[size_t(rawIndex)].name.c_str() : nullptr;
}

float CDmeCombinationOperator::GetRawControlWrinkleScale(int rawIndex) const {
    return rawIndex >= 0 && rawIndex < GetRawControlCount() ? m_RawControls[size_t(rawIndex)].wrinkleScale : 0.0f;
}

// Although const, this writes the shared m_FoldBuffer, so calls on one operator must not run at
// the same time on several threads.
int CDmeCombinationOperator::FindRawControl(std::string_view name) const {
    // One buffer for every lookup: binding calls this once per name part.
    m_FoldBuffer.assign(name.data(), name.size());
    for (char& c : m_FoldBuffer)
        if (c >= 'A' && c <= 'Z') c = char(c - 'A' + 'a');
    const auto it = m_RawControlIndex.find(m_FoldBuffer);
    return it == m_RawControlIndex.end() ? -1 : it->second;
}

void CDmeCombinationOperator::RebuildRawControls() {
    m_RawControls.clear();
    m_RawControlIndex.clear();
    for (int c = 0; c < m_Controls.Count(); ++c) {
        const CDmeCombinationInputControl* control = m_Controls[c];
        // An empty slot is skipped without renumbering: controlIndex stays the index into
        // m_Controls and into the value arrays.
        if (!control) continue;
        const int n = control->GetRawControlCount();
        const bool eyelid = control->IsEyelid();
        for (int i = 0; i < n; ++i) {
            RawControl raw;
            raw.name = control->GetRawControlName(i);
            raw.controlIndex = c;
            raw.wrinkleScale = control->GetWrinkleScale(i);
            if (eyelid || n == 1) {
                raw.eyelidFirst = eyelid && i == 0;
                // Follows the input from 0 to 1 and holds 1 up to 10, so a slider pushed somewhat
                // past 1 keeps its full weight.
                SetRamp(raw.ramp, 0.0f, 1.0f, 10.0f, 11.0f);
            } else if (n == 2) {
                // For an input of 0.25 the first raw control weighs 1 - 0.25 / 0.5 = 0.5 and the
                // second 0. For 0.75 it is the other way round, so the two are never active
                // together on one side.
                if (i == 0) SetRamp(raw.ramp, -11.0f, -10.0f, 0.0f, 0.5f);
                else SetRamp(raw.ramp, 0.5f, 1.0f, 10.0f, 11.0f);
            } else {
                // Spreads the peaks evenly over z from 0 to 1, and neighbours overlap so that
                // their ramps add up to 1 in between. Three raw controls give h = 0.5 and peaks at
                // 0, 0.5 and 1; z = 0.25 then yields 0.5, 0.5 and 0.
                const float h = 1.0f / float(n - 1);
                if (i == 0) SetRamp(raw.ramp, -11.0f, -10.0f, 0.0f, h);
                else if (i == n - 1) SetRamp(raw.ramp, 1.0f - h, 1.0f, 10.0f, 11.0f);
                else SetRamp(raw.ramp, float(i) * h - h, float(i) * h, float(i) * h, float(i) * h + h);
            }
            // emplace keeps an existing entry, so when loaded controls repeat a name, lookups find
            // the first one. The size is read before push_back and is thus the index this entry is
            // about to get.
            m_RawControlIndex.emplace(FoldCase(raw.name), int(m_RawControls.size()));
            m_RawControls.push_back(std::move(raw));
        }
    }
    // The rules look their names up in the index just filled, and the bindings below look for
    // matching rules, so neither step can move up.
    RebuildDominationRules();
    // Existing delta bindings hold raw and domination-row indices of the old
    // tables; rebinding keeps every binding within the new ones.
    for (int t = 0; t < int(m_TargetBindings.size()) && t < m_Targets.Count(); ++t) BindTarget(t);
}

void CDmeCombinationOperator::RebuildDominationRules() {
    m_DominationRows.clear();
    for (int r = 0; r < m_Dominators.Count(); ++r) {
        const CDmeCombinationDominationRule* rule = m_Dominators[r];
        // A rule with an empty side is left out. An empty dominator list would have a product of 1
        // and suppress its deltas completely, and an empty suppressed list would match every
        // delta.
        if (!rule || rule->GetDominatorCount() == 0 || rule->GetSuppressedCount() == 0) continue;
        DominationRow row;
        bool usable = true;
        for (int i = 0; usable && i < rule->GetDominatorCount(); ++i) {
            const int raw = FindRawControl(rule->GetDominator(i));
            // One unknown name drops the whole rule, so a -1 pushed here never reaches
            // m_DominationRows. Because rules can be dropped, a row index is not an index into
            // m_Dominators.
            usable = raw >= 0;
            row.dominators.push_back(raw);
        }
        for (int i = 0; usable && i < rule->GetSuppressedCount(); ++i) {
            const int raw = FindRawControl(rule->GetSuppressed(i));
            usable = raw >= 0;
            row.suppressed.push_back(raw);
        }
        if (usable) m_DominationRows.push_back(std::move(row));
    }
}

// A row applies to a delta when all its suppressed raw controls occur in the delta's name. A row
// suppressing a and b applies to "a_b" and "a_b_c", but not to "a" alone.
void CDmeCombinationOperator::FindDominationRules(DeltaBinding& binding) const {
    binding.dominationRows.clear();
    for (int r = 0; r < int(m_DominationRows.size()); ++r) {
        bool all = true;
        for (int suppressed : m_DominationRows[size_t(r)].suppressed) {
            bool found = false;
            for (int raw : binding.rawIndices) found |= raw == suppressed;
            if (!found) {
                all = false;
                break;
            }
        }
        if (all) binding.dominationRows.push_back(r);
    }
}

// Splits at each underscore and looks up every part, so "a_b" gives the raw indices of a and b.
// One unknown part rejects the whole name with an empty list and 0. A raw control whose own name
// contains an underscore cannot be reached this way.
int CDmeCombinationOperator::ParseDeltaStateName(const char* name, std::vector<int>& rawIndices) const {
    rawIndices.clear();
    if (!name || !*name) return 0;
    // The whole name is parsed, however long: a cut name would bind a delta
    // state to the wrong combination.
    const std::string_view text(name);
    size_t start = 0;
    while (true) {
        const size_t end = text.find('_', start);
        const std::string_view part = text.substr(start, end == std::string_view::npos ? std::string_view::npos : end - start);
        const int raw = FindRawControl(part);
        if (raw < 0) {
            rawIndices.clear();
            return 0;
        }
        rawIndices.push_back(raw);
        if (end == std::string_view::npos) break;
        start = end + 1;
    }
    return int(rawIndices.size());
}

// Takes a delta state name, which may be a combination, and is true as soon as one of its parts
// belongs to a stereo control.
bool CDmeCombinationOperator::IsRawControlStereo(const char* name) const {
    std::vector<int> raws;
    if (ParseDeltaStateName(name, raws) == 0) return false;
    for (int raw : raws)
        if (IsStereoControl(m_RawControls[size_t(raw)].controlIndex)) return true;
    return false;
}

void CDmeCombinationOperator::ComputeRawControlWeight(int rawIndex, int row, float& left, float& right) const {
    left = right = 0.0f;
    if (rawIndex < 0 || rawIndex >= GetRawControlCount()) return;
    const RawControl& raw = m_RawControls[size_t(rawIndex)];
    const CDmMemberArray<Vector>& values = row == VALUES_LAGGED ? m_ControlValuesLagged : m_ControlValues;
    // A row a file left out weighs (0, 0).
    if (raw.controlIndex >= values.Count()) return;
    const Vector& v = values[raw.controlIndex];
    const CDmeCombinationInputControl* control = GetControl(raw.controlIndex);
    // This test has to come before IsMultiControl, which is also true for eyelids. The first raw
    // control gets the share 1 - d and the others get d: a value of (0.8, 0.4, 0.25) gives the
    // first (0.6, 0.3) and a second one (0.2, 0.1), so together they keep the full amount.
    if (control && control->IsEyelid()) {
        const float d = Ramp(raw.ramp, v.z);
        const float scale = raw.eyelidFirst ? 1.0f - d : d;
        left = v.x * scale;
        right = v.y * scale;
    } else if (IsMultiControl(raw.controlIndex)) {
        const float d = Ramp(raw.ramp, v.z);
        left = v.x * d;
        right = v.y * d;
    } else {
        left = Ramp(raw.ramp, v.x);
        right = Ramp(raw.ramp, v.y);
    }
}

CDmeCombinationDominationRule* CDmeCombinationOperator::GetDominationRule(int i) const {
    return i >= 0 && i < m_Dominators.Count() ? m_Dominators[i] : nullptr;
}

// Only appends the rule, and a null one is ignored. The domination rows are not touched here; the
// rule takes effect once they are rebuilt.
void CDmeCombinationOperator::AddDominationRule(CDmeCombinationDominationRule* rule) {
    if (rule) m_Dominators.AddToTail(rule);
}

// ---------------------------------------------------------------------------
// Targets

CDmElement* CDmeCombinationOperator::GetTarget(int targetIndex) const {
    return targetIndex >= 0 && targetIndex < m_Targets.Count() ? m_Targets[targetIndex] : nullptr;
}

int CDmeCombinationOperator::AddTarget(CDmElement* target) {
    if (!target) return -1;
    const int index = m_Targets.AddToTail(target);
    if (index >= 0) BindTarget(index);
    return index;
}

// Empties the slot but keeps it, so the bindings of later targets retain their index. The target
// itself stays in m_Targets, and the next RebuildRawControls binds it again.
void CDmeCombinationOperator::ClearTargetBinding(int targetIndex) {
    if (targetIndex < 0 || targetIndex >= int(m_TargetBindings.size())) return;
    m_TargetBindings[size_t(targetIndex)] = TargetBinding();
}

void CDmeCombinationOperator::BindTarget(int targetIndex) {
    if (targetIndex < 0) return;
    if (int(m_TargetBindings.size()) <= targetIndex) m_TargetBindings.resize(size_t(targetIndex) + 1);
    TargetBinding& binding = m_TargetBindings[size_t(targetIndex)];
    // The old binding goes first, so each early return below leaves the target unbound rather than
    // bound to outdated indices.
    binding = TargetBinding();

    CDmElement* target = GetTarget(targetIndex);
    if (!target) return;
    CDmAttribute* deltaStates = target->FindTypedAttribute("deltaStates", AT_ELEMENT_ARRAY);
    CDmAttribute* weights = target->FindTypedAttribute("deltaStateWeights", AT_VECTOR2_ARRAY);
    if (!deltaStates || !weights) return;
    const CUtlVector<DmElementHandle_t>& states = deltaStates->GetValue<CUtlVector<DmElementHandle_t>>();
    const int stateCount = states.Count();
    // Operate writes at the index of the delta state, so a weight array shorter than the state
    // list rules out binding.
    if (weights->GetValue<CUtlVector<Vector2D>>().Count() < stateCount) return;
    // The lagged array is optional. When it is missing, the target still gets its current weights;
    // when it is there but too short, the target is not bound at all.
    CDmAttribute* lagged = target->FindAttribute("deltaStateWeightsLagged");
    if (lagged && lagged->GetType() == AT_VECTOR2_ARRAY &&
        lagged->GetValue<CUtlVector<Vector2D>>().Count() < stateCount)
        return;

    // Handles are kept instead of pointers, and WeightAttribute looks them up again on each use,
    // so an attribute that no longer resolves is skipped.
    binding.weights = weights->GetHandle();
    binding.weightsLagged = lagged ? lagged->GetHandle() : DMATTRIBUTE_HANDLE_INVALID;
    binding.deltas.reserve(size_t(stateCount));
    DeltaBinding delta;
    for (int i = 0; i < stateCount; ++i) {
        const CDmElement* state = g_pDataModel->GetElement(states[i]);
        if (!state || ParseDeltaStateName(state->GetName(), delta.rawIndices) == 0) continue;
        // States that are missing or whose names do not parse get no binding, so a binding's
        // position can differ from its state's index. The weights of such states are not written
        // by Operate.
        delta.deltaIndex = i;
        FindDominationRules(delta);
        binding.deltas.push_back(std::move(delta));
        delta = DeltaBinding();
    }
}

int CDmeCombinationOperator::GetDeltaBindingCount(int targetIndex) const {
    if (targetIndex < 0 || targetIndex >= int(m_TargetBindings.size())) return 0;
    return int(m_TargetBindings[size_t(targetIndex)].deltas.size());
}

int CDmeCombinationOperator::GetDeltaBindingDeltaIndex(int targetIndex, int bindingIndex) const {
    if (bindingIndex < 0 || bindingIndex >= GetDeltaBindingCount(targetIndex)) return -1;
    return m_TargetBindings[size_t(targetIndex)].deltas[size_t(bindingIndex)].deltaIndex;
}

// The state array is read afresh and the index checked again, since the array may have shrunk
// after the target was bound.
CDmElement* CDmeCombinationOperator::GetTargetDeltaState(int targetIndex, int bindingIndex) const {
    const int deltaIndex = GetDeltaBindingDeltaIndex(targetIndex, bindingIndex);
    const CDmElement* target = GetTarget(targetIndex);
    if (deltaIndex < 0 || !target) return nullptr;
    const CDmAttribute* deltaStates = target->FindTypedAttribute("deltaStates", AT_ELEMENT_ARRAY);
    if (!deltaStates) return nullptr;
    const CUtlVector<DmElementHandle_t>& states = deltaStates->GetValue<CUtlVector<DmElementHandle_t>>();
    return deltaIndex < states.Count() ? g_pDataModel->GetElement(states[deltaIndex]) : nullptr;
}

void CDmeCombinationOperator::GenerateWrinkleDeltas() {
    for (int t = 0; t < m_Targets.Count(); ++t) {
        CDmeMesh* mesh = GetElement<CDmeMesh>(m_Targets.GetHandle(t));
        if (!mesh) continue;
        CDmeVertexData* bind = mesh->FindBaseState("bind");
        if (!bind) continue;
        for (const RawControl& raw : m_RawControls) {
            // One lookup per raw control name, each with that raw control's own wrinkle scale.
            // Combined names such as "a_b" are not in the raw table and so are not asked for.
            const int deltaIndex = mesh->FindDeltaStateIndex(raw.name.c_str(), true);
            if (CDmeVertexDeltaData* delta = mesh->GetDeltaState(deltaIndex))
                delta->ComputeWrinkleData(raw.wrinkleScale, bind);
        }
    }
}

// ---------------------------------------------------------------------------
// Evaluation

CDmAttribute* CDmeCombinationOperator::WeightAttribute(const TargetBinding& binding, int k) {
    CDmAttribute* attribute = g_pDataModel->GetAttribute(k == 0 ? binding.weights : binding.weightsLagged);
    return attribute && attribute->GetType() == AT_VECTOR2_ARRAY ? attribute : nullptr;
}

void CDmeCombinationOperator::UpdateLaggedValues() {
    if (!m_UsesLaggedValues.Get()) return;
    const double now = Plat_FloatTime();
    if (m_LastLagTime == LAG_NEVER) m_LastLagTime = now;
    const double dt = now - m_LastLagTime;
    m_LastLagTime = now;
    // The share of the old distance that remains after dt seconds. For dt = 0.1 it is about 0.509,
    // so a lagged 0 moves to about 0.491 when the value is 1. Because the decay is exponential,
    // two short steps end where one long step does, whatever the frame rate.
    const float f = float(std::exp(-6.761925 * dt));
    CDmArrayAttributeOp<Vector> lagged(m_ControlValuesLagged.GetAttribute());
    // The three arrays can differ in length after a load, so only controls present in all of them
    // are updated.
    const int count = std::min(m_Controls.Count(), std::min(m_ControlValues.Count(), lagged.Count()));
    for (int c = 0; c < count; ++c) {
        const Vector& value = m_ControlValues[c];
        const Vector& old = lagged[c];
        lagged.Set(c, Vector(value.x + (old.x - value.x) * f, value.y + (old.y - value.y) * f,
                             value.z + (old.z - value.z) * f));
    }
}

void CDmeCombinationOperator::Operate() {
    UpdateLaggedValues();
    const bool usesLagged = m_UsesLaggedValues.Get();
    for (const TargetBinding& binding : m_TargetBindings) {
        for (int k = 0; k < 2; ++k) {
            CDmAttribute* attribute = WeightAttribute(binding, k);
            if (!attribute) continue;
            // While lagging is off, the lagged weight array is filled from the current values too,
            // so both arrays then hold the same weights.
            const int row = k == 1 && usesLagged ? VALUES_LAGGED : VALUES_CURRENT;
            CDmArrayAttributeOp<Vector2D> weights(attribute);
            for (const DeltaBinding& delta : binding.deltas) {
                float left = 1.0f, right = 1.0f;
                // The weight of a combination is the product of its parts, separately for left and
                // right: 0.5 and 0.8 give 0.4, and a single part at 0 switches it off.
                for (int raw : delta.rawIndices) {
                    float l, r;
                    ComputeRawControlWeight(raw, row, l, r);
                    left *= l;
                    right *= r;
                }
                for (int rowIndex : delta.dominationRows) {
                    if (rowIndex < 0 || rowIndex >= int(m_DominationRows.size())) continue;
                    float dominatorLeft = 1.0f, dominatorRight = 1.0f;
                    // Several dominators in one rule also multiply, so the rule bites only as far
                    // as all of them are active. With a product of 0.25, a delta weight of 0.4
                    // becomes 0.4 x 0.75 = 0.3. Dominators enter with their plain ramp weights,
                    // not reduced by other rules, so the order of the rules does not matter.
                    for (int raw : m_DominationRows[size_t(rowIndex)].dominators) {
                        float l, r;
                        ComputeRawControlWeight(raw, row, l, r);
                        dominatorLeft *= l;
                        dominatorRight *= r;
                    }
                    left *= 1.0f - dominatorLeft;
                    right *= 1.0f - dominatorRight;
                }
                weights.Set(delta.deltaIndex, Vector2D(left, right));
            }
        }
    }
}

void CDmeCombinationOperator::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) {
    if (m_ControlValues.GetAttribute()) attrs.AddToTail(m_ControlValues.GetAttribute());
    if (m_ControlValuesLagged.GetAttribute()) attrs.AddToTail(m_ControlValuesLagged.GetAttribute());
}

// Uses the same lookup as Operate, so an attribute that Operate would skip is not reported as an
// output.
void CDmeCombinationOperator::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) {
    for (const TargetBinding& binding : m_TargetBindings)
        for (int k = 0; k < 2; ++k)
            if (CDmAttribute* attribute = WeightAttribute(binding, k)) attrs.AddToTail(attribute);
}

// ---------------------------------------------------------------------------
// CDmeMayaCombinationOperator

void CDmeMayaCombinationOperator::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_DeltaStates.Init(this, "deltaStates");
    m_DeltaStateWeights.Init(this, "deltaStateWeights");
    m_DeltaStateWeightsLagged.Init(this, "deltaStateWeightsLagged");
    // A file brings its own "targets"; appending again would bind twice.
    if (g_pDataModel->IsUnserializing()) return;
    // The delta states are still to be filled at this point, so states added later need another
    // BindTarget before they receive weights.
    const int index = m_Targets.AddToTail(this);
    if (index >= 0) BindTarget(index);
}

CDmElement* CDmeMayaCombinationOperator::GetDeltaState(int i) const {
    return i >= 0 && i < m_DeltaStates.Count() ? m_DeltaStates[i] : nullptr;
}

Vector2D CDmeMayaCombinationOperator::GetDeltaStateWeight(int i, bool lagged) const {
    const CDmMemberArray<Vector2D>& weights = lagged ? m_DeltaStateWeightsLagged : m_DeltaStateWeights;
    return i >= 0 && i < weights.Count() ? weights[i] : Vector2D(0.0f, 0.0f);
}
