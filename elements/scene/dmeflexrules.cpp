/*
 * Computes one float per rule from the weights held by the owning CDmeFlexRules, then writes those
 * results into the target's delta state weights. Rules look up their inputs by name among the
 * owner's rules, while the owner matches rules to the target's delta states by name and caches the
 * indices. The rules must have operated before their owner does, since its Operate only reads
 * their stored results. The attribute lists express this order: a rule's result is an output of
 * the rule and an input of the owner.
 */
#include "elements/scene/dmeflexrules.h"

#include <cstring>

#include "datamodel/datamodel.h"
#include "datamodel/dmarray.h"
#include "datamodel/factory.h"

IMPLEMENT_ELEMENT_FACTORY(DmeFlexRuleBase, CDmeFlexRuleBase)
IMPLEMENT_ELEMENT_FACTORY(DmeFlexRulePassThrough, CDmeFlexRulePassThrough)
IMPLEMENT_ELEMENT_FACTORY(DmeFlexRuleExpression, CDmeFlexRuleExpression)
IMPLEMENT_ELEMENT_FACTORY(DmeFlexRuleLocalVar, CDmeFlexRuleLocalVar)
IMPLEMENT_ELEMENT_FACTORY(DmeFlexRules, CDmeFlexRules)

namespace {

bool IsModified(const CDmAttribute* attribute) { return attribute && attribute->IsFlagSet(FATTRIB_MODIFIED); }

const char* NameOf(const CDmElement* element) {
    const char* name = element ? element->GetName() : nullptr;
    return name ? name : "";
}

}  // namespace

// ---------------------------------------------------------------------------
// Rules

void CDmeFlexRuleBase::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Result.Init(this, "result", 0.0f);
}

// A rule keeps no pointer to its owner. It searches for a CDmeFlexRules that refers to it through
// "deltaStates", so a rule that is in no such list has no owner.
CDmeFlexRules* CDmeFlexRuleBase::GetFlexRules() const {
    return FindReferencingElement<CDmeFlexRules>(this, g_pDataModel->GetSymbol("deltaStates"));
}

float CDmeFlexRuleBase::GetInputWeight(const CDmeFlexRules* owner, const char* name) {
    if (!owner) return 0.0f;
    const int k = owner->FindDeltaStateIndex(name);
    // Only x of the weight is used. An unknown name gives 0, and so does a rule past the end of
    // the weights: index 3 with three weights reads as 0.
    return k >= 0 && k < owner->GetDeltaStateWeightCount() ? owner->GetDeltaStateWeight(k).x : 0.0f;
}

void CDmeFlexRuleBase::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) {
    if (CDmeFlexRules* owner = GetFlexRules())
        if (CDmAttribute* weights = owner->DeltaStateWeights().GetAttribute()) attrs.AddToTail(weights);
}

void CDmeFlexRuleBase::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) {
    if (m_Result.GetAttribute()) attrs.AddToTail(m_Result.GetAttribute());
}

void CDmeFlexRulePassThrough::Operate() {
    const CDmeFlexRules* owner = GetFlexRules();
    if (!owner || !m_Result.GetAttribute()) return;
    // The rule's own name is the key, so it passes on the weight in its own slot, unless an
    // earlier rule has the same name.
    m_Result.GetAttribute()->SetValueFloat(GetInputWeight(owner, NameOf(this)));
}

void CDmeFlexRuleExpression::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_Expr.Init(this, "expr", "");
}

void CDmeFlexRuleExpression::ResolveElement() {
    BaseClass::ResolveElement();
    // Setting the expression is limited to a modified "expr", so resolves caused by other changes
    // keep the present program.
    if (!IsModified(m_Expr.GetAttribute())) return;
    m_Calculator.SetExpression(m_Expr.GetString());
    m_Calculator.Compile();
}

void CDmeFlexRuleExpression::Operate() {
    const CDmeFlexRules* owner = GetFlexRules();
    // Compiled before the variables are filled: an uncompiled calculator has
    // no variables yet, and would evaluate its first pass with them all 0.
    m_Calculator.Compile();
    // Variables are set again on each pass because the owner's weights may have changed. With no
    // owner they keep their last values.
    if (owner)
        for (int j = 0; j < m_Calculator.GetVariableCount(); ++j)
            m_Calculator.SetVariableValue(j, GetInputWeight(owner, m_Calculator.GetVariableName(j).c_str()));
    std::vector<float>& stack = m_Calculator.GetStack();
    // The stack belongs to the calculator and is reused between passes, so leftovers must go
    // before evaluating.
    stack.clear();
    // An empty program leaves the previous result in place.
    if (m_Calculator.GetProgram().empty() || !m_Result.GetAttribute()) return;
    m_Result.GetAttribute()->SetValueFloat(
        CInfixCalculator::Evaluate(m_Calculator.GetProgram(), m_Calculator.GetValues(), stack));
}

// ---------------------------------------------------------------------------
// CDmeFlexRules

void CDmeFlexRules::RegisterAttributes() {
    BaseClass::RegisterAttributes();
    m_DeltaStates.Init(this, "deltaStates");
    m_DeltaStateWeights.Init(this, "deltaStateWeights");
    m_Target.Init(this, "target");
}

CDmeFlexRuleBase* CDmeFlexRules::GetRule(int i) const {
    return i >= 0 && i < m_DeltaStates.Count() ? m_DeltaStates[i] : nullptr;
}

int CDmeFlexRules::AddRule(CDmeFlexRuleBase* rule) {
    if (!rule) return -1;
    const int index = m_DeltaStates.AddToTail(rule);
    // Grows the weights along with the rules so that the new rule has a slot of its own to read. A
    // refused append leaves them alone.
    if (index >= 0) m_DeltaStateWeights.Edit().EnsureCount(m_DeltaStates.Count());
    return index;
}

// The match is case-sensitive and the first rule wins. A null name counts as "", which finds the
// first unnamed rule; null entries never match.
int CDmeFlexRules::FindDeltaStateIndex(const char* name) const {
    if (!name) name = "";
    for (int k = 0; k < m_DeltaStates.Count(); ++k) {
        const CDmeFlexRuleBase* rule = m_DeltaStates[k];
        if (rule && std::strcmp(NameOf(rule), name) == 0) return k;
    }
    return -1;
}

Vector2D CDmeFlexRules::GetDeltaStateWeight(int i) const {
    return i >= 0 && i < m_DeltaStateWeights.Count() ? m_DeltaStateWeights[i] : Vector2D(0.0f, 0.0f);
}

int CDmeFlexRules::GetTargetIndex(int i) const {
    return i >= 0 && i < int(m_TargetIndices.size()) ? m_TargetIndices[size_t(i)] : -1;
}

void CDmeFlexRules::ResolveElement() {
    BaseClass::ResolveElement();
    // An empty cache is rebuilt whatever the flags say; otherwise only a change to the rule list
    // or the target makes the indices stale.
    if (!m_TargetIndices.empty() && !IsModified(m_DeltaStates.GetAttribute()) && !IsModified(m_Target.GetAttribute()))
        return;
    RebuildTargetIndices();
}

void CDmeFlexRules::RebuildTargetIndices() {
    // One entry per rule is made even without a usable target, and -1 marks a rule with nothing to
    // drive. For example, rules "a", "b" against target states "b", "c" give -1, 0.
    m_TargetIndices.assign(size_t(m_DeltaStates.Count()), -1);
    const CDmElement* target = m_Target.GetElement();
    const CDmAttribute* targetStates = target ? target->FindTypedAttribute("deltaStates", AT_ELEMENT_ARRAY) : nullptr;
    if (!targetStates) return;
    const CUtlVector<DmElementHandle_t>& states = targetStates->GetValue<CUtlVector<DmElementHandle_t>>();
    for (int i = 0; i < m_DeltaStates.Count(); ++i) {
        const CDmeFlexRuleBase* rule = m_DeltaStates[i];
        if (!rule) continue;
        const char* name = NameOf(rule);
        for (int j = 0; j < states.Count(); ++j) {
            const CDmElement* state = g_pDataModel->GetElement(states[j]);
            if (state && std::strcmp(NameOf(state), name) == 0) {
                m_TargetIndices[size_t(i)] = j;
                break;
            }
        }
    }
}

void CDmeFlexRules::Operate() {
    if (m_TargetIndices.empty()) ResolveElement();
    // The rule list may have changed length since the indices were built, so only the part both
    // cover is walked.
    const int n = std::min(int(m_TargetIndices.size()), m_DeltaStates.Count());
    CDmArrayRef<Vector2D> weights;
    weights.InitFromElement(m_Target.GetElement(), "deltaStateWeights");
    if (!weights.IsValid()) return;
    for (int i = 0; i < n; ++i) {
        const int c = m_TargetIndices[size_t(i)];
        // Skips unmatched rules and states beyond the target's weights; the weight array is never
        // grown here.
        if (c < 0 || c >= weights.Count()) continue;
        const CDmeFlexRuleBase* rule = m_DeltaStates[i];
        if (!rule || !rule->GetResultAttribute()) continue;
        const float r = rule->GetResultAttribute()->GetValueFloat();
        // The single result goes to both halves of the weight, so 0.7 becomes (0.7, 0.7). If two
        // rules share a name they share an index, and the later one overwrites the earlier.
        weights.Set(c, Vector2D(r, r));
    }
}

void CDmeFlexRules::GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) {
    if (m_DeltaStates.GetAttribute()) attrs.AddToTail(m_DeltaStates.GetAttribute());
    if (m_DeltaStateWeights.GetAttribute()) attrs.AddToTail(m_DeltaStateWeights.GetAttribute());
    // Each rule's outputs count as inputs here, which ties this operator to the results it reads
    // in Operate.
    for (int i = 0; i < m_DeltaStates.Count(); ++i)
        if (CDmeFlexRuleBase* rule = m_DeltaStates[i]) rule->GetOutputAttributes(attrs);
}

void CDmeFlexRules::GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) {
    CDmElement* target = m_Target.GetElement();
    // The lookup is typed, so a target whose "deltaStateWeights" is not a vector2 array adds
    // nothing.
    if (CDmAttribute* weights = target ? target->FindTypedAttribute("deltaStateWeights", AT_VECTOR2_ARRAY) : nullptr)
        attrs.AddToTail(weights);
}
