// Evaluates arbitrary postfix texts with arbitrary values: the input is the postfix text, a
// line feed, then the value text.
#include "thresholds/ExpressionEvaluator.h"

#include <cstddef>
#include <cstdint>
#include <cstdlib>
#include <string>

extern "C" int LLVMFuzzerTestOneInput(const std::uint8_t* data, std::size_t size)
{
    const std::string input(reinterpret_cast<const char*>(data), size);
    const std::size_t split = input.find('\n');
    const std::string postfix = input.substr(0, split);
    const std::string value = split == std::string::npos ? std::string() : input.substr(split + 1);
    int result = 0;
    switch (ExpressionEvaluator::evaluatePostfix(postfix, result, value)) {
    case ExpressionEvaluator::EVALUATE_OK:
    case ExpressionEvaluator::EVALUATE_MISSING_OPERAND:
    case ExpressionEvaluator::EVALUATE_NOT_A_NUMBER:
    case ExpressionEvaluator::EVALUATE_VALUES_LEFT:
    case ExpressionEvaluator::EVALUATE_ARITHMETIC: return 0;
    default: std::abort();
    }
}
