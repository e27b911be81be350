/*
 * Scripted modem traffic is fed to a ModemLineReader to check how it sorts lines into answer
 * lines, a final result and unsolicited reports (URCs). The table test plays one command per row:
 * beginCommand, then feed and takeAnswer for each read until the answer comes, and takeUrcs at the
 * end. The other tests cover what a row cannot express: input with no command in flight, an
 * abandoned command, noise without line ends and the prefix check for registration reports.
 */
#include "modem/ModemLineReader.h"

#include <gtest/gtest.h>

#include <string>
#include <vector>

namespace {

struct Exchange {
    const char* name;
    const char* command;
    // A read may end at any byte, even between \r and \n, so a row can show that pieces are joined
    // before a line is judged.
    std::vector<std::string> reads; // what arrives, read by read
    std::vector<std::string> answerLines;
    ModemAnswer::Final final;
    // -1 when the result carries no number: OK, a plain ERROR, or a CMS error given as text.
    int errorCode;
    // In order of arrival, whether they came before or after the answer line.
    std::vector<std::string> urcs;
};

class LineLayer : public testing::TestWithParam<Exchange> {};

TEST_P(LineLayer, TellsTheAnswerFromEchoAndUrcs)
{
    const Exchange& exchange = GetParam();
    ModemLineReader reader;
    reader.beginCommand(exchange.command);
    std::optional<ModemAnswer> answer;
    for (const std::string& read : exchange.reads) {
        // Checked before each feed, so an answer completed by an earlier read fails here; only the
        // last read may complete it.
        EXPECT_FALSE(answer) << "an answer before its last read";
        reader.feed(read);
        // Once an answer is held, takeAnswer is not called again, as its result would overwrite
        // the one to be compared.
        if (!answer)
            answer = reader.takeAnswer();
    }
    // ASSERT rather than EXPECT, because the next lines dereference the optional.
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->lines, exchange.answerLines);
    EXPECT_EQ(answer->final, exchange.final);
    EXPECT_EQ(answer->errorCode, exchange.errorCode);
    EXPECT_EQ(reader.takeUrcs(), exchange.urcs);
    // The final result must also end the command, not only deliver an answer.
    EXPECT_FALSE(reader.commandInFlight());
}

// What the command looks like decides which lines are its own. AT+COPS? keeps only the +COPS:
// line, so RING, +QIND and +CREG become URCs although they arrive before its OK. AT+CGMR has free
// text, so lines without a prefix are kept. SplitOverReads is cut inside the number 222, inside a
// \r\n and inside OK, and must still give one whole line.
const Exchange exchanges[] = {
    {"PlainAnswer",
     "AT+CSQ",
     {"\r\n+CSQ: 20,99\r\n\r\nOK\r\n"},
     {"+CSQ: 20,99"},
     ModemAnswer::Final::Ok,
     -1,
     {}},
    {"EchoBeforeAte0",
     "AT+CSQ",
     {"AT+CSQ\r\r\n+CSQ: 20,99\r\n\r\nOK\r\n"},
     {"+CSQ: 20,99"},
     ModemAnswer::Final::Ok,
     -1,
     {}},
    {"SplitOverReads",
     "AT+QENG=\"servingcell\"",
     {"\r\n+QENG: \"servingcell\",\"NOCONN\",\"LTE\",\"FDD\",2",
      "22,88,243800E,20,3350,7,5,5,3AC9,-86,-13,-52,15,-\r", "\n\r\nO", "K\r\n"},
     {"+QENG: \"servingcell\",\"NOCONN\",\"LTE\",\"FDD\",222,88,243800E,20,3350,7,5,5,3AC9,-86,-13,-52,15,-"},
     ModemAnswer::Final::Ok,
     -1,
     {}},
    {"UrcsAroundTheAnswer",
     "AT+COPS?",
     {"\r\nRING\r\n+QIND: \"csq\",20,99\r\n+COPS: 0,2,\"26201\",7\r\n+CREG: 1\r\nOK\r\n"},
     {"+COPS: 0,2,\"26201\",7"},
     ModemAnswer::Final::Ok,
     -1,
     {"RING", "+QIND: \"csq\",20,99", "+CREG: 1"}},
    {"CmeError", "AT+CESQ", {"\r\n+CME ERROR: 4\r\n"}, {}, ModemAnswer::Final::CmeError, 4, {}},
    {"CmsErrorWithText",
     "AT+CESQ",
     {"\r\n+CMS ERROR: unknown\r\n"},
     {},
     ModemAnswer::Final::CmsError,
     -1,
     {}},
    {"PlainError", "AT+CPSI?", {"\r\nERROR\r\n"}, {}, ModemAnswer::Final::Error, -1, {}},
    // The polled form begins with <n>,<stat>; a URC of the same kind begins with <stat>.
    {"RegistrationAnswerAmongItsUrcs",
     "AT+CEREG?",
     {"\r\n+CEREG: 1,\"3AC9\",\"243800E\",7\r\n+CEREG: 2,1,\"3AC9\",\"243800E\",7\r\n+CEREG: "
      "5\r\n\r\nOK\r\n"},
     {"+CEREG: 2,1,\"3AC9\",\"243800E\",7"},
     ModemAnswer::Final::Ok,
     -1,
     {"+CEREG: 1,\"3AC9\",\"243800E\",7", "+CEREG: 5"}},
    {"RegistrationAnswerWithoutArea",
     "AT+CREG?",
     {"+CREG: 2,0\r\nOK\r\n"},
     {"+CREG: 2,0"},
     ModemAnswer::Final::Ok,
     -1,
     {}},
    {"FreeTextKeepsItsOwnPrefixOnly",
     "AT+CGMI",
     {"\r\nRDY\r\n+CPIN: READY\r\n+CGMI: Quectel\r\n\r\nOK\r\n"},
     {"+CGMI: Quectel"},
     ModemAnswer::Final::Ok,
     -1,
     {"RDY", "+CPIN: READY"}},
    {"FreeTextOverTwoLines",
     "AT+CGMR",
     {"\r\nSIMCOM INCORPORATED\r\nRevision:1\r\nOK\r\n"},
     {"SIMCOM INCORPORATED", "Revision:1"},
     ModemAnswer::Final::Ok,
     -1,
     {}},
    // A set command has no answer lines: a report of the same name is a URC.
    {"SetCommandHasOnlyItsResult",
     "AT+CREG=2",
     {"\r\n+CREG: 1\r\nOK\r\n"},
     {},
     ModemAnswer::Final::Ok,
     -1,
     {"+CREG: 1"}},
    {"BareLineEnds", "AT+CSQ", {"\n+CSQ: 31,0\n\nOK\n"}, {"+CSQ: 31,0"}, ModemAnswer::Final::Ok, -1, {}},
};

INSTANTIATE_TEST_SUITE_P(Exchanges, LineLayer, testing::ValuesIn(exchanges),
                         [](const testing::TestParamInfo<Exchange>& info) {
                             // GoogleTest makes this part of the test name, so each row's name
                             // must be unique and hold only letters, digits and underscores.
                             return std::string(info.param.name);
                         });

// The reader outlives its commands, so both halves of this test use one reader: state left by the
// first steps would show up in the later answer. The first OK, with no command to finish, is
// neither an answer nor a URC.
TEST(LineLayerOutsideExchanges, LinesWithoutACommandAreUrcsAndALateResultBelongsToNothing)
{
    ModemLineReader reader;
    reader.feed("\r\n+CREG: 1,\"00C3\",\"0001A2B4\",0\r\nOK\r\n");
    EXPECT_FALSE(reader.takeAnswer());
    EXPECT_EQ(reader.takeUrcs(), std::vector<std::string>{"+CREG: 1,\"00C3\",\"0001A2B4\",0"});

    // An abandoned (timed-out) command's late answer does not finish the next one.
    reader.beginCommand("AT+CSQ");
    // The abandon falls in the middle of a line. Neither this half nor the rest that arrives
    // afterwards may appear in the answer to AT+CESQ.
    reader.feed("+CSQ: 2");
    reader.abandonCommand();
    reader.feed("0,99\r\nOK\r\n");
    EXPECT_FALSE(reader.takeAnswer());
    reader.beginCommand("AT+CESQ");
    reader.feed("+CESQ: 99,99,255,255,20,50\r\nOK\r\n");
    const std::optional<ModemAnswer> answer = reader.takeAnswer();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->lines, std::vector<std::string>{"+CESQ: 99,99,255,255,20,50"});
}

TEST(LineLayerOutsideExchanges, NoiseWithoutLineEndsIsCutIntoBoundedLines)
{
    ModemLineReader reader;
    // Three full pieces and a rest of 10 characters make four lines; the rest becomes a line only
    // with the \r\n fed next.
    reader.feed(std::string(3 * ModemLineReader::kMaxLineLength + 10, 'x'));
    reader.feed("\r\n");
    const std::vector<std::string> urcs = reader.takeUrcs();
    ASSERT_EQ(urcs.size(), 4u);
    for (const std::string& urc : urcs)
        EXPECT_LE(urc.size(), ModemLineReader::kMaxLineLength);
}

TEST(LineLayerOutsideExchanges, RegistrationUrcsAreKnownByTheirPrefix)
{
    EXPECT_TRUE(ModemLineReader::isRegistrationUrc("+CREG: 1"));
    EXPECT_TRUE(ModemLineReader::isRegistrationUrc("+CGREG: 5,\"00C3\",\"1A2B\""));
    EXPECT_TRUE(ModemLineReader::isRegistrationUrc("+CEREG: 2"));
    EXPECT_FALSE(ModemLineReader::isRegistrationUrc("+QIND: \"csq\",20,99"));
    EXPECT_FALSE(ModemLineReader::isRegistrationUrc("RING"));
}

} // namespace
