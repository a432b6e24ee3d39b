// Flex-rule expressions of any shape: compiling must end with a program or
// with nothing at all, never crash, hang or recurse without bound, and no
// evaluation may give NaN or an infinity, whatever the variables hold.
#include "foundation/infixcalculator.h"

#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <limits>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size) {
    CInfixCalculator calculator;
    calculator.SetExpression(std::string_view(reinterpret_cast<const char*>(data), size));
    bool compiled = calculator.Compile();
    if (compiled == calculator.GetProgram().empty()) std::abort();
    if (calculator.GetValues().size() != size_t(calculator.GetVariableCount())) std::abort();
    if (!compiled && calculator.GetVariableCount() != 0) std::abort();

    const float samples[] = {0.0f, 0.5f, -2.0f, 3e38f, -1e-38f, std::numeric_limits<float>::quiet_NaN(),
                             std::numeric_limits<float>::infinity()};
    for (size_t round = 0; round < 2; ++round) {
        for (int i = 0; i < calculator.GetVariableCount(); ++i)
            calculator.SetVariableValue(i, samples[(size_t(i) + round) % (sizeof(samples) / sizeof(samples[0]))]);
        float result =
            CInfixCalculator::Evaluate(calculator.GetProgram(), calculator.GetValues(), calculator.GetStack());
        if (!std::isfinite(result)) std::abort();
    }
    return 0;
}
