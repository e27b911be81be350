/*
 * Reads a registration line by position, counting from a start that depends on whether the line
 * was polled or unsolicited.
 */
#include "modem/RegistrationAnswer.h"

#include "modem/AnswerFields.h"

RegistrationFields parseRegistration(std::string_view line, std::string_view prefix, RegistrationForm form)
{
    RegistrationFields result;
    const std::optional<std::string_view> body = answerBody(line, prefix);
    if (!body)
        return result;
    const std::vector<std::string_view> fields = splitFields(*body);
    // In the polled `2,1,"DC51","B919",0` the 2 is skipped, so stat is 1 and area is 0xDC51, or
    // 56401. With the wrong form every field shifts by one.
    const std::size_t first = form == RegistrationForm::Polled ? 1 : 0;
    result.stat = codeValue(fieldAt(fields, first));
    result.area = hexValue(fieldAt(fields, first + 1));
    result.cell = hexValue(fieldAt(fields, first + 2));
    result.act = codeValue(fieldAt(fields, first + 3));
    return result;
}
