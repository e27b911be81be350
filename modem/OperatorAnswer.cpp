/*
 * Reads the fields of an operator answer by position and, as a separate step, splits a numeric
 * operator into country and network code. The two are apart because the operator text may just as
 * well be a name.
 */
#include "modem/OperatorAnswer.h"

#include "modem/AnswerFields.h"

#include <algorithm>

namespace {

constexpr std::size_t mccDigits = 3;

} // namespace

OperatorFields parseOperator(std::string_view line)
{
    OperatorFields result;
    const std::optional<std::string_view> body = answerBody(line, "+COPS:");
    if (!body)
        return result;
    const std::vector<std::string_view> fields = splitFields(*body);
    result.mode = codeValue(fieldAt(fields, 0));
    result.format = codeValue(fieldAt(fields, 1));
    result.oper = std::string(textValue(fieldAt(fields, 2)));
    result.act = codeValue(fieldAt(fields, 3));
    return result;
}

NumericOperator splitNumericOperator(std::string_view oper)
{
    oper = trimBlanks(oper);
    const bool allDigits = std::all_of(oper.begin(), oper.end(), [](char c) { return c >= '0' && c <= '9'; });
    // all_of holds for an empty text too, so the length test is what rejects it. "310410" passes
    // and gives 310 and 410.
    if (!allDigits || oper.size() < 5 || oper.size() > 6)
        return {};
    return {std::string(oper.substr(0, mccDigits)), std::string(oper.substr(mccDigits))};
}
