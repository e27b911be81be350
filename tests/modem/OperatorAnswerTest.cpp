/*
 * Two parsers for the operator answer are checked by table: parseOperator splits a +COPS line into
 * its fields, and splitNumericOperator cuts a numeric operator into MCC and MNC. Absent or
 * unreadable parts come back as nullopt or empty text instead of as an error.
 */
#include "modem/OperatorAnswer.h"

#include <gtest/gtest.h>

#include <optional>
#include <string>
#include <string_view>

namespace {

TEST(OperatorAnswerTest, copsAnswersWithAndWithoutOperatorAndAct)
{
    struct Case {
        std::string_view line;
        std::optional<int> mode;
        std::optional<int> format;
        std::string oper;
        std::optional<int> act;
    };
    // The operator may come quoted or bare. A "-" gives empty text and the x after it no act, yet
    // mode and format of that line are kept; a line with another prefix gives nothing at all.
    const Case cases[] = {
        {"+COPS: 0,2,\"26201\",7", 0, 2, "26201", 7},
        {"+COPS: 0,2,\"310410\",2", 0, 2, "310410", 2},
        {"+COPS: 0,2,26201", 0, 2, "26201", std::nullopt},
        {"+COPS: 0,0,\"Telekom.de\",7", 0, 0, "Telekom.de", 7},
        {"+COPS: 0", 0, std::nullopt, "", std::nullopt},
        {"+COPS: 2", 2, std::nullopt, "", std::nullopt},
        {"+COPS: 0,2,\"-\",x", 0, 2, "", std::nullopt},
        {"+CREG: 0,2,\"26201\",7", std::nullopt, std::nullopt, "", std::nullopt},
    };
    for (const Case& c : cases) {
        const OperatorFields fields = parseOperator(c.line);
        EXPECT_EQ(fields.mode, c.mode) << c.line;
        EXPECT_EQ(fields.format, c.format) << c.line;
        EXPECT_EQ(fields.oper, c.oper) << c.line;
        EXPECT_EQ(fields.act, c.act) << c.line;
    }
}

TEST(OperatorAnswerTest, numericOperatorSplitsAfterTheMccAndKeepsTheMncLeadingZero)
{
    struct Case {
        std::string_view oper;
        std::string mcc;
        std::string mnc;
    };
    // Only five or six digits are split: 26201 gives 262 and 01, 310410 gives 310 and 410. The
    // parts stay text, since a number would turn 01 into 1.
    const Case cases[] = {
        {"26201", "262", "01"}, {"310410", "310", "410"}, {"2620", "", ""},
        {"2620123", "", ""},    {"Telekom.de", "", ""},   {"", "", ""},
    };
    for (const Case& c : cases) {
        const NumericOperator numeric = splitNumericOperator(c.oper);
        EXPECT_EQ(numeric.mcc, c.mcc) << c.oper;
        EXPECT_EQ(numeric.mnc, c.mnc) << c.oper;
    }
}

} // namespace
