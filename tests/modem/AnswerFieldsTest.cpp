/*
 * Checks with literal inputs how a modem answer line is cut into a body, fields and values. The
 * functions build on one another: answerBody removes the prefix, splitFields cuts the rest at
 * commas, fieldAt picks a field, and the value functions turn it into a number or text. A value
 * that cannot be read is expected as nothing or as empty text.
 */
#include "modem/AnswerFields.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(AnswerFieldsTest, bodyFollowsItsPrefixIgnoringCaseAndLeadingBlanks)
{
    EXPECT_EQ(answerBody("+CREG: 2,1", "+CREG:"), std::optional<std::string_view>("2,1"));
    EXPECT_EQ(answerBody("  +creg:2,1\r", "+CREG:"), std::optional<std::string_view>("2,1"));
    EXPECT_EQ(answerBody("+CGREG: 2,1", "+CREG:"), std::nullopt);
    EXPECT_EQ(answerBody("+CRE", "+CREG:"), std::nullopt);
}

TEST(AnswerFieldsTest, fieldsSplitOutsideQuotesTrimmedAndUnquoted)
{
    struct Case {
        std::string_view body;
        std::vector<std::string_view> fields;
    };
    // Commas inside quotes do not split, and an unclosed quote runs to the end of the body. Two
    // commas make three empty fields, and an empty body still gives one.
    const Case cases[] = {
        {"2,1,\"DC51\",\"B919\",0", {"2", "1", "DC51", "B919", "0"}},
        {"2, 1, \"DC51\" , B919", {"2", "1", "DC51", "B919"}},
        {"0,\"1021,52,00\"", {"0", "1021,52,00"}},
        {"\"servingcell\",\"SEARCH\"", {"servingcell", "SEARCH"}},
        {",,", {"", "", ""}},
        {"", {""}},
        {"1,\"unterminated,still one", {"1", "unterminated,still one"}},
    };
    for (const Case& c : cases)
        EXPECT_EQ(splitFields(c.body), c.fields) << c.body;
}

TEST(AnswerFieldsTest, fieldPastTheEndIsEmpty)
{
    const std::vector<std::string_view> fields = {"a"};
    EXPECT_EQ(fieldAt(fields, 0), "a");
    EXPECT_EQ(fieldAt(fields, 1), "");
    EXPECT_EQ(fieldAt(fields, 1000), "");
}

TEST(AnswerFieldsTest, numbersReadOnlyWholeFieldsAndDashOrEmptyIsNotAvailable)
{
    using Number = std::optional<std::int64_t>;
    struct Case {
        std::string_view field;
        Number decimal;
        Number hex;
    };
    // The same digits read differently: "42" is 42 in decimal and 66 in hex. A 0x prefix is
    // accepted by both readers, a sign by the decimal one alone. Values beyond 64 bits give
    // nothing instead of a cut-off number.
    const Case cases[] = {
        {"42", 42, 0x42},
        {"-73", -73, std::nullopt},
        {"+5", 5, std::nullopt},
        {"DC51", std::nullopt, 0xDC51},
        {"dc51", std::nullopt, 0xDC51},
        {"0x182d", 0x182d, 0x182d},
        {"0X182D", 0x182d, 0x182d},
        {" 7 ", 7, 7},
        {"-", std::nullopt, std::nullopt},
        {"", std::nullopt, std::nullopt},
        {"0x", std::nullopt, std::nullopt},
        {"12ab", std::nullopt, 0x12ab},
        {"1.5", std::nullopt, std::nullopt},
        {"9223372036854775807", INT64_MAX, std::nullopt},
        {"9223372036854775808", std::nullopt, std::nullopt},
        {"FFFFFFFFFFFFFFFFF", std::nullopt, std::nullopt},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(decimalValue(c.field), c.decimal) << "decimal " << c.field;
        EXPECT_EQ(hexValue(c.field), c.hex) << "hex " << c.field;
    }
}

TEST(AnswerFieldsTest, codesAreNonNegativeIntegers)
{
    EXPECT_EQ(codeValue("99"), 99);
    EXPECT_EQ(codeValue("-1"), std::nullopt);
    // 2^32 is refused, not wrapped around to 0.
    EXPECT_EQ(codeValue("4294967296"), std::nullopt);
}

TEST(AnswerFieldsTest, dashSplitsPairsButNotALeadingSign)
{
    using Pair = std::pair<std::string_view, std::string_view>;
    EXPECT_EQ(splitAtDash("460-00"), Pair("460", "00"));
    EXPECT_EQ(splitAtDash("42-42"), Pair("42", "42"));
    // The first character is never the separator, so this splits at the second dash and the third
    // stays as the sign of -3.
    EXPECT_EQ(splitAtDash("-5--3"), Pair("-5", "-3"));
    EXPECT_EQ(splitAtDash("460"), Pair("460", ""));
    // A lone dash stays whole here, while textValue reads it as empty.
    EXPECT_EQ(splitAtDash("-"), Pair("-", ""));
    EXPECT_EQ(textValue("-"), "");
    EXPECT_EQ(textValue(" Online "), "Online");
}

} // namespace
