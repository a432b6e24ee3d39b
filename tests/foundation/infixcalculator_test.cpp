/*
 * Checks the infix calculator in its two halves: Compile turns text into a program plus a table of
 * variable values, and the static Evaluate runs such a program on a stack passed in by the caller.
 * Most tests go through text, but the last one hands Evaluate programs built by hand, which
 * Compile need not be able to produce. The rules under test are that a text which fails to parse
 * leaves no program and no variables, and that evaluation yields 0 in place of NaN, infinity or a
 * broken program.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "foundation/infixcalculator.h"

namespace {

// Compiles the text, gives the variables the values in order of their first
// appearance and evaluates.
float CompileAndRun(const std::string& text, const std::vector<float>& values = {}) {
    CInfixCalculator calculator;
    calculator.SetExpression(text);
    // This is an EXPECT, so a text that fails to compile is reported with its error and the helper
    // still goes on to evaluate the empty program, which gives 0.
    EXPECT_TRUE(calculator.Compile()) << text << ": " << calculator.GetCompileError();
    // Values go in by index. When fewer are given than the text has variables, the rest stay at 0,
    // as "missing" does in "smile * 2 + missing".
    for (size_t i = 0; i < values.size(); ++i) calculator.SetVariableValue(int(i), values[i]);
    return CInfixCalculator::Evaluate(calculator.GetProgram(), calculator.GetValues(), calculator.GetStack());
}

// Lists the variable names in index order, so a test can compare names and order in one step.
std::vector<std::string> Names(const CInfixCalculator& calculator) {
    std::vector<std::string> names;
    for (int i = 0; i < calculator.GetVariableCount(); ++i) names.push_back(calculator.GetVariableName(i));
    return names;
}

// Repeats the opening text depth times and closes it with as many ')', so open must hold exactly
// one unclosed '('. Nested(2, "min(1,", "x") gives "min(1,min(1,x))".
std::string Nested(int depth, const std::string& open, const std::string& inner) {
    std::string text;
    for (int i = 0; i < depth; ++i) text += open;
    text += inner;
    text += std::string(size_t(depth), ')');
    return text;
}

TEST(InfixCalculator, EvaluatesTheGrammar) {
    struct Case {
        const char* text;
        std::vector<float> values;
        float expected;
    };
    const Case cases[] = {
        // Precedence and left associativity.
        {"1 + 2 * 3", {}, 7.0f},
        {"(1 + 2) * 3", {}, 9.0f},
        {"10 - 4 - 3", {}, 3.0f},
        {"8 / 4 / 2", {}, 1.0f},
        {"1 - 2 + 3", {}, 2.0f},
        {"2 * 3 / 4", {}, 1.5f},
        {"1 + 6 / 2 * 3 - 4", {}, 6.0f},
        // Unary signs, alone and in runs.
        {"-2 * 3", {}, -6.0f},
        {"2 * -3", {}, -6.0f},
        {"-(1 + 2)", {}, -3.0f},
        {"1 - -1", {}, 2.0f},
        {"+3", {}, 3.0f},
        {"- - 2", {}, 2.0f},
        {"--+-1", {}, -1.0f},
        {"-a * b", {2.0f, 3.0f}, -6.0f},
        // Numbers: C-locale decimals with an optional exponent.
        {".5", {}, 0.5f},
        {"2.", {}, 2.0f},
        {"1.5e1", {}, 15.0f},
        {"0.25E+2", {}, 25.0f},
        {"1e-2", {}, 0.01f},
        {" \t1\n+\r2 ", {}, 3.0f},
        // Functions.
        {"min(2, 3)", {}, 2.0f},
        {"max(2, 3)", {}, 3.0f},
        {"min (-1, 1)", {}, -1.0f},
        {"clamp(5, 0, 1)", {}, 1.0f},
        {"clamp(-1, 0, 1)", {}, 0.0f},
        {"clamp(0.5, 0, 1)", {}, 0.5f},
        {"clamp(0.5, 1, 0)", {}, 0.0f},  // lo above hi: max then min gives hi
        {"sqrt(16)", {}, 4.0f},
        {"max(min(a, b), c) * 2", {0.2f, 0.4f, 0.1f}, 0.4f},
        {"sqrt(a * a + b * b)", {3.0f, 4.0f}, 5.0f},
        // Names of functions used without '(' are variables.
        {"min + max", {1.0f, 2.0f}, 3.0f},
        {"smile * 2 + missing", {0.25f}, 0.5f},
        // No NaN or infinity comes out: x/0, sqrt of a negative, overflow.
        {"1 / 0", {}, 0.0f},
        {"0 / 0", {}, 0.0f},
        {"-1 / (a - a)", {0.5f}, 0.0f},
        {"sqrt(-4)", {}, 0.0f},
        {"3e38 * 10", {}, 0.0f},
        {"3e38 * 10 - 3e38 * 10 + 1", {}, 1.0f},
    };
    // Non-finite results are replaced at each step, not just at the end: in "3e38 * 10 - 3e38 * 10
    // + 1" both products overflow and count as 0, so the sum is 1.
    for (const Case& c : cases) EXPECT_FLOAT_EQ(CompileAndRun(c.text, c.values), c.expected) << c.text;
}

// A name takes its index where it first appears, so the second b adds nothing. The name clamp is
// followed by '(' and is therefore a function, not a variable.
TEST(InfixCalculator, VariablesInOrderOfFirstAppearanceAtZero) {
    CInfixCalculator calculator;
    calculator.SetExpression("b + a * b - clamp(c, a, B) + b_2");
    ASSERT_TRUE(calculator.Compile());
    // Case-sensitive: "B" is not "b".
    EXPECT_EQ(Names(calculator), (std::vector<std::string>{"b", "a", "c", "B", "b_2"}));
    for (int i = 0; i < calculator.GetVariableCount(); ++i) EXPECT_EQ(calculator.GetVariableValue(i), 0.0f);
    EXPECT_EQ(CInfixCalculator::Evaluate(calculator.GetProgram(), calculator.GetValues(), calculator.GetStack()),
              0.0f);
}

TEST(InfixCalculator, TextThatDoesNotParseEntirelyLeavesNothing) {
    // Held as std::string because the last case has a NUL inside its four characters. As a plain C
    // string it would end after "1", which is a valid expression.
    const std::string cases[] = {
        "",          "   ",      "1 +",      "(1",        "1)",        "a b",         "2x",
        "1e5e",      "1..2",     "a +* b",   "()",        "min()",     "min(1)",      "min(1, 2, 3)",
        "sqrt(1,)",  "foo(1)",   "Min(1,2)", "1 ? 2",     "$a",        ",",           "1e39",
        "-1e39",     "1e-50",    "a, b",     "a + (b",    "a + b)",    std::string("1\0+2", 4),
    };
    for (const std::string& text : cases) {
        CInfixCalculator calculator;
        calculator.SetExpression(text);
        EXPECT_FALSE(calculator.Compile()) << text;
        // The flag means that the current text has been processed, not that it parsed. A caller
        // must look at the program or the error to tell success from failure.
        EXPECT_TRUE(calculator.IsCompiled()) << text;
        EXPECT_TRUE(calculator.GetProgram().empty()) << text;
        EXPECT_EQ(calculator.GetVariableCount(), 0) << text;
        EXPECT_TRUE(calculator.GetValues().empty()) << text;
        // Only the empty text is no fault.
        EXPECT_EQ(calculator.GetCompileError().empty(), text.empty()) << text;
    }
}

TEST(InfixCalculator, NestingAndLengthLimits) {
    struct Case {
        std::string text;
        bool parses;
        // Rows that parse leave this empty, and find("") matches at position 0, so the check on
        // the error text passes for them.
        const char* why = "";  // part of the error text, so it fails for this reason
    };
    // Adding two characters at a time to a single "1" keeps the length odd: 1 + 2 * 2047 = 4095
    // characters holding 2048 ones. The blank added afterwards brings the text to exactly 4096,
    // the longest that is accepted.
    std::string sum4096 = "1";
    while (sum4096.size() + 2 <= size_t(INFIX_MAX_TEXT_LENGTH)) sum4096 += "+1";
    ASSERT_EQ(sum4096.size(), 4095u);
    sum4096 += " ";
    // Plain parentheses and function calls share one depth count, so 32 of each reach the limit of
    // 64, while 32 and 33 make 65 and are refused.
    const Case cases[] = {
        {Nested(64, "(", "x"), true},
        {Nested(65, "(", "x"), false, "deeper than 64"},
        {Nested(64, "sqrt(", "x"), true},
        {Nested(65, "sqrt(", "x"), false, "deeper than 64"},
        {Nested(32, "(", Nested(32, "min(1,", "x")), true},
        {Nested(32, "(", Nested(33, "min(1,", "x")), false, "deeper than 64"},
        // Unary signs do not nest: a long run of them is fine.
        {std::string(4000, '-') + "1", true},
        {sum4096, true},
        {sum4096 + "1", false, "longer than 4096"},
    };
    for (const Case& c : cases) {
        CInfixCalculator calculator;
        calculator.SetExpression(c.text);
        EXPECT_EQ(calculator.Compile(), c.parses) << c.text.substr(0, 80) << ": " << calculator.GetCompileError();
        EXPECT_EQ(calculator.GetProgram().empty(), !c.parses);
        EXPECT_NE(calculator.GetCompileError().find(c.why), std::string::npos) << calculator.GetCompileError();
    }
    // An even number of minus signs cancels out, so the result is +1.
    EXPECT_FLOAT_EQ(CompileAndRun(std::string(4000, '-') + "1"), 1.0f);
    EXPECT_FLOAT_EQ(CompileAndRun(sum4096), 2048.0f);
    EXPECT_FLOAT_EQ(CompileAndRun(Nested(64, "sqrt(", "x"), {0.0f}), 0.0f);
}

// Follows one calculator through several texts, since what could go wrong here is state left over
// from the text before.
TEST(InfixCalculator, CompilesOnlyWhenTheFlagIsClear) {
    CInfixCalculator calculator;
    calculator.SetExpression("a + b");
    EXPECT_FALSE(calculator.IsCompiled());
    ASSERT_TRUE(calculator.Compile());
    calculator.SetVariableValue(0, 1.0f);
    calculator.SetVariableValue(1, 2.0f);
    calculator.SetVariableValue(2, 9.0f);  // no such variable: ignored
    // Setting index 2 must not grow the table, because the program refers to values by position
    // and there are two variables.
    EXPECT_EQ(calculator.GetValues().size(), 2u);
    EXPECT_EQ(calculator.GetVariableValue(2), 0.0f);
    EXPECT_EQ(calculator.GetVariableName(-1), "");

    // A second Compile keeps program and values.
    EXPECT_TRUE(calculator.Compile());
    EXPECT_FLOAT_EQ(CInfixCalculator::Evaluate(calculator.GetProgram(), calculator.GetValues(), calculator.GetStack()),
                    3.0f);

    // A new text compiles afresh: new variables at 0, the old ones gone.
    calculator.SetExpression("c * 2 + a");
    EXPECT_FALSE(calculator.IsCompiled());
    ASSERT_TRUE(calculator.Compile());
    EXPECT_EQ(Names(calculator), (std::vector<std::string>{"c", "a"}));
    // Nothing carries over by name or by position: a was 1 at index 0 and b was 2 at index 1, yet
    // a now reads 0 at index 1.
    EXPECT_EQ(calculator.GetVariableValue(1), 0.0f);

    // A text that fails after a good one leaves nothing of the good one.
    calculator.SetExpression("c * (2");
    EXPECT_FALSE(calculator.Compile());
    EXPECT_TRUE(calculator.GetProgram().empty());
    EXPECT_EQ(calculator.GetVariableCount(), 0);
}

// Evaluate takes the program, values and stack as plain arguments, so it cannot count on Compile
// having made them. Bad indices, missing operands, leftover values and unknown operations must all
// give 0.
TEST(InfixCalculator, EvaluateReadsAnyProgramDefensively) {
    using I = InfixInstruction;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    // Index 0 is an ordinary value, while 1 and 2 hold NaN and infinity. Index 3 is the first one
    // past the end.
    const std::vector<float> values = {2.0f, nan, inf};
    struct Case {
        const char* what;
        std::vector<I> program;
        float expected;
    };
    // Fields left out of an instruction are zero-initialized. A program must end with exactly one
    // value on the stack, so two constants with no operation between them give 0, not the last
    // constant.
    const Case cases[] = {
        {"variable past the values", {{InfixOp::Variable, 3, 0.0f}}, 0.0f},
        {"negative variable index", {{InfixOp::Variable, -1, 0.0f}}, 0.0f},
        {"NaN value reads 0", {{InfixOp::Variable, 1, 0.0f}, {InfixOp::Constant, 0, 1.0f}, {InfixOp::Add}}, 1.0f},
        {"infinite value reads 0", {{InfixOp::Variable, 2, 0.0f}}, 0.0f},
        {"infinite constant reads 0", {{InfixOp::Constant, 0, inf}}, 0.0f},
        {"binary underflow", {{InfixOp::Constant, 0, 1.0f}, {InfixOp::Add}}, 0.0f},
        {"unary underflow", {{InfixOp::Negate}}, 0.0f},
        {"clamp underflow", {{InfixOp::Constant, 0, 1.0f}, {InfixOp::Constant, 0, 1.0f}, {InfixOp::Clamp}}, 0.0f},
        {"two values left", {{InfixOp::Constant, 0, 1.0f}, {InfixOp::Constant, 0, 1.0f}}, 0.0f},
        {"empty program", {}, 0.0f},
        {"unknown operation", {{InfixOp::Constant, 0, 1.0f}, {InfixOp(200)}}, 0.0f},
        {"well formed", {{InfixOp::Variable, 0, 0.0f}, {InfixOp::Constant, 0, 3.0f}, {InfixOp::Multiply}}, 6.0f},
    };
    std::vector<float> stack = {5.0f, 6.0f};  // a stale stack is emptied first
    // EXPECT_EQ also catches a NaN that gets through, because NaN compares unequal to any expected
    // value.
    for (const Case& c : cases) EXPECT_EQ(CInfixCalculator::Evaluate(c.program, values, stack), c.expected) << c.what;
}

}  // namespace
