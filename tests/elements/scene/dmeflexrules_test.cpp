/*
 * Checks how flex rules compute their results and how the element that owns them writes these,
 * matched by name, into a target's array of weight pairs. The fixture makes one owner and one
 * target; AddRule adds a rule with its input weight, AddTargetState extends the target's two
 * arrays in step, and Run passes the owner and its rules to the element framework for one
 * evaluation. Afterwards results are read from the rules themselves or from the target through
 * TargetWeight. A pass-through rule takes the left half of its input, an expression reads the
 * inputs of other rules by name, and a local variable keeps the result it was given.
 */
#include "elements/scene/dmeflexrules.h"

#include <gtest/gtest.h>

#include "datamodel/framework.h"
#include "scenetestutil.h"

namespace {

class FlexRulesTest : public SceneElementTest {
protected:
    void SetUp() override {
        SceneElementTest::SetUp();
        rules = CreateTypedElement<CDmeFlexRules>("rules");
        target = Create("DmElement", "target");
        states = CDmArrayAttributeOp<DmElementHandle_t>(target->AddAttribute("deltaStates", AT_ELEMENT_ARRAY));
        targetWeights = CDmArrayAttributeOp<Vector2D>(target->AddAttribute("deltaStateWeights", AT_VECTOR2_ARRAY));
        rules->SetTarget(target);
    }
    void TearDown() override {
        // An empty operator list makes the framework drop its pointers to this test's rules before
        // the base teardown runs.
        g_pDmElementFramework->SetOperators(CUtlVector<IDmeOperator*>());
        SceneElementTest::TearDown();
    }
    // The index returned by AddRule also addresses the rule's input weight, so the two lists must
    // stay in step. Without an input argument the rule reads zero.
    template <class T>
    T* AddRule(const char* name, Vector2D input = Vector2D(0, 0)) {
        T* rule = CreateTypedElement<T>(name);
        const int i = rules->AddRule(rule);
        rules->DeltaStateWeights().Edit().Set(i, input);
        return rule;
    }
    CDmElement* AddTargetState(const char* name) {
        CDmElement* state = Create("DmElement", name);
        states.AddToTail(state->GetHandle());
        // The pair (-1, -1) marks an entry no rule has written. The rules here never compute a
        // negative value, so a -1 after Run means the state was not fed.
        targetWeights.AddToTail(Vector2D(-1, -1));
        return state;
    }
    // Every rule, then the flex-rules element: the framework sorts them.
    void Run() {
        CUtlVector<IDmeOperator*> operators;
        operators.AddToTail(rules);
        for (int i = 0; i < rules->GetRuleCount(); ++i)
            if (CDmeFlexRuleBase* rule = rules->GetRule(i)) operators.AddToTail(rule);
        g_pDmElementFramework->SetOperators(operators);
        g_pDmElementFramework->Operate(true);
    }
    // Fetches the array by name at each call and so sees the values of the latest Run. The index
    // must be that of an added state.
    Vector2D TargetWeight(int i) const { return target->GetValue<CUtlVector<Vector2D>>("deltaStateWeights")[i]; }

    CDmeFlexRules* rules = nullptr;
    CDmElement* target = nullptr;
    // Both wrappers start without an attribute and are usable only once SetUp has created the
    // target and its arrays.
    CDmArrayAttributeOp<DmElementHandle_t> states{nullptr};
    CDmArrayAttributeOp<Vector2D> targetWeights{nullptr};
};

TEST_F(FlexRulesTest, RulesComputeAndTheTargetReceivesResultPairs) {
    // The two halves differ so that the test can tell which one is read: the result must be 0.25,
    // not 0.75.
    auto* smile = AddRule<CDmeFlexRulePassThrough>("smile", Vector2D(0.25f, 0.75f));
    auto* expr = AddRule<CDmeFlexRuleExpression>("expr", Vector2D(0.9f, 0.9f));
    // Names stand for input weights, not results: 0.25 * 2 + 0 + sqrt(0) = 0.5. Reading held's
    // result of 0.3 instead would give about 1.05. The rule's own input of 0.9 plays no part.
    expr->SetExpression("smile * 2 + missing + sqrt(held)");
    auto* held = AddRule<CDmeFlexRuleLocalVar>("held");
    held->SetResult(0.3f);
    auto* defaulted = AddRule<CDmeFlexRuleLocalVar>("defaulted");
    // The states are listed in another order than the rules, so a match by position instead of by
    // name would fail.
    AddTargetState("defaulted");
    AddTargetState("held");
    AddTargetState("smile");
    AddTargetState("expr");
    AddTargetState("unfed");
    Run();
    EXPECT_FLOAT_EQ(smile->GetResult(), 0.25f) << "only the left input is read";
    EXPECT_FLOAT_EQ(expr->GetResult(), 0.5f) << "held's input weight is 0, and missing names no rule";
    EXPECT_FLOAT_EQ(held->GetResult(), 0.3f);
    EXPECT_FLOAT_EQ(defaulted->GetResult(), 0.0f);
    struct Expect {
        int index;
        float value;
    };
    // Both halves of a pair receive the result. Entry 0 gets a real 0 from a rule whose result was
    // never set, while entry 4 has no rule and keeps its -1.
    for (const Expect& e : {Expect{0, 0.0f}, Expect{1, 0.3f}, Expect{2, 0.25f}, Expect{3, 0.5f}, Expect{4, -1.0f}}) {
        EXPECT_FLOAT_EQ(TargetWeight(e.index).x, e.value) << e.index;
        EXPECT_FLOAT_EQ(TargetWeight(e.index).y, e.value) << e.index;
    }
    // Maps a rule's index to the index of the target state with the same name: rule 0, smile, is
    // state 2.
    EXPECT_EQ(rules->GetTargetIndex(0), 2);
    EXPECT_EQ(rules->GetTargetIndex(1), 3);
    EXPECT_EQ(rules->GetTargetIndex(2), 1);
    EXPECT_EQ(rules->GetTargetIndex(3), 0);
}

TEST_F(FlexRulesTest, InputsPastTheWeightsAndUncompilableExpressions) {
    AddRule<CDmeFlexRulePassThrough>("first", Vector2D(0.5f, 0.5f));
    auto* second = AddRule<CDmeFlexRulePassThrough>("second");
    // The 0.9 is set beforehand so that the expected 0 must come from the evaluation and cannot be
    // an untouched default.
    second->SetResult(0.9f);
    rules->DeltaStateWeights().Edit().Remove(1);
    // A rule without an expression, like one whose expression does not compile, leaves its result
    // alone, so the values set beforehand, 0.4 and 0.6, must survive the run.
    auto* empty = AddRule<CDmeFlexRuleExpression>("empty");
    empty->SetResult(0.4f);
    auto* broken = AddRule<CDmeFlexRuleExpression>("broken");
    broken->SetExpression("first * (");
    broken->SetResult(0.6f);
    auto* divide = AddRule<CDmeFlexRuleExpression>("divide");
    // An unknown name counts as 0, so this is 0.5 / 0, which must give 0 and not infinity.
    divide->SetExpression("first / missing");
    Run();
    EXPECT_FLOAT_EQ(second->GetResult(), 0.0f);
    EXPECT_FLOAT_EQ(empty->GetResult(), 0.4f);
    EXPECT_FLOAT_EQ(broken->GetResult(), 0.6f);
    EXPECT_FLOAT_EQ(divide->GetResult(), 0.0f);
}

TEST_F(FlexRulesTest, NamesAreCaseSensitiveAndTheFirstOfTwoWins) {
    auto* upper = AddRule<CDmeFlexRulePassThrough>("Smile", Vector2D(0.1f, 0.1f));
    auto* first = AddRule<CDmeFlexRuleLocalVar>("twin");
    auto* second = AddRule<CDmeFlexRuleLocalVar>("twin");
    first->SetResult(0.2f);
    second->SetResult(0.7f);
    auto* reader = AddRule<CDmeFlexRuleExpression>("reader");
    reader->SetExpression("twin + smile");
    // Inputs and results of the twins are four different numbers, so the reader's value shows its
    // source: 0.05 is the first twin's input. The name smile adds 0, because only Smile exists.
    rules->DeltaStateWeights().Edit().Set(1, Vector2D(0.05f, 0.05f));
    rules->DeltaStateWeights().Edit().Set(2, Vector2D(0.5f, 0.5f));
    AddTargetState("smile");
    AddTargetState("twin");
    Run();
    // The lookup gives the first of two equal names, and -1 when nothing matches in exact case.
    EXPECT_EQ(rules->FindDeltaStateIndex("twin"), 1);
    EXPECT_EQ(rules->FindDeltaStateIndex("smile"), -1);
    EXPECT_FLOAT_EQ(upper->GetResult(), 0.1f);
    EXPECT_FLOAT_EQ(reader->GetResult(), 0.05f);
    EXPECT_FLOAT_EQ(TargetWeight(0).x, -1.0f) << "Smile does not feed smile";
    EXPECT_FLOAT_EQ(TargetWeight(1).x, 0.7f) << "the later twin writes last";
}

// The table from rules to target states is kept between runs. A change of an element's name does
// not touch the lists, so the old mapping stays in force until the target is set again.
TEST_F(FlexRulesTest, TargetTableRebuildsOnlyWhenItsListsChange) {
    auto* smile = AddRule<CDmeFlexRuleLocalVar>("smile");
    smile->SetResult(0.5f);
    AddTargetState("other");
    CDmElement* smileState = AddTargetState("smile");
    Run();
    EXPECT_FLOAT_EQ(TargetWeight(1).x, 0.5f);

    // Renaming the target's delta states alone keeps the old index.
    smileState->SetName("renamed");
    g_pDataModel->GetElement(states[0])->SetName("smile");
    // Putting the mark back shows that the next run really writes entry 1, although the state
    // named smile now sits at entry 0.
    targetWeights.Set(1, Vector2D(-1, -1));
    smile->SetResult(0.6f);
    Run();
    EXPECT_FLOAT_EQ(TargetWeight(1).x, 0.6f);
    EXPECT_FLOAT_EQ(TargetWeight(0).x, -1.0f);

    // Setting the target again rebuilds the table.
    rules->SetTarget(nullptr);
    // Going through null first makes this a real change of target. The new table follows the
    // present names, so smile now feeds entry 0.
    rules->SetTarget(target);
    smile->SetResult(0.7f);
    Run();
    EXPECT_FLOAT_EQ(TargetWeight(0).x, 0.7f);
}

TEST_F(FlexRulesTest, OwnerlessRulesAndOperatorAttributes) {
    auto* lonely = CreateTypedElement<CDmeFlexRulePassThrough>("lonely");
    // Without an owner there is no input weight to read, so operating must leave this value as it
    // is.
    lonely->SetResult(0.8f);
    lonely->Operate();
    EXPECT_FLOAT_EQ(lonely->GetResult(), 0.8f);
    CUtlVector<CDmAttribute*> attrs;
    lonely->GetInputAttributes(attrs);
    EXPECT_EQ(attrs.Count(), 0);
    lonely->GetOutputAttributes(attrs);
    ASSERT_EQ(attrs.Count(), 1);
    EXPECT_EQ(attrs[0], lonely->GetResultAttribute());

    auto* ownerless = CreateTypedElement<CDmeFlexRuleExpression>("ownerless");
    // The expression names no rule, so it can be evaluated without an owner to look names up in.
    ownerless->SetExpression("2 * 3");
    ownerless->ResolveElement();
    ownerless->Operate();
    EXPECT_FLOAT_EQ(ownerless->GetResult(), 6.0f);

    // A rule of another file's flex rules has no owner.
    auto* elsewhere = CreateTypedElement<CDmeFlexRules>("elsewhere", g_pDataModel->FindOrCreateFileId("other.dmx"));
    auto* rule = CreateTypedElement<CDmeFlexRulePassThrough>("rule");
    elsewhere->AddRule(rule);
    EXPECT_EQ(rule->GetFlexRules(), nullptr);
    auto* mine = AddRule<CDmeFlexRulePassThrough>("mine");
    EXPECT_EQ(mine->GetFlexRules(), rules);

    CUtlVector<CDmAttribute*> inputs;
    rules->GetInputAttributes(inputs);
    ASSERT_EQ(inputs.Count(), 3);
    EXPECT_EQ(inputs[0], rules->FindAttribute("deltaStates"));
    EXPECT_EQ(inputs[1], rules->FindAttribute("deltaStateWeights"));
    // After the owner's own two arrays comes the result of its one rule. Listing it as an input is
    // what lets the framework run the rule before the owner.
    EXPECT_EQ(inputs[2], mine->GetResultAttribute());
    CUtlVector<CDmAttribute*> outputs;
    rules->GetOutputAttributes(outputs);
    ASSERT_EQ(outputs.Count(), 1);
    EXPECT_EQ(outputs[0], target->FindAttribute("deltaStateWeights"));
    rules->SetTarget(nullptr);
    outputs.RemoveAll();
    rules->GetOutputAttributes(outputs);
    EXPECT_EQ(outputs.Count(), 0);
    // Operating without a target has nothing to write to; the call only has to return.
    rules->Operate();
}

}  // namespace
