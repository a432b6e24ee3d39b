/*
 * Turns infix text into a postfix program and runs such programs on a float stack. The parser
 * holds one token of lookahead and appends each operand before its operator, so the output comes
 * out in evaluation order without a tree. A calculator caches the program, the variable names and
 * their values: set the text, compile, then set values, because compiling resets them to 0.
 * Evaluation works on the program, values and stack it is handed and touches no calculator state.
 */
#include "foundation/infixcalculator.h"

#include <charconv>
#include <cmath>

#include "foundation/mathlib.h"

namespace {

// Bad and BadNumber let the scanner hand a problem over as an ordinary token. ParsePrimary turns
// it into its own message when it meets one where a value is due; elsewhere it simply fails to
// match what is expected.
enum class Token : uint8_t { End, Number, Name, Plus, Minus, Star, Slash, Open, Close, Comma, Bad, BadNumber };

// Plain ASCII tests do not depend on the locale and are defined for negative char values, which
// the <cctype> functions are not.
bool IsSpace(char c) { return c == ' ' || c == '\t' || c == '\n' || c == '\r' || c == '\v' || c == '\f'; }
bool IsDigit(char c) { return c >= '0' && c <= '9'; }
bool IsNameStart(char c) { return (c >= 'A' && c <= 'Z') || (c >= 'a' && c <= 'z') || c == '_'; }
bool IsNameChar(char c) { return IsNameStart(c) || IsDigit(c); }

struct Function {
    const char* name;
    int arguments;
    InfixOp op;
};
// ParseCall looks names up here, case-sensitively. A new entry also needs its InfixOp handled in
// Evaluate and its stack effect in MaxStackDepth, whose default case assumes two operands become
// one.
constexpr Function kFunctions[] = {
    {"min", 2, InfixOp::Min},
    {"max", 2, InfixOp::Max},
    {"clamp", 3, InfixOp::Clamp},
    {"sqrt", 1, InfixOp::Sqrt},
};

// Precedence climbing over two left-associative levels. Recursion grows only
// with parentheses and calls, each bounded by INFIX_MAX_NESTING; runs of
// unary signs are folded in a loop.
class Parser {
public:
    // The text is a view and both outputs are references, so all three must outlive the parser.
    Parser(std::string_view text, std::vector<InfixInstruction>& program, std::vector<std::string>& names)
        : m_Text(text), m_Program(program), m_Names(names) {}

    // Loads the first token, since every parse method expects its token to be current already. On
    // failure the instructions and names added so far stay in the output vectors; Compile clears
    // them.
    bool Parse() {
        Next();
        if (!ParseBinary(1, 0)) return false;
        if (m_Token != Token::End) return Fail("unexpected text after the expression");
        return true;
    }

    const std::string& Error() const { return m_Error; }

private:
    // 0 means "not a binary operator" and ends the loop in ParseBinary, which is how ')', ',' and
    // the end of the text stop an expression.
    static int Precedence(Token token) {
        switch (token) {
            case Token::Plus:
            case Token::Minus: return 1;
            case Token::Star:
            case Token::Slash: return 2;
            default: return 0;
        }
    }

    static InfixOp BinaryOp(Token token) {
        switch (token) {
            case Token::Plus: return InfixOp::Add;
            case Token::Minus: return InfixOp::Subtract;
            case Token::Star: return InfixOp::Multiply;
            default: return InfixOp::Divide;
        }
    }

    // The right operand is parsed one level higher, so an operator of equal rank returns to this
    // loop and groups to the left. "8-3-2" becomes 8 3 - 2 -, which is 3, while "2+3*4" becomes 2
    // 3 4 * + because '*' still qualifies inside the right operand.
    bool ParseBinary(int minPrecedence, int depth) {
        if (!ParseUnary(depth)) return false;
        for (;;) {
            int precedence = Precedence(m_Token);
            if (precedence == 0 || precedence < minPrecedence) return true;
            InfixOp op = BinaryOp(m_Token);
            Next();
            if (!ParseBinary(precedence + 1, depth)) return false;
            Emit(op);
        }
    }

    // Signs fold by parity: "--x" emits no Negate and "---x" emits one. They bind tighter than
    // '*', so "-a*b" negates a before multiplying.
    bool ParseUnary(int depth) {
        bool negate = false;
        while (m_Token == Token::Plus || m_Token == Token::Minus) {
            if (m_Token == Token::Minus) negate = !negate;
            Next();
        }
        if (!ParsePrimary(depth)) return false;
        if (negate) Emit(InfixOp::Negate);
        return true;
    }

    bool ParsePrimary(int depth) {
        switch (m_Token) {
            case Token::Number: {
                InfixInstruction instruction;
                instruction.op = InfixOp::Constant;
                instruction.value = m_Number;
                m_Program.push_back(instruction);
                Next();
                return true;
            }
            case Token::Name: {
                // Name and offset are saved before Next overwrites the token fields. The view
                // points into m_Text, so it stays valid while scanning goes on, and a space
                // between a name and its '(' makes no difference.
                std::string_view name = m_Text.substr(m_TokenStart, m_Position - m_TokenStart);
                size_t nameStart = m_TokenStart;
                Next();
                if (m_Token == Token::Open) return ParseCall(name, nameStart, depth);
                InfixInstruction instruction;
                instruction.op = InfixOp::Variable;
                instruction.index = VariableIndex(name);
                m_Program.push_back(instruction);
                return true;
            }
            case Token::Open: {
                // Depth starts at 0 and grows by one for each open parenthesis or call, so 64
                // levels parse and the 65th fails. This bounds the recursion whatever the text
                // holds.
                if (depth >= INFIX_MAX_NESTING) return Fail("parentheses nested deeper than 64");
                Next();
                if (!ParseBinary(1, depth + 1)) return false;
                if (m_Token != Token::Close) return Fail("expected ')'");
                Next();
                return true;
            }
            case Token::Bad: return Fail("unexpected character");
            case Token::BadNumber: return Fail("number beyond the range of a float");
            case Token::End: return Fail("expected a value at the end of the text");
            default: return Fail("expected a value");
        }
    }

    // Entered with the '(' as the current token. Arguments emit their code in order, so the
    // operator appended after the ')' finds them on the stack as (x, lo, hi) or (a, b).
    bool ParseCall(std::string_view name, size_t nameStart, int depth) {
        const Function* function = nullptr;
        for (const Function& candidate : kFunctions)
            if (name == candidate.name) function = &candidate;
        if (!function) {
            // Moves the error offset back from the '(' to the function's name. Changing the
            // scanner's field does no harm because parsing ends with this failure.
            m_TokenStart = nameStart;
            return Fail("unknown function");
        }
        if (depth >= INFIX_MAX_NESTING) return Fail("parentheses nested deeper than 64");
        Next();
        int arguments = 0;
        for (;;) {
            // At least one argument is parsed, so "sqrt()" fails on the ')' with "expected a
            // value" and does not reach the count check.
            if (!ParseBinary(1, depth + 1)) return false;
            ++arguments;
            if (m_Token != Token::Comma) break;
            Next();
        }
        if (m_Token != Token::Close) return Fail("expected ',' or ')'");
        if (arguments != function->arguments) {
            m_TokenStart = nameStart;
            return Fail("wrong number of arguments");
        }
        Next();
        Emit(function->op);
        return true;
    }

    // Returns the index of a known name or appends a new one, so repeated uses share one variable.
    // Compile sizes m_Values from the same list, which keeps the indices matched.
    int32_t VariableIndex(std::string_view name) {
        for (size_t i = 0; i < m_Names.size(); ++i)
            if (m_Names[i] == name) return int32_t(i);
        m_Names.emplace_back(name);
        return int32_t(m_Names.size() - 1);
    }

    void Emit(InfixOp op) {
        InfixInstruction instruction;
        instruction.op = op;
        m_Program.push_back(instruction);
    }

    bool Fail(const char* why) {
        m_Error = "offset " + std::to_string(m_TokenStart) + ": " + why;
        return false;
    }

    // Reads the token at the current position into m_Token, m_TokenStart
    // and (numbers) m_Number, leaving m_Position after it.
    void Next() {
        const size_t size = m_Text.size();
        while (m_Position < size && IsSpace(m_Text[m_Position])) ++m_Position;
        m_TokenStart = m_Position;
        if (m_Position >= size) {
            m_Token = Token::End;
            return;
        }
        const char c = m_Text[m_Position];
        // A '.' starts a number only when a digit follows; a lone '.' falls through to Bad.
        if (IsDigit(c) || (c == '.' && m_Position + 1 < size && IsDigit(m_Text[m_Position + 1]))) {
            ScanNumber();
            return;
        }
        if (IsNameStart(c)) {
            while (m_Position < size && IsNameChar(m_Text[m_Position])) ++m_Position;
            m_Token = Token::Name;
            return;
        }
        ++m_Position;
        switch (c) {
            case '+': m_Token = Token::Plus; break;
            case '-': m_Token = Token::Minus; break;
            case '*': m_Token = Token::Star; break;
            case '/': m_Token = Token::Slash; break;
            case '(': m_Token = Token::Open; break;
            case ')': m_Token = Token::Close; break;
            case ',': m_Token = Token::Comma; break;
            default: m_Token = Token::Bad; break;
        }
    }

    // digits ['.' digits] | '.' digits, then an optional exponent that
    // belongs to the number only when at least one digit follows it.
    void ScanNumber() {
        const size_t size = m_Text.size();
        size_t end = m_Position;
        while (end < size && IsDigit(m_Text[end])) ++end;
        if (end < size && m_Text[end] == '.') {
            ++end;
            while (end < size && IsDigit(m_Text[end])) ++end;
        }
        if (end < size && (m_Text[end] == 'e' || m_Text[end] == 'E')) {
            // The exponent is scanned with a separate index and taken only when a digit is found.
            // "2e+3" is one number, 2000, while "2e" is the number 2 followed by the name "e",
            // which Parse then rejects as trailing text.
            size_t exponent = end + 1;
            if (exponent < size && (m_Text[exponent] == '+' || m_Text[exponent] == '-')) ++exponent;
            if (exponent < size && IsDigit(m_Text[exponent])) {
                while (exponent < size && IsDigit(m_Text[exponent])) ++exponent;
                end = exponent;
            }
        }
        const char* first = m_Text.data() + m_Position;
        const char* last = m_Text.data() + end;
        float value = 0.0f;
        // from_chars ignores the locale and needs no terminator, which suits a view into a longer
        // text.
        std::from_chars_result result = std::from_chars(first, last, value, std::chars_format::general);
        m_Position = end;
        // "1e99" is well formed but does not fit a float, so it becomes BadNumber. m_Position has
        // already moved past it, as for any other token.
        if (result.ec != std::errc() || result.ptr != last) {
            m_Token = Token::BadNumber;
            return;
        }
        m_Number = value;
        m_Token = Token::Number;
    }

    std::string_view m_Text;
    std::vector<InfixInstruction>& m_Program;
    std::vector<std::string>& m_Names;
    size_t m_Position = 0;
    size_t m_TokenStart = 0;
    Token m_Token = Token::End;
    float m_Number = 0.0f;
    std::string m_Error;
};

// The deepest stack a well-formed program reaches, so evaluation does not
// allocate after the first run.
size_t MaxStackDepth(const std::vector<InfixInstruction>& program) {
    // Replays the stack effect of each instruction: an operand adds one, Clamp turns three into
    // one, a two-operand operator turns two into one. "clamp(a,0,1)" goes 1, 2, 3, 1, so the
    // answer is 3. The unsigned subtraction relies on a well-formed program.
    size_t depth = 0, deepest = 0;
    for (const InfixInstruction& instruction : program) {
        switch (instruction.op) {
            case InfixOp::Constant:
            case InfixOp::Variable: ++depth; break;
            case InfixOp::Negate:
            case InfixOp::Sqrt: break;
            case InfixOp::Clamp: depth -= 2; break;
            default: depth -= 1; break;
        }
        if (depth > deepest) deepest = depth;
    }
    return deepest;
}

// Applied to constants, variables and each two-operand result, so a bad intermediate value becomes
// 0 at once and does not spread. 1e38 * 10 overflows and gives 0.
float Finite(float value) { return std::isfinite(value) ? value : 0.0f; }

}  // namespace

void CInfixCalculator::SetExpression(std::string_view text) {
    // The text is copied. The previous program, names and values stay readable until the next
    // Compile.
    m_Text.assign(text.data(), text.size());
    m_Compiled = false;
}

bool CInfixCalculator::Compile() {
    if (m_Compiled) return !m_Program.empty();
    // Set before the work, so a text that failed is not parsed again on each call; the empty
    // program then answers false.
    m_Compiled = true;
    m_Program.clear();
    m_VariableNames.clear();
    m_Values.clear();
    m_Stack.clear();
    m_Error.clear();
    // An empty text yields no program but is no error, so m_Error stays empty.
    if (m_Text.empty()) return false;
    if (m_Text.size() > size_t(INFIX_MAX_TEXT_LENGTH)) {
        m_Error = "text longer than 4096 bytes";
        return false;
    }
    Parser parser(m_Text, m_Program, m_VariableNames);
    if (!parser.Parse()) {
        m_Error = parser.Error();
        // Drops what the parser emitted before it failed, so no half program can be run.
        m_Program.clear();
        m_VariableNames.clear();
        return false;
    }
    m_Values.assign(m_VariableNames.size(), 0.0f);
    m_Stack.reserve(MaxStackDepth(m_Program));
    return true;
}

const std::string& CInfixCalculator::GetVariableName(int variable) const {
    // The method returns a reference, so the out-of-range answer needs an object that outlives the
    // call.
    static const std::string empty;
    if (variable < 0 || size_t(variable) >= m_VariableNames.size()) return empty;
    return m_VariableNames[size_t(variable)];
}

void CInfixCalculator::SetVariableValue(int variable, float value) {
    if (variable >= 0 && size_t(variable) < m_Values.size()) m_Values[size_t(variable)] = value;
}

float CInfixCalculator::GetVariableValue(int variable) const {
    if (variable < 0 || size_t(variable) >= m_Values.size()) return 0.0f;
    return m_Values[size_t(variable)];
}

float CInfixCalculator::Evaluate(std::span<const InfixInstruction> program, std::span<const float> values,
                                 std::vector<float>& stack) {
    stack.clear();
    for (const InfixInstruction& instruction : program) {
        size_t count = stack.size();
        switch (instruction.op) {
            case InfixOp::Constant: stack.push_back(Finite(instruction.value)); continue;
            case InfixOp::Variable: {
                bool known = instruction.index >= 0 && size_t(instruction.index) < values.size();
                stack.push_back(known ? Finite(values[size_t(instruction.index)]) : 0.0f);
                continue;
            }
            case InfixOp::Negate:
            case InfixOp::Sqrt: {
                if (count < 1) return 0.0f;
                float& x = stack[count - 1];
                if (instruction.op == InfixOp::Negate)
                    x = -x;
                else
                    x = x < 0.0f ? 0.0f : Float_Sqrt(x);
                continue;
            }
            case InfixOp::Clamp: {
                if (count < 3) return 0.0f;
                float x = stack[count - 3], lo = stack[count - 2], hi = stack[count - 1];
                // Shrinks the stack to the slot of x, which then takes the result. The upper bound
                // is applied last, so it wins when the bounds are crossed: clamp(5, 10, 3) raises
                // 5 to 10, then cuts it to 3.
                stack.resize(count - 2);
                x = x < lo ? lo : x;
                stack[count - 3] = x > hi ? hi : x;
                continue;
            }
            case InfixOp::Add:
            case InfixOp::Subtract:
            case InfixOp::Multiply:
            case InfixOp::Divide:
            case InfixOp::Min:
            case InfixOp::Max: break;
            default: return 0.0f;
        }
        // One underflow check serves all the two-operand operators that broke out of the switch
        // above.
        if (count < 2) return 0.0f;
        float a = stack[count - 2], b = stack[count - 1];
        float r = 0.0f;
        switch (instruction.op) {
            case InfixOp::Add: r = a + b; break;
            case InfixOp::Subtract: r = a - b; break;
            case InfixOp::Multiply: r = a * b; break;
            // The comparison also matches -0.0, so neither zero reaches the division.
            case InfixOp::Divide: r = b == 0.0f ? 0.0f : a / b; break;
            case InfixOp::Min: r = a < b ? a : b; break;
            default: r = a > b ? a : b; break;
        }
        stack.pop_back();
        stack[count - 2] = Finite(r);
    }
    return stack.size() == 1 ? stack[0] : 0.0f;
}
