/*
 * Runs the simulated modem as a separate process and talks AT commands to it over its device,
 * comparing the replies with exact text or with patterns. A test builds a Module with command line
 * options, calls startUp() so that echo is off and registration answers carry the cell, then sends
 * single requests or whole poll cycles. Raw replies pass through answerLines() or onlyLine(),
 * which check the frame and strip it. Two tables drive the parameterised tests, one row per
 * dialect and one per fault switch. The last tests use SimulatorPeer directly, because there the
 * process must refuse its options and exit.
 */
#include "SimulatorPeer.h"

#include <gtest/gtest.h>

#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <functional>
#include <map>
#include <regex>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace simtest;

// The value 2 makes the registration answers include area, cell id and access technology, which
// the tests compare. After a restart these settings are lost and the answers begin with 0 again.
const std::vector<std::string> startUpSettings = {"AT+CMEE=1", "AT+CREG=2", "AT+CGREG=2", "AT+CEREG=2",
                                                  "AT+COPS=3,2"};
// AT+COPS? stands first, and the cell fault row shows that asking it again is enough to reach the
// next cycle. Keep it in front when adding commands.
const std::vector<std::string> standardPoll = {"AT+COPS?",  "AT+CREG?", "AT+CGREG?",
                                               "AT+CEREG?", "AT+CSQ",   "AT+CESQ"};

// The information lines of an answer framed as "\r\n<line>\r\n...\r\n\r\nOK\r\n"; the test
// fails when the frame is anything else.
std::vector<std::string> answerLines(const std::string& answer)
{
    std::vector<std::string> lines;
    const std::string ok = "\r\n\r\nOK\r\n";
    // An answer without information lines has a shorter frame than the general one, so it is
    // recognised before the check below would reject it.
    if (answer == "\r\nOK\r\n") {
        return lines;
    }
    EXPECT_TRUE(answer.rfind("\r\n", 0) == 0 && endsWith(answer, ok)) << answer;
    // The expectation above records a failure but does not stop the function. Without this return,
    // the subtraction below would wrap around for a short answer. Two characters open the frame
    // and eight close it, so anything under ten holds no line.
    if (answer.size() < 2 + ok.size()) {
        return lines;
    }
    const std::string body = answer.substr(2, answer.size() - 2 - ok.size());
    for (size_t at = 0;;) {
        const size_t end = body.find("\r\n", at);
        // On the last line `end` is npos, and npos minus `at` is still far larger than the rest of
        // the body, so substr takes everything up to the end.
        lines.push_back(body.substr(at, end - at));
        if (end == std::string::npos) {
            break;
        }
        at = end + 2;
    }
    return lines;
}

std::string onlyLine(const std::string& answer)
{
    const auto lines = answerLines(answer);
    EXPECT_EQ(lines.size(), 1u) << answer;
    // front() on an empty vector is undefined, so a missing line becomes an empty string and the
    // caller's own comparison fails as well.
    return lines.empty() ? std::string() : lines.front();
}

// Starts the module up as KVT does: "AT" echoed, echo off, the settings, the identification.
class Module : public SimulatorPeer {
  public:
    explicit Module(std::vector<std::string> options) : SimulatorPeer(std::move(options)) {}

    // An ASSERT leaves only this function, so callers wrap the call in ASSERT_NO_FATAL_FAILURE to
    // stop their test too. The order matters: the first two replies still carry the echo, "AT\r"
    // before "\r\nOK\r\n", and the settings are compared without one.
    void startUp()
    {
        ASSERT_TRUE(openDevice()) << path();
        ASSERT_EQ(request("AT"), "AT\r\r\nOK\r\n") << "echo is on until ATE0";
        ASSERT_EQ(request("ATE0"), "ATE0\r\r\nOK\r\n");
        for (const std::string& setting : startUpSettings) {
            ASSERT_EQ(request(setting), "\r\nOK\r\n") << setting;
        }
    }

    // One poll cycle: the answer of each command by its command.
    std::map<std::string, std::string> cycle(const std::vector<std::string>& engineering)
    {
        // Commands go out in list order, the standard ones first, but the map is sorted by
        // command, so walking it does not give the order of sending. A command listed twice would
        // keep only its last answer.
        std::map<std::string, std::string> answers;
        for (const auto* commands : {&standardPoll, &engineering}) {
            for (const std::string& command : *commands) {
                answers[command] = request(command);
            }
        }
        return answers;
    }
};

long long fromHex(const std::string& text)
{
    // stoll stops at the first character that is not a hex digit and throws when there is none at
    // the start, which gtest reports as a failed test.
    return std::stoll(text, nullptr, 16);
}

// Counts from the right, doubling every second digit and taking 9 off a result above 9. For "18"
// the 8 stays and the 1 becomes 2, giving 10, which is valid. An empty string sums to 0 and
// passes, so callers check the length first.
bool luhnValid(const std::string& digits)
{
    int sum = 0;
    for (size_t i = 0; i < digits.size(); ++i) {
        int digit = digits[digits.size() - 1 - i] - '0';
        if (i % 2 == 1) {
            digit = digit * 2 > 9 ? digit * 2 - 9 : digit * 2;
        }
        sum += digit;
    }
    return sum % 10 == 0;
}

// One row of the dialect table. The options and the expected maker come from its strings, and the
// patterns are applied with regex_match, so they must cover a whole line or field group.
struct DialectCase {
    const char* name;
    const char* maker;
    std::vector<std::string> engineering;
    std::regex registration; // the location part of +CREG? etc. on the current cell
    // Read in two ways. With a single engineering command, entry k belongs to line k of the answer
    // and the last entry serves all further lines. With several commands, entry i belongs to every
    // line that command i returns.
    std::vector<std::regex> engineeringLines;
};

// gtest finds this by the type's namespace and prints the row's name instead of its raw bytes.
void PrintTo(const DialectCase& row, std::ostream* out)
{
    *out << row.name;
}

// The cell id has seven hex digits with technology 7 and four with technology 0, so a mixed pair
// fails. The outer brackets keep the alternation together when "1," is put in front.
const std::string lteOrGsmReg = R"re(("[0-9A-F]{4}","[0-9A-F]{7}",7|"[0-9A-F]{4}","[0-9A-F]{4}",0))re";

// Line formats, written in pieces that each stay on one line.
const std::string lteServing = std::string(R"re(\+QENG: "servingcell","(NOCONN|CONNECT)","LTE","FDD",)re") +
                               R"re(262,01,[0-9A-F]{7},\d{1,3},\d+,(3|20),[35],[35],)re" +
                               R"re([0-9A-F]{4},-\d+,-\d+,-\d+,-?\d+,(-|-?\d+))re";
// `[0-]?` accepts a 0, a dash or an empty field, and `(-?\d+|-)` a number or a lone dash for a
// value that is not given.
const std::string gsmServing = std::string(R"re(\+QENG: "servingcell","(NOCONN|CONNECT)","GSM",262,01,)re") +
                               R"re([0-9A-F]{4},[0-9A-F]{4},\d+,\d+,[0-]?,-\d+,)re" +
                               R"re((-?\d+|-),(-?\d+|-),\d,-?\d+,-?\d+,1(,(-?\d+|-)){9},"[-A-Z_]+")re";
// The tail allows three or four numbers, so intra and inter lines of different length both match.
const std::string lteNeighbour = std::string(R"re(\+QENG: "neighbourcell (intra|inter)","LTE",)re") +
                                 R"re((1300|6300),\d+,-\d+,-\d+,-\d+,-?\d+,-?\d+(,\d+){3,4})re";
// This form carries no network or cell identity, unlike the GSM neighbour line seen from a GSM
// cell below.
const std::string gsmNeighbourOfLte =
    R"re(\+QENG: "neighbourcell","GSM",\d+,1,8,8,255,[0-]?,\d+,-\d+,-?\d+)re";
// The level must be negative here. The row for the rxlev index switch has its own pattern, where
// the same field is unsigned.
const std::string gsmNeighbourOfGsm = std::string(R"re(\+QENG: "neighbourcell","GSM",262,01,)re") +
                                      R"re([0-9A-F]{4},[0-9A-F]{4},\d+,\d+,-\d+,-?\d+,-?\d+,-,-)re";
const std::string cpsiLte = std::string(R"re(\+CPSI: LTE,Online,262-01,0x[0-9a-f]{4},\d+,\d+,)re") +
                            R"re(EUTRAN-BAND(3|20),(1300|6300),[35],[35],-\d+,-\d+,-\d+,-?\d+)re";
// The last field is two numbers joined by a dash, and either may be negative, so "12--3" matches
// as well as "12-3".
const std::string cpsiGsm = std::string(R"re(\+CPSI: GSM,Online,262-01,0x[0-9a-f]{4},\d+,)re") +
                            R"re(\d+ (EGSM 900|DCS 1800),-\d+,0,-?\d+--?\d+)re";
const std::string cengServing = std::string(R"re(\+CENG: 0,"\d{4},\d{2},\d{2},262,01,\d{2},)re") +
                                R"re([0-9a-f]{4},\d{2},\d{2},[0-9a-f]{4},\d+")re";
// Index 0 is left to the serving cell, so neighbours start at 1 and end at 6.
const std::string cengNeighbour = R"re(\+CENG: [1-6],"\d{4},\d{2},\d{2},[0-9a-f]{4},262,01,[0-9a-f]{4}")re";

// The patterns are joined from the strings above at start-up. Within one source file such objects
// are initialised from top to bottom, so this table has to stay below them.
const DialectCase dialects[] = {
    {"generic", "Telit", {}, std::regex(R"re(1, "[0-9A-F]{4}", "[0-9A-F]{4,7}", [07])re"), {}},
    {"quectel",
     "Quectel",
     {"AT+QENG=\"servingcell\"", "AT+QENG=\"neighbourcell\""},
     std::regex("1," + lteOrGsmReg),
     {std::regex(lteServing + "|" + gsmServing),
      std::regex(lteNeighbour + "|" + gsmNeighbourOfLte + "|" + gsmNeighbourOfGsm)}},
    {"simcom-cpsi",
     "SIMCOM INCORPORATED",
     {"AT+CPSI?"},
     std::regex("1," + lteOrGsmReg),
     {std::regex(cpsiLte + "|" + cpsiGsm)}},
    {"simcom-ceng",
     "SIMCOM INCORPORATED",
     {"AT+CENG?"},
     std::regex(R"re(1,"[0-9A-F]{4}","[0-9A-F]{4}",0)re"),
     {std::regex(R"(\+CENG: 1,1)"), std::regex(cengServing), std::regex(cengNeighbour)}},
};

class ModemDialects : public ::testing::TestWithParam<DialectCase> {};

// At this speed the module can change cells between cycles, so the access technology is read
// afresh from AT+COPS? in each cycle and decides which patterns apply to the other answers.
TEST_P(ModemDialects, startUpAndPollCycleAnswerInTheDialectsFormats)
{
    const DialectCase& dialect = GetParam();
    Module module({"--dialect", dialect.name, "--speed", "3000", "--seed", "4"});
    ASSERT_NO_FATAL_FAILURE(module.startUp());
    EXPECT_EQ(onlyLine(module.request("AT+CGMI")), dialect.maker);
    EXPECT_FALSE(onlyLine(module.request("AT+CGMM")).empty());
    EXPECT_FALSE(onlyLine(module.request("AT+CGMR")).empty());
    const std::string imei = onlyLine(module.request("AT+CGSN"));
    // The pattern comes first in the condition, so luhnValid() gets exactly fifteen digits and
    // never an empty or non-numeric string.
    EXPECT_TRUE(std::regex_match(imei, std::regex(R"(\d{15})")) && luhnValid(imei)) << imei;
    // Picks out the simcom-ceng row by its command. Its report is switched on before the first
    // cycle, and the first line of each later answer, "+CENG: 1,1", must show that setting.
    // AT+CPSI? has to fail here although the other SIMCom dialect answers it.
    if (dialect.engineering.size() == 1 && dialect.engineering[0] == "AT+CENG?") {
        EXPECT_EQ(module.request("AT+CPSI?"), "\r\nERROR\r\n");
        EXPECT_EQ(module.request("AT+CENG=1,1"), "\r\nOK\r\n");
    }
    // The generic dialect puts a space after the comma, so its prefix is "+CREG: 2, " where the
    // others have "+CREG: 2,".
    const std::string separator = std::string(dialect.name) == "generic" ? ", " : ",";
    for (int cycle = 0; cycle < 12; ++cycle) {
        auto answers = module.cycle(dialect.engineering);
        std::smatch operatorMatch;
        const std::string operatorLine = onlyLine(answers["AT+COPS?"]);
        ASSERT_TRUE(
            std::regex_match(operatorLine, operatorMatch, std::regex(R"re(\+COPS: 0,2,"26201",([07]))re")))
            << operatorLine;
        const bool lte = operatorMatch[1] == "7";
        for (const char* name : {"CREG", "CGREG", "CEREG"}) {
            const std::string line = onlyLine(answers[std::string("AT+") + name + "?"]);
            const std::string prefix = std::string("+") + name + ": 2" + separator;
            ASSERT_EQ(line.rfind(prefix, 0), 0u) << line;
            // On a GSM cell the LTE registration is a bare 0 without a location, so the row's
            // location pattern must not be applied to it.
            if (!lte && std::string(name) == "CEREG") {
                EXPECT_EQ(line.substr(prefix.size()), "0") << "not on LTE";
            } else {
                EXPECT_TRUE(std::regex_match(line.substr(prefix.size()), dialect.registration)) << line;
            }
        }
        EXPECT_TRUE(
            std::regex_match(onlyLine(answers["AT+CSQ"]), std::regex(R"(\+CSQ: ([0-9]|[12][0-9]|3[01]),99)")))
            << answers["AT+CSQ"];
        // The two technologies fill different fields. On LTE the last two hold 0 to 34 and 0 to 97
        // and the rest say unknown; on GSM only the first holds a value, 0 to 63.
        const std::regex cesq(
            lte ? R"(\+CESQ: 99,99,255,255,([0-9]|[12][0-9]|3[0-4]),([0-9]|[1-8][0-9]|9[0-7]))"
                : R"(\+CESQ: ([0-9]|[1-5][0-9]|6[0-3]),99,255,255,255,255)");
        EXPECT_TRUE(std::regex_match(onlyLine(answers["AT+CESQ"]), cesq)) << answers["AT+CESQ"];
        for (size_t i = 0; i < dialect.engineering.size(); ++i) {
            const auto lines = answerLines(answers[dialect.engineering[i]]);
            for (size_t k = 0; k < lines.size(); ++k) {
                const std::regex& format =
                    dialect.engineeringLines[std::min(k, dialect.engineeringLines.size() - 1)];
                // With two commands the line number says nothing about the format, so the
                // command's index selects the pattern instead.
                const std::regex& pattern =
                    dialect.engineering.size() == 1 ? format : dialect.engineeringLines[i];
                EXPECT_TRUE(std::regex_match(lines[k], pattern)) << lines[k];
            }
        }
    }
}

INSTANTIATE_TEST_SUITE_P(EachDialect, ModemDialects, ::testing::ValuesIn(dialects), [](const auto& info) {
    std::string name = info.param.name;
    // gtest allows only letters, digits and underscores in these names, so "simcom-cpsi" becomes
    // "simcomcpsi".
    std::erase(name, '-');
    return name;
});

TEST(ModemSimulator, engineeringCommandsOfAnotherDialectAnswerError)
{
    // Each list holds commands that belong to other dialects, or to none, such as AT+BOGUS.
    const std::map<std::string, std::vector<std::string>> foreign = {
        {"generic", {"AT+QENG=\"servingcell\"", "AT+CPSI?", "AT+CENG?", "AT%EM=2,1"}},
        {"quectel", {"AT+CPSI?", "AT+CENG=1,1", "AT+CENG?"}},
        {"simcom-cpsi", {"AT+QENG=\"servingcell\"", "AT+QENG=\"neighbourcell\"", "AT+CENG?"}},
        {"simcom-ceng", {"AT+CPSI?", "AT+QENG=\"neighbourcell\"", "AT+BOGUS"}},
    };
    for (const auto& [dialect, commands] : foreign) {
        Module module({"--dialect", dialect});
        ASSERT_NO_FATAL_FAILURE(module.startUp());
        for (const std::string& command : commands) {
            EXPECT_EQ(module.request(command), "\r\nERROR\r\n") << dialect << " " << command;
        }
        // A refused command must leave the dialogue usable and the echo still off.
        EXPECT_EQ(module.request("AT"), "\r\nOK\r\n") << dialect;
    }
}

// The serving cell of a Quectel engineering answer: RAT, area, cell id, RSRP or rxlev.
struct QuectelServing {
    bool lte = false;
    long long area = 0;
    long long id = 0;
    int level = 0;
};

// Splits at commas without regard to quotes, which works because no quoted field in these lines
// contains one. The technology in field 2 decides where the other values stand. A line with too
// few fields makes at() throw, which fails the test.
QuectelServing quectelServing(const std::string& line)
{
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
        const size_t comma = line.find(',', at);
        fields.push_back(line.substr(at, comma - at));
        if (comma == std::string::npos) {
            break;
        }
        at = comma + 1;
    }
    QuectelServing serving;
    // The split leaves the quotes on the field, so they are part of the comparison.
    serving.lte = fields.at(2) == "\"LTE\"";
    // On LTE the cell id comes before the area, with six fields between field 6 and field 12; on
    // GSM the area in field 5 comes directly before the id in field 6.
    if (serving.lte) {
        serving.id = fromHex(fields.at(6));
        serving.area = fromHex(fields.at(12));
        serving.level = std::stoi(fields.at(13));
    } else {
        serving.area = fromHex(fields.at(5));
        serving.id = fromHex(fields.at(6));
        serving.level = std::stoi(fields.at(10));
    }
    return serving;
}

// The engineering answer is taken as the reference and the expected text of the other answers is
// built from it, so a cell change in the middle of a cycle shows up as a mismatch.
TEST(ModemSimulator, fastDriveHandsOverBetweenLteAndGsmWithEveryAnswerOfACycleOnTheSameCell)
{
    Module module({"--dialect", "quectel", "--speed", "3000", "--seed", "7"});
    ASSERT_NO_FATAL_FAILURE(module.startUp());
    int toGsm = 0, toLte = 0;
    bool previousLte = false;
    for (int cycle = 0; cycle < 40; ++cycle) {
        auto answers = module.cycle({"AT+QENG=\"servingcell\""});
        const QuectelServing serving = quectelServing(onlyLine(answers["AT+QENG=\"servingcell\""]));
        const std::string act = serving.lte ? "7" : "0";
        EXPECT_EQ(onlyLine(answers["AT+COPS?"]), "+COPS: 0,2,\"26201\"," + act);
        char location[64];
        // The star takes the width from the arguments, padding the id to seven digits on LTE and
        // four on GSM. An LTE id of 0x12AB is therefore expected as "00012AB".
        std::snprintf(location, sizeof location, "1,\"%04llX\",\"%0*llX\",%s", serving.area,
                      serving.lte ? 7 : 4, serving.id, act.c_str());
        // CEREG has no location on GSM, so the packet registration is checked there through CGREG.
        EXPECT_EQ(onlyLine(answers[serving.lte ? "AT+CEREG?" : "AT+CGREG?"]),
                  std::string(serving.lte ? "+CEREG: 2," : "+CGREG: 2,") + location);
        EXPECT_EQ(onlyLine(answers["AT+CREG?"]), std::string("+CREG: 2,") + location);
        const std::string cesq = onlyLine(answers["AT+CESQ"]);
        // Turns dBm into the index that CESQ uses. An RSRP of -100 becomes 41, and a GSM level of
        // -85 becomes 26. The LTE index stands last in the answer and the GSM one first, hence the
        // two separate checks.
        const std::string level = std::to_string(serving.level + (serving.lte ? 141 : 111));
        EXPECT_TRUE(endsWith(cesq, serving.lte ? "," + level : "")) << cesq << " RSRP " << serving.level;
        EXPECT_TRUE(serving.lte || cesq.rfind("+CESQ: " + level + ",", 0) == 0)
            << cesq << " rxlev " << serving.level;
        // The first cycle has nothing before it. Without this guard a start on LTE would count as
        // a handover, since previousLte begins as false.
        if (cycle > 0) {
            toGsm += previousLte && !serving.lte;
            toLte += !previousLte && serving.lte;
        }
        previousLte = serving.lte;
    }
    EXPECT_GE(toGsm, 1);
    EXPECT_GE(toLte, 1);
}

TEST(ModemSimulator, equalSeedsGiveEqualAnswers)
{
    std::vector<std::string> runs[2];
    // Each run gets its own Module, so nothing but the equal options links them. The answers are
    // appended in the map's sorted order, which is the same in both runs, so the vectors can be
    // compared element by element.
    for (auto& run : runs) {
        Module module({"--dialect", "simcom-cpsi", "--seed", "9", "--speed", "300"});
        ASSERT_NO_FATAL_FAILURE(module.startUp());
        for (int cycle = 0; cycle < 3; ++cycle) {
            for (const auto& [command, answer] : module.cycle({"AT+CPSI?"})) {
                run.push_back(answer);
            }
        }
    }
    EXPECT_EQ(runs[0], runs[1]);
}

// One row per switch: the options for the process and the check that must hold with them.
struct ModemFault {
    const char* name;
    std::vector<std::string> options;
    std::function<void(Module&)> check;
    // Rows that leave this out get the full start-up, whose comparisons are exact. A switch that
    // adds text to the replies must set it to false.
    bool startedUp = true; // else the check opens the device and starts the dialogue itself
};

void PrintTo(const ModemFault& row, std::ostream* out)
{
    *out << row.name;
}

const ModemFault faults[] = {
    {"errorCommand",
     {"--dialect", "quectel", "--error-command", "at+qeng=\"servingcell\"", "--error-command", "AT+CSQ"},
     [](Module& m) {
         // The option spells this command in lower case while the request uses upper case, so the
         // row also shows that letter case is ignored. AT+CESQ is not named and must still be
         // answered.
         EXPECT_EQ(m.request("AT+QENG=\"servingcell\""), "\r\nERROR\r\n");
         EXPECT_EQ(m.request("AT+CSQ"), "\r\nERROR\r\n");
         EXPECT_EQ(answerLines(m.request("AT+CESQ")).size(), 1u);
     }},
    {"cmeErrorCommand",
     {"--dialect", "generic", "--cme-error-command", "AT+CESQ=4"},
     [](Module& m) {
         // The option's value is split at the equals sign into the command and the number
         // reported.
         EXPECT_EQ(m.request("AT+CESQ"), "\r\n+CME ERROR: 4\r\n");
         EXPECT_EQ(answerLines(m.request("AT+CSQ")).size(), 1u);
     }},
    {"timeoutCommand",
     {"--dialect", "simcom-cpsi", "--timeout-command", "AT+CPSI?"},
     [](Module& m) {
         // send() is used because no final result will come to wait for, and the carriage return
         // is written out by hand. The AT afterwards shows that only the named command stays
         // silent.
         m.send("AT+CPSI?\r");
         EXPECT_EQ(m.readOnce(1000), "");
         EXPECT_EQ(m.request("AT"), "\r\nOK\r\n");
     }},
    {"noService",
     {"--dialect", "quectel", "--no-service"},
     [](Module& m) {
         const std::map<std::string, std::string> expected = {
             {"AT+COPS?", "+COPS: 0"},
             {"AT+CREG?", "+CREG: 2,2"},
             {"AT+CEREG?", "+CEREG: 2,2"},
             {"AT+CSQ", "+CSQ: 99,99"},
             {"AT+CESQ", "+CESQ: 99,99,255,255,255,255"},
             {"AT+QENG=\"servingcell\"", "+QENG: \"servingcell\",\"SEARCH\""},
         };
         for (const auto& [command, line] : expected) {
             EXPECT_EQ(m.request(command), "\r\n" + line + "\r\n\r\nOK\r\n") << command;
         }
         // Without a serving cell there are no neighbours to list, and that is a plain OK rather
         // than an error.
         EXPECT_EQ(m.request("AT+QENG=\"neighbourcell\""), "\r\nOK\r\n");
     }},
    {"noServiceSimcom",
     {"--dialect", "simcom-cpsi", "--no-service"},
     [](Module& m) { EXPECT_EQ(onlyLine(m.request("AT+CPSI?")), "+CPSI: NO SERVICE,Online"); }},
    {"simcomTenths",
     {"--dialect", "simcom-cpsi", "--simcom-tenths", "--seed", "2"},
     [](Module& m) {
         m.request("AT+COPS?");
         const std::string cesq = onlyLine(m.request("AT+CESQ"));
         std::smatch fields;
         const std::string line = onlyLine(m.request("AT+CPSI?"));
         // The leading `.*` gives back just enough for the last four fields to match, so the
         // groups hold RSRQ, RSRP and RSSI however many fields come before them.
         ASSERT_TRUE(
             std::regex_match(line, fields, std::regex(R"(\+CPSI: LTE,.*,(-\d+),(-\d+),(-\d+),-?\d+)")))
             << line << " (seed 2 starts on LTE)";
         // The limits lie beyond what whole decibels would reach: an RSRP of -100 stays above
         // -200, while in tenths it reads -1000.
         EXPECT_LT(std::stoi(fields[1]), -40) << "RSRQ in tenths";
         EXPECT_LT(std::stoi(fields[2]), -200) << "RSRP in tenths";
         EXPECT_LT(std::stoi(fields[3]), -150) << "RSSI in tenths";
         const int rsrpIndex = std::stoi(cesq.substr(cesq.rfind(',') + 1));
         // CESQ rounds to whole steps, so half a decibel is allowed. With tenths of -1003 and an
         // index of 41, the values are -100.3 and -100.
         EXPECT_NEAR(std::stoi(fields[2]) / 10.0, rsrpIndex - 141, 0.5) << cesq;
     }},
    {"quectelRxlevIndex",
     {"--dialect", "quectel", "--quectel-rxlev-index", "--seed", "1"},
     [](Module& m) {
         m.request("AT+COPS?");
         const std::string cesq = onlyLine(m.request("AT+CESQ"));
         const auto serving = answerLines(m.request("AT+QENG=\"servingcell\""));
         ASSERT_EQ(serving.size(), 1u);
         // The comparison below needs the GSM layout, where the level is the first CESQ value.
         // Another seed could start on LTE and would stop here.
         ASSERT_NE(serving[0].find("\"GSM\""), std::string::npos) << "seed 1 starts on GSM";
         const int rxlev = quectelServing(serving[0]).level;
         // With this switch the level is already the index, so it must equal the CESQ value
         // without the 111 added elsewhere.
         EXPECT_EQ("+CESQ: " + std::to_string(rxlev) + ",", cesq.substr(0, cesq.find(',') + 1)) << serving[0];
         for (const std::string& line : answerLines(m.request("AT+QENG=\"neighbourcell\""))) {
             EXPECT_TRUE(std::regex_match(line, std::regex(R"(.*,"GSM",262,01,\w+,\w+,\d+,\d+,\d+,.*)")))
                 << line;
         }
     }},
    {"urcs",
     {"--dialect", "quectel", "--urcs"},
     [](Module& m) {
         // The row opens the device itself because unsolicited lines may stand inside any reply,
         // which the exact comparisons of startUp() would reject. Here only the end of the text is
         // checked.
         ASSERT_TRUE(m.openDevice());
         std::string all;
         for (const char* command : {"ATE0", "AT+CREG=2", "AT+CGREG=2"}) {
             all += m.request(command);
             ASSERT_TRUE(endsWith(all, "\r\nOK\r\n")) << all;
         }
         for (int i = 0; i < 12; ++i) {
             all += m.request(i % 2 ? "AT+CREG?" : "AT+CSQ");
             // The pause leaves time for lines that arrive between two requests, and the read with
             // no waiting time then collects whatever is there.
             std::this_thread::sleep_for(std::chrono::milliseconds(60));
             all += m.readOnce(0);
         }
         EXPECT_NE(all.find("\r\nRING\r\n\r\nOK\r\n"), std::string::npos) << "just before an answer";
         EXPECT_NE(all.find("\r\n+QIND: \"csq\","), std::string::npos);
         // An unsolicited line has no leading mode number, so "+CREG: 1," is told apart from an
         // answer, which begins "+CREG: 2,1,".
         EXPECT_TRUE(
             std::regex_search(all, std::regex(R"re(\r\n\+C?G?REG: 1,"[0-9A-F]{4}","[0-9A-F]+",[07]\r\n)re")))
             << all;
         EXPECT_TRUE(std::regex_search(all, std::regex(R"(\r\nOK\r\n\r\n(RING|\+\S.*)\r\n)")))
             << "one on its own";
     },
     false},
    {"cellFault",
     {"--dialect", "quectel", "--cell-fault", "foreign-mcc", "--cell-fault-after", "1"},
     [](Module& m) {
         // With a value of 1 the first cycle is still normal, and the second AT+COPS? shows the
         // changed network code.
         EXPECT_EQ(onlyLine(m.request("AT+COPS?")), "+COPS: 0,2,\"26201\",7");
         EXPECT_EQ(onlyLine(m.request("AT+COPS?")), "+COPS: 0,2,\"00101\",7") << "from the second cycle";
     }},
    {"splitAnswers",
     {"--dialect", "quectel", "--split-answers"},
     [](Module& m) {
         m.send("AT+QENG=\"servingcell\"\r");
         std::vector<std::string> pieces;
         std::string whole;
         // Reads until the joined text ends in a final result. An empty read means a second
         // without data and ends the check, so a stalled answer cannot loop forever.
         while (!finalResultEnds(whole)) {
             const std::string piece = m.readOnce(1000);
             ASSERT_FALSE(piece.empty()) << whole;
             pieces.push_back(piece);
             whole += piece;
         }
         EXPECT_GE(pieces.size(), 5u);
         // Joined together, the pieces must form the same frame as an answer sent in one go.
         EXPECT_EQ(answerLines(whole).size(), 1u);
     }},
};

class ModemFaults : public ::testing::TestWithParam<ModemFault> {};

TEST_P(ModemFaults, switchChangesTheAnswersAsDocumented)
{
    Module module(GetParam().options);
    if (GetParam().startedUp) {
        ASSERT_NO_FATAL_FAILURE(module.startUp());
    }
    GetParam().check(module);
}

INSTANTIATE_TEST_SUITE_P(Switches, ModemFaults, ::testing::ValuesIn(faults),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ModemSimulator, hangsUpAfterTheNamedPollCycleAndComesBackBehindTheLinkLater)
{
    // mkdtemp writes the real name over the X characters, so this has to be a writable array and
    // not a pointer to a literal.
    char folder[] = "/tmp/modem-sim-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string link = std::string(folder) + "/modem";
    {
        // The inner block ends the Module before rmdir, which removes a folder only when it is
        // empty.
        Module module(
            {"--dialect", "generic", "--symlink", link, "--hang-up-after", "2", "--return-after-ms", "700"});
        ASSERT_NO_FATAL_FAILURE(module.startUp());
        module.cycle({});
        for (const std::string& command : standardPoll) {
            ASSERT_EQ(answerLines(module.request(command)).size(), 1u)
                << "the second cycle is answered in full";
        }
        bool ended = false;
        // Each read waits at most 200 ms and reports through `ended` when the device is gone; the
        // loop gives up after two seconds.
        for (const auto start = Clock::now(); !ended && msSince(start) < 2000;) {
            module.readOnce(200, &ended);
        }
        EXPECT_TRUE(ended);
        const auto gone = Clock::now();
        struct stat status {};
        // lstat looks at the link itself. stat would also fail on a link left dangling, and so
        // could not show that the link was removed.
        EXPECT_NE(lstat(link.c_str(), &status), 0) << "no device while unplugged";
        std::string newPath;
        // The new line from the process is the signal that the device is back. Its text is not
        // used, since the link must lead to the new device.
        ASSERT_TRUE(module.process().readLine(newPath, 5000));
        // The clock starts when the hang-up was noticed, which is somewhat after it happened, so
        // less than the configured 700 ms is demanded.
        EXPECT_GE(msSince(gone), 400);
        ASSERT_TRUE(module.openDevice(link));
        EXPECT_EQ(module.request("AT"), "AT\r\r\nOK\r\n") << "a module that comes back starts afresh";
        EXPECT_EQ(module.request("ATE0"), "ATE0\r\r\nOK\r\n");
        EXPECT_EQ(onlyLine(module.request("AT+CREG?")).rfind("+CREG: 0, 1", 0), 0u)
            << "settings back to defaults";
        // Two more cycles would reach the limit again if the count started over after the return.
        module.cycle({});
        module.cycle({});
        EXPECT_EQ(module.request("AT"), "\r\nOK\r\n") << "it hangs up once";
    }
    rmdir(folder);
}

TEST(ModemSimulator, moduleOptionsAreCheckedAndNeedADialect)
{
    // The rows cover an unknown dialect, module switches without a dialect, and an error command
    // whose number is missing or not numeric.
    for (std::vector<std::string> wrong : {std::vector<std::string>{"--dialect", "nokia"},
                                           {"--urcs"},
                                           {"--no-service"},
                                           {"--dialect", "generic", "--cme-error-command", "AT+CSQ"},
                                           {"--dialect", "generic", "--cme-error-command", "AT+CSQ=x"}}) {
        SimulatorPeer refused(wrong);
        // The exit status means something only once the process has ended, so a timeout stops the
        // test here.
        ASSERT_TRUE(refused.process().waitForExit(5000)) << wrong.back();
        EXPECT_EQ(WEXITSTATUS(refused.process().exitStatus()), 2) << wrong.back();
    }
}

TEST(ModemSimulator, cellFaultTheDialectCannotShowIsRefusedWithTheReason)
{
    // Each entry pairs the options with a fragment of the expected message. Adjacent literals are
    // joined by the compiler, so the first reason is one continuous sentence.
    const std::pair<std::vector<std::string>, std::string> refusals[] = {
        {{"--dialect", "generic", "--cell-fault", "new-channel"},
         "--cell-fault new-channel needs an engineering answer with the channel, which --dialect generic "
         "does "
         "not give"},
        {{"--dialect", "simcom-cpsi", "--cell-fault", "neighbours-vanish"},
         "--dialect simcom-cpsi does not give"},
        {{"--dialect", "simcom-ceng", "--cell-fault", "lte-to-gsm"}, "needs a module with LTE"},
        {{"--dialect", "quectel", "--cell-fault", "fake-bts"},
         "--cell-fault needs new-channel, channel-new-cell"},
        {{"--dialect", "quectel", "--cell-fault", "new-channel", "--cell-fault", "foreign-mcc"},
         "given once"},
        {{"--cell-fault", "foreign-mcc"}, "need --dialect"},
    };
    for (const auto& [options, reason] : refusals) {
        SimulatorPeer refused(options);
        ASSERT_TRUE(refused.process().waitForExit(5000)) << options.back();
        EXPECT_EQ(WEXITSTATUS(refused.process().exitStatus()), 2) << options.back();
        // When the options are refused, path() holds the message the process printed in place of a
        // device path.
        EXPECT_NE(refused.path().find(reason), std::string::npos) << "the message: " << refused.path();
    }
}

} // namespace
