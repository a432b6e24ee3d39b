// Flex rules stand between a producer of delta-state weights (normally a
// combination operator) and the element whose delta states are finally
// weighted (the "target"). A flex-rules element holds one rule per delta
// state; its own "deltaStateWeights" are the rules' inputs, entry i belonging
// to rule i. Each rule computes one float "result"; the flex-rules element
// writes every result, as (result, result), into the target's weight of the
// delta state named like the rule.
//
// Kinds of rule: a pass-through rule passes on its own input weight; an
// expression rule evaluates an infix expression (foundation/
// infixcalculator.h) whose variables name other rules of the same owner; a
// local-variable rule keeps the "result" it holds. Rules read only the left
// component of an input weight. Names compare byte for byte (case-sensitive).
#pragma once

#include <cstdint>
#include <vector>

#include "elements/scene/dmeoperator.h"
#include "elements/scene/elementholders.h"
#include "foundation/infixcalculator.h"

class CDmeFlexRules;

class CDmeFlexRuleBase : public CDmeOperator {
    DECLARE_ELEMENT(CDmeFlexRuleBase, CDmeOperator)
public:
    void RegisterAttributes() override;

    void Operate() override {}
    // The owner's "deltaStateWeights"; nothing without an owner.
    void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
    // "result".
    void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;

    float GetResult() const { return m_Result.Get(); }
    void SetResult(float result) { m_Result.Set(result); }
    CDmAttribute* GetResultAttribute() const { return m_Result.GetAttribute(); }

    // The flex-rules element of the same file that holds the rule in its
    // "deltaStates", or null.
    CDmeFlexRules* GetFlexRules() const;

protected:
    // The left input weight of the owner's rule of that name; 0 when the
    // owner has no such rule or no weight for it.
    static float GetInputWeight(const CDmeFlexRules* owner, const char* name);

    CDmMemberVar<float> m_Result;
};

class CDmeFlexRulePassThrough : public CDmeFlexRuleBase {
    DECLARE_ELEMENT(CDmeFlexRulePassThrough, CDmeFlexRuleBase)
public:
    void Operate() override;
};

class CDmeFlexRuleExpression : public CDmeFlexRuleBase {
    DECLARE_ELEMENT(CDmeFlexRuleExpression, CDmeFlexRuleBase)
public:
    void RegisterAttributes() override;
    // Recompiles when "expr" changed.
    void ResolveElement() override;
    void Operate() override;

    const char* GetExpression() const { return m_Expr.GetString(); }
    bool SetExpression(const char* text) { return m_Expr.Set(text ? text : ""); }
    const CInfixCalculator& GetCalculator() const { return m_Calculator; }

private:
    CDmMemberVar<CUtlSymbolLarge> m_Expr;
    CInfixCalculator m_Calculator;
};

class CDmeFlexRuleLocalVar : public CDmeFlexRuleBase {
    DECLARE_ELEMENT(CDmeFlexRuleLocalVar, CDmeFlexRuleBase)
};

class CDmeFlexRules : public CDmeOperator {
    DECLARE_ELEMENT(CDmeFlexRules, CDmeOperator)
public:
    void RegisterAttributes() override;
    // Rebuilds the target index table when it is empty or when "deltaStates"
    // or "target" changed; renaming a rule or a delta state does not.
    void ResolveElement() override;

    void Operate() override;
    // "deltaStates", "deltaStateWeights", then every rule's "result".
    void GetInputAttributes(CUtlVector<CDmAttribute*>& attrs) override;
    // The target's "deltaStateWeights" when it is a vector2 array.
    void GetOutputAttributes(CUtlVector<CDmAttribute*>& attrs) override;

    int GetRuleCount() const { return m_DeltaStates.Count(); }
    // Null for an entry that is no rule.
    CDmeFlexRuleBase* GetRule(int i) const;
    int AddRule(CDmeFlexRuleBase* rule);
    // The first rule of the name (case-sensitive), -1 when none.
    int FindDeltaStateIndex(const char* name) const;

    int GetDeltaStateWeightCount() const { return m_DeltaStateWeights.Count(); }
    Vector2D GetDeltaStateWeight(int i) const;
    CDmMemberArray<Vector2D>& DeltaStateWeights() { return m_DeltaStateWeights; }

    CDmElement* GetTarget() const { return m_Target.GetElement(); }
    bool SetTarget(CDmElement* target) { return m_Target.Set(target); }

    // The target delta-state index rule i feeds, -1 when none or unbuilt.
    int GetTargetIndex(int i) const;
    int GetTargetIndexCount() const { return int(m_TargetIndices.size()); }

private:
    void RebuildTargetIndices();

    CDmMemberElementArray<CDmeFlexRuleBase> m_DeltaStates;
    CDmMemberArray<Vector2D> m_DeltaStateWeights;
    CDmMemberElement<CDmElement> m_Target;
    std::vector<int32_t> m_TargetIndices;
};
