/*
 * Checks how the start-up answers become identity texts and how the maker text selects the command
 * dialect. Both functions are driven from tables: lines and the command's prefix go in and one
 * cleaned text comes out, or a maker name goes in and a dialect comes out.
 */
#include "modem/IdentityAnswer.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

TEST(IdentityAnswerTest, lastAnswerLineWithoutUrcsEchoOrItsOwnPrefix)
{
    struct Case {
        std::vector<std::string> lines;
        std::string_view prefix;
        std::string expected;
    };
    // Only the prefix of the asked command is cut off, so "Revision:" stays in the text.
    // Unsolicited lines such as RDY or RING are passed over wherever they stand; when nothing else
    // is left, the result is empty.
    const Case cases[] = {
        {{"Quectel"}, "+CGMI", "Quectel"},
        {{"  SIMCOM INCORPORATED \r"}, "+CGMI", "SIMCOM INCORPORATED"},
        {{"+CGMI: Fibocom"}, "+CGMI", "Fibocom"},
        {{"+CGSN: \"867698041234567\""}, "+CGSN", "867698041234567"},
        {{"EC25EFAR06A09M4G", "RING"}, "+CGMR", "EC25EFAR06A09M4G"},
        {{"RDY", "EC25", "+CPIN: READY", "+QIND: SMS DONE"}, "+CGMM", "EC25"},
        {{"AT+CGMM", "SIM7600E-H"}, "+CGMM", "SIM7600E-H"},
        {{"Revision: LE11B08SIM7600M22"}, "+CGMR", "Revision: LE11B08SIM7600M22"},
        {{"+CREG: 1", "RING"}, "+CGSN", ""},
        {{}, "+CGMI", ""},
    };
    for (const Case& c : cases)
        EXPECT_EQ(identityText(c.lines, c.prefix), c.expected)
            << c.prefix << " " << c.lines.size() << " lines";
}

TEST(IdentityAnswerTest, dialectFromTheMakerIgnoringCase)
{
    struct Case {
        std::string_view maker;
        ModemDialect dialect;
    };
    // The maker's name may be followed by more words, but a shortened one such as "SIMCO" falls to
    // Generic.
    const Case cases[] = {
        {"Quectel", ModemDialect::Quectel},
        {"QUECTEL Wireless Solutions", ModemDialect::Quectel},
        {"SIMCOM INCORPORATED", ModemDialect::Simcom},
        {"SimCom Wireless Solutions Ltd.", ModemDialect::Simcom},
        {"Fibocom", ModemDialect::Generic},
        {"", ModemDialect::Generic},
        {"SIMCO", ModemDialect::Generic},
    };
    for (const Case& c : cases)
        EXPECT_EQ(dialectFromMaker(c.maker), c.dialect) << c.maker;
    EXPECT_EQ(dialectText(ModemDialect::Generic), "GENERIC");
    EXPECT_EQ(dialectText(ModemDialect::Quectel), "QUECTEL");
    EXPECT_EQ(dialectText(ModemDialect::Simcom), "SIMCOM");
}

} // namespace
