/*
 * Stages cell faults in a modem simulated in process and checks through its AT answers that each
 * fault begins at the chosen poll cycle and then stays. StagedModule parses its options as a
 * command line, builds the device and sends the start-up commands; cycle() then gathers one map of
 * answers per poll. Each row of stagedFaults names a fault, a dialect and the number of steady
 * cycles, with views that reduce an answer to the text worth comparing. The test compares whole
 * cycles with each other first, then the views of the first steady and the first faulty cycle with
 * the expected texts.
 */
#include "sim/ModemDevice.h"
#include "sim/SimulatorOptions.h"

#include <gtest/gtest.h>

#include <functional>
#include <map>
#include <memory>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

// The module in process, started up as KVT starts it: echo off, locations in the registration
// answers, numeric operator.
class StagedModule {
  public:
    explicit StagedModule(std::vector<std::string> arguments)
    {
        // The parser gets a main()-style argument list, whose first entry is the program name.
        arguments.insert(arguments.begin(), "kvt-handset-sim");
        // Holds pointers into the strings of arguments, which must not change until parsing is
        // done.
        std::vector<const char*> argv;
        for (const std::string& argument : arguments) {
            argv.push_back(argument.c_str());
        }
        std::string error;
        parsed_ = parseSimulatorOptions(static_cast<int>(argv.size()), argv.data(), options_, &error) ==
                  OptionParse::Run;
        // A constructor cannot use the ASSERT macros, so a failure is only recorded here. device_
        // then stays null, and callers have to check parsed() before request() or cycle().
        EXPECT_TRUE(parsed_) << error;
        if (!parsed_) {
            return;
        }
        device_ = std::make_unique<ModemDevice>(options_);
        for (const char* command :
             {"ATE0", "AT+CMEE=1", "AT+CREG=2", "AT+CGREG=2", "AT+CEREG=2", "AT+COPS=3,2"}) {
            request(command);
        }
        // Sent only in the one dialect whose poll cycle asks AT+CENG?.
        if (options_.dialect == ModemDialect::SimcomCeng) {
            request("AT+CENG=1,1");
        }
    }

    bool parsed() const { return parsed_; }

    // The information lines of an answer that ends in OK.
    Lines request(const std::string& command)
    {
        // Joins the bytes of all replies before splitting them, so it does not matter how they
        // were divided. Empty lines are dropped: "\r\n+CSQ: 20,99\r\n\r\nOK\r\n" returns {"+CSQ:
        // 20,99"}.
        std::vector<Reply> replies;
        device_->commandLine().receive(command + "\r", replies);
        std::string bytes;
        for (const Reply& reply : replies) {
            bytes += reply.bytes;
        }
        Lines lines;
        for (size_t at = 0; at < bytes.size();) {
            // When no line end is left, find() gives npos and min() cuts it to the end of the
            // text; adding 2 then ends the loop.
            const size_t end = std::min(bytes.find("\r\n", at), bytes.size());
            if (end > at) {
                lines.push_back(bytes.substr(at, end - at));
            }
            at = end + 2;
        }
        // Any other ending is reported as a failure, but the last line is still dropped and the
        // rest returned.
        EXPECT_TRUE(!lines.empty() && lines.back() == "OK") << command << ": " << bytes;
        if (!lines.empty()) {
            lines.pop_back();
        }
        return lines;
    }

    // One poll cycle in KVT's order: each command's information lines.
    std::map<std::string, Lines> cycle()
    {
        // The vector sets the order of sending. The returned map is sorted by command text and
        // says nothing about that order.
        std::vector<std::string> commands = {"AT+COPS?",  "AT+CREG?", "AT+CGREG?",
                                             "AT+CEREG?", "AT+CSQ",   "AT+CESQ"};
        const std::map<ModemDialect, std::vector<std::string>> engineering = {
            {ModemDialect::Generic, {}},
            {ModemDialect::Quectel, {"AT+QENG=\"servingcell\"", "AT+QENG=\"neighbourcell\""}},
            {ModemDialect::SimcomCpsi, {"AT+CPSI?"}},
            {ModemDialect::SimcomCeng, {"AT+CENG?"}},
        };
        // at() throws for a dialect missing from the table, so a new dialect needs an entry here,
        // even an empty one.
        const auto& own = engineering.at(options_.dialect);
        commands.insert(commands.end(), own.begin(), own.end());
        std::map<std::string, Lines> answers;
        for (const std::string& command : commands) {
            answers[command] = request(command);
        }
        return answers;
    }

  private:
    SimulatorOptions options_;
    bool parsed_ = false;
    std::unique_ptr<ModemDevice> device_;
};

// What a check looks at in an answer.
using View = std::function<std::string(const Lines&)>;

// Gives an empty text when there are no lines, which is how an answer of OK alone appears in the
// table.
std::string whole(const Lines& lines)
{
    std::string text;
    for (const std::string& line : lines) {
        text += (text.empty() ? "" : "\n") + line;
    }
    return text;
}

// Keeps empty fields and returns at least one, even for an empty text. Quotes are not respected: a
// comma within them splits too, which neighbourLacs() depends on for the AT+CENG? lines.
std::vector<std::string> fieldsOf(const std::string& text)
{
    std::vector<std::string> fields;
    for (size_t at = 0;;) {
        const size_t comma = text.find(',', at);
        fields.push_back(text.substr(at, comma - at));
        if (comma == std::string::npos) {
            return fields;
        }
        at = comma + 1;
    }
}

// Tells an answer without neighbour lines from one whose lines merely carry no LAC;
// neighbourLacs() is empty for both.
std::string lineCount(const Lines& lines)
{
    return std::to_string(lines.size());
}

// Builds a view that gives the first line with this prefix, or an empty text if there is none. The
// prefix is captured by value because the view is called long after this returns.
View lineStarting(std::string prefix)
{
    return [prefix](const Lines& lines) {
        for (const std::string& line : lines) {
            if (line.rfind(prefix, 0) == 0) {
                return line;
            }
        }
        return std::string();
    };
}

// The LAC of each GSM neighbour line that carries one (Quectel's MCC-first lines, AT+CENG?'s
// "+CENG: <k>," lines), in the order given.
std::string neighbourLacs(const Lines& lines)
{
    std::string lacs;
    for (const std::string& line : lines) {
        const auto fields = fieldsOf(line);
        std::string lac;
        // Splitting at commas puts the MCC in field 2, the MNC in field 3 and the LAC in field 4.
        if (line.rfind("+QENG: \"neighbourcell\",\"GSM\",", 0) == 0 && fields.size() == 13) {
            lac = fields[4];
        } else if (line.rfind("+CENG: ", 0) == 0 && line[7] >= '1' && line[7] <= '6' && fields.size() == 8) {
            lac = fields[7].substr(0, fields[7].size() - 1); // before the closing quote
        }
        if (!lac.empty()) {
            lacs += (lacs.empty() ? "" : " ") + lac;
        }
    }
    return lacs;
}

// One expectation: the view is applied to the answer to this command, which must be part of the
// dialect's poll cycle.
struct Shows {
    std::string command;
    View view;
    std::string before; // in every steady cycle
    std::string after;  // from the first faulty cycle on
};

struct StagedFault {
    const char* fault;
    const char* dialect;
    int steadyCycles; // 3 is the default and is not passed
    std::vector<Shows> shows;
};

void PrintTo(const StagedFault& row, std::ostream* out)
{
    *out << row.fault << " " << row.dialect;
}

// These texts must stay above stagedFaults, whose initialiser reads them: objects in one source
// file are initialised in the order of their definitions.
const std::string lteServing =
    R"(+QENG: "servingcell","NOCONN","LTE","FDD",262,01,2A1B301,123,1300,3,5,5,4F1E,-85,-10,-55,14,39)";
const std::string gsmServing =
    R"(+QENG: "servingcell","NOCONN","GSM",262,01,1A2B,3C4D,45,62,-,-67,255,255,0,38,40,1,-,-,-,-,-,-,-,-,-,"-")";
const std::string lteRegistration = R"(1,"4F1E","2A1B301",7)";
const std::string gsmRegistration = R"(1,"1A2B","3C4D",0)";
const std::string cengServing = R"(+CENG: 0,"0062,44,00,262,01,45,3c4d,44,05,1a2b,1")";
// The same cell as in lteServing, with its identity in decimal: 0x2A1B301 is 44151553. The cell
// after the fault follows suit, 0x5C3D401 being 96719873.
const std::string cpsiLte =
    "+CPSI: LTE,Online,262-01,0x4f1e,44151553,123,EUTRAN-BAND3,1300,5,5,-10,-85,-55,14";

// Changes the first match only, hence the commas in patterns like ",1300,", which keep them from
// matching inside a longer number. A text without the pattern makes replace() throw while the
// table is being built.
std::string replaced(std::string text, const std::string& from, const std::string& to)
{
    text.replace(text.find(from), from.size(), to);
    return text;
}

// Equal texts on both sides state that the fault must leave that answer alone: new-channel turns
// 1300 into 1444 in the serving cell line while the registration keeps its area and cell. Rows
// with no steady cycles leave the first text empty, as it is not checked.
const StagedFault stagedFaults[] = {
    {"new-channel",
     "quectel",
     3,
     {{"AT+QENG=\"servingcell\"", whole, lteServing, replaced(lteServing, ",1300,", ",1444,")},
      {"AT+CEREG?", whole, "+CEREG: 2," + lteRegistration, "+CEREG: 2," + lteRegistration}}},
    {"new-channel",
     "simcom-ceng",
     3,
     {{"AT+CENG?", lineStarting("+CENG: 0,"), cengServing, replaced(cengServing, "0062", "0081")},
      {"AT+CREG?", whole, "+CREG: 2," + gsmRegistration, "+CREG: 2," + gsmRegistration}}},
    {"channel-new-cell",
     "quectel",
     3,
     {{"AT+QENG=\"servingcell\"", whole, lteServing, replaced(lteServing, "2A1B301", "5C3D401")},
      {"AT+CEREG?", whole, "+CEREG: 2," + lteRegistration,
       "+CEREG: 2," + replaced(lteRegistration, "2A1B301", "5C3D401")}}},
    {"channel-new-cell",
     "simcom-cpsi",
     3,
     {{"AT+CPSI?", whole, cpsiLte, replaced(cpsiLte, "44151553", "96719873")}}},
    {"new-area-code",
     "quectel",
     3,
     {{"AT+QENG=\"servingcell\"", whole, gsmServing, replaced(gsmServing, "1A2B", "5E6F")},
      {"AT+CREG?", whole, "+CREG: 2," + gsmRegistration,
       "+CREG: 2," + replaced(gsmRegistration, "1A2B", "5E6F")},
      {"AT+QENG=\"neighbourcell\"", neighbourLacs, "1A2B 1A2B 1A2B 1A2B", "5E6F 5E6F 5E6F 5E6F"}}},
    {"new-area-code",
     "generic",
     1,
     {{"AT+CGREG?", whole, R"(+CGREG: 2, 1, "1A2B", "3C4D", 0)", R"(+CGREG: 2, 1, "5E6F", "3C4D", 0)"}}},
    {"lac-unlike-neighbours",
     "quectel",
     3,
     {{"AT+QENG=\"servingcell\"", whole, gsmServing, gsmServing},
      {"AT+QENG=\"neighbourcell\"", neighbourLacs, "1A2B 1A2B 1A2B 1A2B", "1A2C 1A2C 1A2C 1A2C"}}},
    {"lac-unlike-neighbours",
     "simcom-ceng",
     3,
     {{"AT+CENG?", neighbourLacs, "1a2b 1a2b 1a2b 1a2b", "1a2c 1a2c 1a2c 1a2c"}}},
    {"neighbours-vanish",
     "quectel",
     3,
     {{"AT+QENG=\"servingcell\"", whole, gsmServing, gsmServing},
      {"AT+QENG=\"neighbourcell\"", neighbourLacs, "1A2B 1A2B 1A2B 1A2B", ""},
      {"AT+QENG=\"neighbourcell\"", lineCount, "4", "0"}}},
    {"neighbours-vanish",
     "simcom-ceng",
     3,
     {{"AT+CENG?", lineStarting("+CENG: 0,"), cengServing, cengServing},
      {"AT+CENG?", neighbourLacs, "1a2b 1a2b 1a2b 1a2b", ""},
      {"AT+CENG?", lineCount, "6", "2"}}},
    {"foreign-mcc",
     "quectel",
     3,
     {{"AT+COPS?", whole, R"(+COPS: 0,2,"26201",7)", R"(+COPS: 0,2,"00101",7)"},
      {"AT+QENG=\"servingcell\"", whole, lteServing, replaced(lteServing, ",262,", ",001,")},
      {"AT+CEREG?", whole, "+CEREG: 2," + lteRegistration, "+CEREG: 2," + lteRegistration}}},
    {"foreign-mcc",
     "generic",
     0,
     {{"AT+COPS?", whole, "", R"(+COPS: 0,2,"00101",7)"},
      {"AT+CEREG?", whole, "", R"(+CEREG: 2, 1, "4F1E", "2A1B301", 7)"}}},
    {"lte-to-gsm",
     "quectel",
     3,
     {{"AT+COPS?", whole, R"(+COPS: 0,2,"26201",7)", R"(+COPS: 0,2,"26201",0)"},
      {"AT+QENG=\"servingcell\"", whole, lteServing, gsmServing},
      {"AT+CESQ", whole, "+CESQ: 99,99,255,255,20,56", "+CESQ: 44,99,255,255,255,255"},
      {"AT+CREG?", whole, "+CREG: 2," + lteRegistration, "+CREG: 2," + gsmRegistration},
      {"AT+CEREG?", whole, "+CEREG: 2," + lteRegistration, "+CEREG: 2,0"},
      {"AT+QENG=\"neighbourcell\"", neighbourLacs, "", "1A2B 1A2B 1A2B 1A2B"}}},
    {"lte-to-gsm",
     "simcom-cpsi",
     5,
     {{"AT+CPSI?", whole, cpsiLte, "+CPSI: GSM,Online,262-01,0x1a2b,15437,62 EGSM 900,-67,0,38-40"}}},
};

class StagedCellFaults : public ::testing::TestWithParam<StagedFault> {};

TEST_P(StagedCellFaults, steadyForTheFirstCyclesThenTheFaultShowsAndStays)
{
    const StagedFault& row = GetParam();
    std::vector<std::string> arguments = {"--dialect", row.dialect, "--cell-fault", row.fault, "--seed", "8"};
    // Rows with 3 leave the option out and thereby test the default as well.
    if (row.steadyCycles != 3) {
        arguments.insert(arguments.end(), {"--cell-fault-after", std::to_string(row.steadyCycles)});
    }
    StagedModule module(arguments);
    ASSERT_TRUE(module.parsed());
    std::vector<std::map<std::string, Lines>> cycles;
    // Three faulty cycles: the first shows the fault, the other two that it stays.
    for (int i = 0; i < row.steadyCycles + 3; ++i) {
        cycles.push_back(module.cycle());
    }
    for (size_t i = 1; i < cycles.size(); ++i) {
        // With 3 steady cycles, cycles 1 and 2 (counted from 0) must equal cycle 0, and cycles 4
        // and 5 must equal cycle 3. With none, all are compared with cycle 0.
        const size_t sameAs = i < size_t(row.steadyCycles) ? 0 : size_t(row.steadyCycles);
        EXPECT_EQ(cycles[i], cycles[sameAs]) << "cycle " << i + 1 << " differs from cycle " << sameAs + 1;
    }
    // Without a steady cycle there is no healthy answer to compare with.
    if (row.steadyCycles > 0) {
        EXPECT_NE(cycles[row.steadyCycles], cycles[0]) << "the fault changes the answers";
    }
    for (const Shows& shows : row.shows) {
        if (row.steadyCycles > 0) {
            EXPECT_EQ(shows.view(cycles[0].at(shows.command)), shows.before) << shows.command << " steady";
        }
        EXPECT_EQ(shows.view(cycles[row.steadyCycles].at(shows.command)), shows.after)
            << shows.command << " fault";
    }
}

INSTANTIATE_TEST_SUITE_P(EachFault, StagedCellFaults, ::testing::ValuesIn(stagedFaults),
                         [](const auto& info) {
                             // GoogleTest allows no hyphens in names, so new-channel with
                             // simcom-ceng becomes newchannel_simcomceng. Each pair of fault and
                             // dialect may appear only once in the table, or two tests would share
                             // a name.
                             std::string name = std::string(info.param.fault) + "_" + info.param.dialect;
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
