/*
 * parseRegistration is checked on +CREG, +CGREG and +CEREG lines, in the polled and the
 * unsolicited form. The caller has to name the form, because the polled one has an extra number
 * before the status and the text alone does not always tell. All three tables go through
 * expectFields, which compares the four fields one by one.
 */
#include "modem/RegistrationAnswer.h"

#include <gtest/gtest.h>

#include <cstdint>
#include <optional>
#include <string_view>

namespace {

// Every member starts as nullopt, so {} in a row means that nothing may be read.
struct Expected {
    std::optional<int> stat;
    std::optional<std::int64_t> area;
    std::optional<std::int64_t> cell;
    std::optional<int> act;
};

struct Case {
    std::string_view line;
    std::string_view prefix;
    RegistrationForm form;
    Expected expected;
};

// EXPECT rather than ASSERT, so one wrong field does not hide the others of the same line.
void expectFields(const Case& c)
{
    const RegistrationFields fields = parseRegistration(c.line, c.prefix, c.form);
    EXPECT_EQ(fields.stat, c.expected.stat) << c.line;
    EXPECT_EQ(fields.area, c.expected.area) << c.line;
    EXPECT_EQ(fields.cell, c.expected.cell) << c.line;
    EXPECT_EQ(fields.act, c.expected.act) << c.line;
}

constexpr auto polled = RegistrationForm::Polled;
constexpr auto urc = RegistrationForm::Unsolicited;

TEST(RegistrationAnswerTest, polledAnswersInEveryLayoutModulesUse)
{
    // The leading 2 in "2,1" is skipped and 1 is the status. Area and cell are hex with or without
    // quotes, blanks, 0x or leading zeros: "00C3" is 0xC3. Empty fields, as in "2,4,,,", are unset
    // rather than zero.
    const Case cases[] = {
        {"+CREG: 2,1,\"DC51\",\"B919\",0", "+CREG:", polled, {1, 0xDC51, 0xB919, 0}},
        {"+CREG: 2,5,DC51,B919,3", "+CREG:", polled, {5, 0xDC51, 0xB919, 3}},
        {"+CGREG: 2, 1, \"00C3\", \"1A2B\", 2", "+CGREG:", polled, {1, 0xC3, 0x1A2B, 2}},
        {"+CEREG: 2,1,\"3AC9\",\"0243800E\",7", "+CEREG:", polled, {1, 0x3AC9, 0x243800E, 7}},
        {"+CEREG: 2,1,\"0x3AC9\",\"0x243800E\",7", "+CEREG:", polled, {1, 0x3AC9, 0x243800E, 7}},
        // Reject cause, active time and periodic TAU after AcT are not read.
        {"+CEREG: 4,1,\"3AC9\",\"243800E\",7,,,\"00100100\",\"01000111\"",
         "+CEREG:",
         polled,
         {1, 0x3AC9, 0x243800E, 7}},
        {"+CREG: 0,1", "+CREG:", polled, {1, {}, {}, {}}},
        {"+CGREG: 2,0", "+CGREG:", polled, {0, {}, {}, {}}},
        {"+CREG: 2,1,\"DC51\",\"B919\"", "+CREG:", polled, {1, 0xDC51, 0xB919, {}}},
        {"+CGREG: 2,4,,,", "+CGREG:", polled, {4, {}, {}, {}}},
    };
    for (const Case& c : cases)
        expectFields(c);
}

TEST(RegistrationAnswerTest, unsolicitedFormStartsWithStat)
{
    // Here the first number is the status itself, so the area follows directly as the second
    // field.
    const Case cases[] = {
        {"+CREG: 1", "+CREG:", urc, {1, {}, {}, {}}},
        {"+CREG: 5,\"00C3\",\"1A2B\",0", "+CREG:", urc, {5, 0xC3, 0x1A2B, 0}},
        {"+CEREG: 1,\"3AC9\",\"243800E\",7", "+CEREG:", urc, {1, 0x3AC9, 0x243800E, 7}},
    };
    for (const Case& c : cases)
        expectFields(c);
}

TEST(RegistrationAnswerTest, malformedOrForeignLinesGiveWhatTheyHold)
{
    // A bad field does not stop the ones after it: ZZZZ is not hex and leaves the area unset, but
    // B919 is still read. A status of -1 is not accepted.
    const Case cases[] = {
        {"+CGREG: 2,1", "+CREG:", polled, {}},
        {"OK", "+CREG:", polled, {}},
        {"+CREG:", "+CREG:", polled, {}},
        {"+CREG: 2,1,\"ZZZZ\",\"B919\",x", "+CREG:", polled, {1, {}, 0xB919, {}}},
        {"+CREG: 2,-1,\"-\",\"\"", "+CREG:", polled, {}},
    };
    for (const Case& c : cases)
        expectFields(c);
}

} // namespace
