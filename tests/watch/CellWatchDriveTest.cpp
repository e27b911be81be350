#include "modem/CommandSupport.h"
#include "modem/IdentityAnswer.h"
#include "modem/ModemCycle.h"
#include "modem/ModemItemBuilder.h"
#include "modem/ModemLineReader.h"
#include "sim/InProcessModem.h"
#include "watch/CellWatch.h"
#include "watch/CellWatchSnapshot.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <map>
#include <memory>
#include <optional>
#include <ostream>
#include <string>
#include <vector>

namespace {

constexpr int kDriveCycles = 1800;             // 30 minutes: the module drives one second a cycle
constexpr std::int64_t kCycleUs = 1'000'000;   // the simulated clock of one cycle
constexpr const char* kCpsiQuery = "AT+CPSI?"; // a GSM-only SIMCOM module answers it with an error

// KVT's side of the line, over the simulated module in process: the start-up and the poll
// cycle of the modem engine, command by command and in its order, with the engine's line
// layer cutting the replies into answers. The engine keeps its cycle assembly to itself, so
// it is built here the same way from the public parts; the clock is the cycle count, and the
// drive sends no unsolicited lines.
class PollingSide {
  public:
    explicit PollingSide(InProcessModem& module) : module_(module) {}

    // "AT", "ATE0", "AT+CMEE=1", the identity, then the registration reports and the numeric
    // operator; the identity items and the dialect DIALECT=AUTO picks from the maker.
    std::vector<ModemItem> startUp()
    {
        for (const char* command : {"AT", "ATE0", "AT+CMEE=1"})
            exchange(command);
        std::array<ModemAnswer, 4> identity;
        const std::array commands{"AT+CGMI", "AT+CGMM", "AT+CGMR", "AT+CGSN"};
        for (std::size_t i = 0; i < commands.size(); ++i)
            identity[i] = exchange(commands[i]);
        std::string maker;
        for (const std::string& line : identity[0].lines)
            maker += line + "\n";
        dialect_ = dialectFromMaker(maker);
        for (const char* command : {"AT+CREG=2", "AT+CGREG=2", "AT+CEREG=2", "AT+COPS=3,2"})
            exchange(command);
        return builder_.identityItems(&identity[0], &identity[1], &identity[2], &identity[3], dialect_);
    }

    // The items of one poll cycle.
    std::vector<ModemItem> pollCycle()
    {
        ModemCycle cycle;
        cycle.dialect = dialect_;
        ask("AT+COPS?", cycle.cops);
        ask("AT+CREG?", cycle.creg);
        ask("AT+CGREG?", cycle.cgreg);
        ask("AT+CEREG?", cycle.cereg);
        ask("AT+CSQ", cycle.csq);
        ask("AT+CESQ", cycle.cesq);
        askEngineering(cycle);
        firstCycle_ = false;
        return builder_.cycleItems(cycle);
    }

    ModemDialect dialect() const { return dialect_; }

  private:
    ModemAnswer exchange(const std::string& command)
    {
        reader_.beginCommand(command);
        reader_.feed(module_.exchange(command));
        std::optional<ModemAnswer> answer = reader_.takeAnswer();
        if (!answer)
            reader_.abandonCommand(); // what the engine does once its wait for an answer runs out
        reader_.takeUrcs();
        return answer.value_or(ModemAnswer{});
    }

    void ask(const std::string& command, std::optional<ModemAnswer>& into)
    {
        if (support_.isLeftOut(command))
            return;
        into = exchange(command);
        const bool switchingToCeng = command == kCpsiQuery && firstCycle_ && !into->ok();
        if (!switchingToCeng)
            support_.record(command, *into);
    }

    void askEngineering(ModemCycle& cycle)
    {
        switch (dialect_) {
        case ModemDialect::Quectel:
            ask("AT+QENG=\"servingcell\"", cycle.qengServing);
            ask("AT+QENG=\"neighbourcell\"", cycle.qengNeighbour);
            return;
        case ModemDialect::Simcom:
            if (usesCeng_) {
                ask("AT+CENG?", cycle.ceng);
                return;
            }
            ask(kCpsiQuery, cycle.cpsi);
            if (firstCycle_ && cycle.cpsi && !cycle.cpsi->ok()) {
                usesCeng_ = true;
                exchange("AT+CENG=1,1");
            }
            return;
        case ModemDialect::Generic: return;
        }
    }

    InProcessModem& module_;
    ModemLineReader reader_;
    ModemItemBuilder builder_;
    CommandSupport support_;
    ModemDialect dialect_ = ModemDialect::Generic;
    bool firstCycle_ = true;
    bool usesCeng_ = false;
};

// What a drive showed: the watch's History lines and how much the serving cell moved.
struct DriveLog {
    ModemDialect dialect = ModemDialect::Generic; // what DIALECT=AUTO made of the module
    std::vector<std::string> alerts;              // "cycle <n>: Cell watch: <rule>: <details>"
    int cyclesWithoutCell = 0;
    int cyclesWithChannel = 0;       // the engineering answer gave the serving cell
    int cyclesWithNeighbourLacs = 0; // at least 3 neighbours reported a LAC
    int cellChanges = 0;             // a cell other than the one of the cycle before
    int areaChanges = 0;             // the LAC (TAC) changed between two GSM (LTE) cycles
    int fallsToGsm = 0;              // "LTE" in one cycle, "GSM" in the next
    int returnsToLte = 0;            // and back
};

void countMoves(const CellWatchCycle& before, const CellWatchCycle& now, DriveLog& log)
{
    const CellWatchServing& was = before.serving;
    const CellWatchServing& is = now.serving;
    if (is.cellId.empty()) {
        ++log.cyclesWithoutCell;
        return;
    }
    log.cyclesWithChannel += is.channel.empty() ? 0 : 1;
    log.cyclesWithNeighbourLacs += now.neighbourLacs.size() >= 3 ? 1 : 0;
    if (was.cellId.empty())
        return;
    log.cellChanges += was.cellId != is.cellId || was.rat != is.rat ? 1 : 0;
    log.areaChanges += was.rat == is.rat && was.areaCode != is.areaCode ? 1 : 0;
    log.fallsToGsm += was.rat == "LTE" && is.rat == "GSM" ? 1 : 0;
    log.returnsToLte += was.rat == "GSM" && is.rat == "LTE" ? 1 : 0;
}

// The module's cycles through KVT's parsers into the watch, as a user in Germany runs it with
// <HomeMcc>262</HomeMcc>.
DriveLog drive(InProcessModem& module, int cycles = kDriveCycles)
{
    PollingSide kvt(module);
    CellWatchSnapshot snapshot;
    CellWatchSettings settings;
    settings.homeMccs = {"262"};
    CellWatch watch(settings);
    auto deliver = [&snapshot](const std::vector<ModemItem>& items) {
        for (const ModemItem& item : items)
            snapshot.take(item.id, item.index, item.value);
    };
    deliver(kvt.startUp());
    DriveLog log;
    log.dialect = kvt.dialect();
    CellWatchCycle before;
    for (int cycle = 1; cycle <= cycles; ++cycle) {
        deliver(kvt.pollCycle());
        const CellWatchCycle now = snapshot.cycle(cycle * kCycleUs);
        for (const CellWatchAlert& alert : watch.evaluate(now))
            log.alerts.push_back("cycle " + std::to_string(cycle) + ": Cell watch: " + alert.line());
        countMoves(before, now, log);
        before = now;
    }
    return log;
}

std::string lines(const std::vector<std::string>& texts)
{
    std::string text;
    for (const std::string& line : texts)
        text += "\n  " + line;
    return text;
}

struct DriveCase {
    const char* dialect;
    const char* seed;
    ModemDialect kvtDialect; // what DIALECT=AUTO makes of the module
    bool lteAndGsm;          // an LTE module, which falls back to GSM on the GSM stretch
    bool neighbourLacs;      // its GSM neighbour lines carry their LAC
};

void PrintTo(const DriveCase& driveCase, std::ostream* out)
{
    *out << driveCase.dialect << " seed " << driveCase.seed;
}

class CellWatchDrive : public testing::TestWithParam<DriveCase> {};

TEST_P(CellWatchDrive, ThirtyMinutesOfOrdinaryHandOversGiveNoAlert)
{
    const DriveCase& driveCase = GetParam();
    std::string error;
    const std::unique_ptr<InProcessModem> module =
        InProcessModem::start({"--dialect", driveCase.dialect, "--seed", driveCase.seed}, &error);
    ASSERT_NE(module, nullptr) << error;

    const DriveLog log = drive(*module);

    EXPECT_EQ(log.alerts, std::vector<std::string>{}) << "alerts of an ordinary drive:" << lines(log.alerts);
    EXPECT_EQ(log.dialect, driveCase.kvtDialect);
    EXPECT_EQ(log.cyclesWithoutCell, 0) << "the drive keeps a serving cell throughout";
    if (driveCase.kvtDialect != ModemDialect::Generic) {
        // A GSM-only SIMCOM module answers the first cycle's AT+CPSI? with an error.
        EXPECT_GE(log.cyclesWithChannel, kDriveCycles - 1) << "the engineering answer names the channel";
    }
    if (driveCase.neighbourLacs) {
        EXPECT_GT(log.cyclesWithNeighbourLacs, kDriveCycles / 10) << "GSM neighbours report their LAC";
    }
    EXPECT_GE(log.cellChanges, 10) << "hand-overs";
    EXPECT_GE(log.areaChanges, 2) << "location or tracking area boundaries crossed";
    if (driveCase.lteAndGsm) {
        EXPECT_GE(log.fallsToGsm, 1) << "falls back to GSM on the GSM stretch";
        EXPECT_GE(log.returnsToLte, 1) << "returns to LTE after it";
    } else {
        EXPECT_EQ(log.fallsToGsm + log.returnsToLte, 0) << "a GSM-only module stays on GSM";
    }
}

const DriveCase driveCases[] = {
    {"quectel", "1", ModemDialect::Quectel, true, true},
    {"quectel", "2", ModemDialect::Quectel, true, true},
    {"quectel", "3", ModemDialect::Quectel, true, true},
    {"simcom-cpsi", "1", ModemDialect::Simcom, true, false},
    {"simcom-cpsi", "2", ModemDialect::Simcom, true, false},
    {"simcom-cpsi", "3", ModemDialect::Simcom, true, false},
    {"simcom-ceng", "1", ModemDialect::Simcom, false, true},
    {"simcom-ceng", "2", ModemDialect::Simcom, false, true},
    {"simcom-ceng", "3", ModemDialect::Simcom, false, true},
    {"generic", "1", ModemDialect::Generic, true, false},
};

INSTANTIATE_TEST_SUITE_P(EachDialect, CellWatchDrive, testing::ValuesIn(driveCases), [](const auto& info) {
    std::string name = std::string(info.param.dialect) + "_seed" + info.param.seed;
    std::erase(name, '-');
    return name;
});

// Three steady cycles, then the fault up to the last cycle before its rule could fire again,
// 10 minutes after it first did.
constexpr int kFaultCycles = 603;

// A staged fault and the alerts it gives.
struct FaultCase {
    const char* fault;
    const char* dialect;
    std::vector<std::string> alerts;
};

void PrintTo(const FaultCase& faultCase, std::ostream* out)
{
    *out << faultCase.fault << " " << faultCase.dialect;
}

class CellWatchStagedFault : public testing::TestWithParam<FaultCase> {};

TEST_P(CellWatchStagedFault, GivesItsRuleOnceThroughTheParsers)
{
    const FaultCase& faultCase = GetParam();
    std::string error;
    const std::unique_ptr<InProcessModem> module =
        InProcessModem::start({"--dialect", faultCase.dialect, "--cell-fault", faultCase.fault}, &error);
    ASSERT_NE(module, nullptr) << error;

    EXPECT_EQ(drive(*module, kFaultCycles).alerts, faultCase.alerts);
}

// One dialect a fault, so that every answer parser and the registration fall-back take part.
const FaultCase faultCases[] = {
    {"new-channel",
     "simcom-ceng",
     {"cycle 4: Cell watch: Cell on a new channel: 262-01 LAC 6699 CI 15437 was on ARFCN 62, now on 81"}},
    {"channel-new-cell",
     "quectel",
     {"cycle 4: Cell watch: Channel with a new cell: 262-01 TAC 20254 CI 96719873 on EARFCN 1300 PCI 123, "
      "which carried CI 44151553"}},
    {"new-area-code",
     "generic",
     {"cycle 4: Cell watch: Same cell, new area code: 262-01 LAC 24175 CI 15437 was LAC 6699"}},
    {"lac-unlike-neighbours",
     "simcom-ceng",
     {"cycle 4: Cell watch: Area code unlike all neighbours: 262-01 LAC 6699 CI 15437, neighbours report "
      "LAC 6700"}},
    {"neighbours-vanish",
     "quectel",
     {"cycle 6: Cell watch: Neighbour list vanished: 262-01 LAC 6699 CI 15437 had 4 neighbours, none in 3 "
      "cycles"}},
    {"foreign-mcc",
     "simcom-cpsi",
     {"cycle 4: Cell watch: Foreign or invalid network: 001-01 TAC 20254 CI 44151553, MCC 001 is not valid"}},
    {"lte-to-gsm",
     "quectel",
     {"cycle 4: Cell watch: Fell back to GSM: 262-01 LAC 6699 CI 15437 on ARFCN 62, LTE RSRP was -85 dBm"}},
    // No engineering answer: the RSRP comes from +CESQ, the channel is not known.
    {"lte-to-gsm",
     "generic",
     {"cycle 4: Cell watch: Fell back to GSM: 262-01 LAC 6699 CI 15437 on ARFCN ?, LTE RSRP was -85 dBm"}},
};

INSTANTIATE_TEST_SUITE_P(EachFault, CellWatchStagedFault, testing::ValuesIn(faultCases),
                         [](const auto& info) {
                             std::string name = std::string(info.param.fault) + "_" + info.param.dialect;
                             std::erase(name, '-');
                             return name;
                         });

} // namespace
