// Compiles arbitrary threshold expressions and evaluates what compiles.
#include "thresholds/ExpressionEvaluator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

namespace {

bool isKnownEvaluationResult(int code)
{
    return code == ExpressionEvaluator::EVALUATE_OK ||
           code == ExpressionEvaluator::EVALUATE_MISSING_OPERAND ||
           code == ExpressionEvaluator::EVALUATE_NOT_A_NUMBER ||
           code == ExpressionEvaluator::EVALUATE_VALUES_LEFT ||
           code == ExpressionEvaluator::EVALUATE_ARITHMETIC;
}

} // namespace

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string infix(reinterpret_cast<const char*>(data), size);
    std::string postfix = "previous";
    const int code = ExpressionEvaluator::compileExpression(infix, postfix);
    if (code != ExpressionEvaluator::COMPILE_OK && code != ExpressionEvaluator::COMPILE_UNBALANCED &&
        code != ExpressionEvaluator::COMPILE_BAD_CHARACTER)
        std::abort();
    if (code != ExpressionEvaluator::COMPILE_OK)
        return 0;
    // Every token of a compiled expression is preceded by exactly one space.
    if (!postfix.empty() &&
        (postfix.front() != ' ' || postfix.find("  ") != std::string::npos || postfix.back() == ' '))
        std::abort();
    // The postfix text is at most four times as long: a repeated "+" becomes " 0 +".
    if (postfix.size() > 4 * infix.size())
        std::abort();
    for (const char* value : {"0", "-1", "2147483647", "-2147483648", "12.5", "x"}) {
        int result = 0;
        if (!isKnownEvaluationResult(ExpressionEvaluator::evaluatePostfix(postfix, result, value)))
            std::abort();
    }
    return 0;
}
