// CInfixCalculator: compiles an infix expression over named float variables
// into a postfix program, and evaluates such a program. Flex rules use it for
// their expression rules; the expressions come from files, so the compiler
// treats the text as hostile.
//
// Grammar (docs/formats.md, "Flex-rule expressions"):
//     expression := term (('+' | '-') term)*
//     term       := unary (('*' | '/') unary)*
//     unary      := ('+' | '-')* primary
//     primary    := number | name | name '(' arguments ')' | '(' expression ')'
// Numbers are C-locale decimals with an optional exponent; names are
// [A-Za-z_][A-Za-z0-9_]*, case-sensitive. A name followed by '(' calls one of
// min(a,b), max(a,b), clamp(x,lo,hi), sqrt(x); any other name is a variable.
// A text longer than INFIX_MAX_TEXT_LENGTH, or nesting parentheses deeper
// than INFIX_MAX_NESTING, does not parse.
//
// Evaluation never produces NaN or an infinity: x/0, sqrt of a negative and
// any other non-finite value give 0, so a result can always be used as a
// weight.
#pragma once

#include <cstdint>
#include <span>
#include <string>
#include <string_view>
#include <vector>

constexpr int INFIX_MAX_TEXT_LENGTH = 4096;
constexpr int INFIX_MAX_NESTING = 64;

// One postfix instruction. The set is kept small so that a compiled
// expression maps onto the flex operations of a compiled model (clamp as
// max then min).
enum class InfixOp : uint8_t {
    Constant,  // pushes value
    Variable,  // pushes the value of variable `index`
    Add,
    Subtract,
    Multiply,
    Divide,
    Negate,
    Min,
    Max,
    Clamp,  // (x, lo, hi) -> min(max(x, lo), hi)
    Sqrt,
};

struct InfixInstruction {
    InfixOp op = InfixOp::Constant;
    int32_t index = 0;   // Variable: the variable's index
    float value = 0.0f;  // Constant: the number
};

class CInfixCalculator {
public:
    // Takes a new expression text; the next Compile compiles it.
    void SetExpression(std::string_view text);
    const std::string& GetExpression() const { return m_Text; }

    bool IsCompiled() const { return m_Compiled; }

    // Does nothing once compiled. Otherwise marks the calculator compiled,
    // clears program, variables and values and compiles the text: every new
    // name adds a variable with value 0, in order of first appearance. An
    // empty text, or one that does not parse entirely, leaves an empty
    // program and no variables. Returns whether the program is non-empty.
    bool Compile();

    // Why the last compilation failed, with the byte offset; empty when it
    // did not fail.
    const std::string& GetCompileError() const { return m_Error; }

    std::span<const InfixInstruction> GetProgram() const { return m_Program; }

    int GetVariableCount() const { return int(m_VariableNames.size()); }
    // Out-of-range variables have the empty name, are ignored when set and
    // read as 0.
    const std::string& GetVariableName(int variable) const;
    void SetVariableValue(int variable, float value);
    float GetVariableValue(int variable) const;
    std::span<const float> GetValues() const { return m_Values; }

    std::vector<float>& GetStack() { return m_Stack; }

    // Runs a program over variable values with the given stack (emptied
    // first). Programs from Compile are well formed; any other program is
    // read defensively: a variable index past the values reads 0, and a
    // program that underflows or does not leave exactly one value gives 0.
    static float Evaluate(std::span<const InfixInstruction> program, std::span<const float> values,
                          std::vector<float>& stack);

private:
    std::string m_Text;
    bool m_Compiled = false;
    std::vector<InfixInstruction> m_Program;
    std::vector<std::string> m_VariableNames;
    std::vector<float> m_Values;
    std::vector<float> m_Stack;
    std::string m_Error;
};
