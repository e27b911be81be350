// Answer lines read per second by each modem answer parser, over real lines of each family
// (items_per_second is lines a second), and whole poll cycles turned into items. Target: at
// least 500,000 answer lines a second per parser.
#include "modem/IdentityAnswer.h"
#include "modem/ModemItemBuilder.h"
#include "modem/OperatorAnswer.h"
#include "modem/QuectelEngineeringAnswer.h"
#include "modem/RegistrationAnswer.h"
#include "modem/SignalAnswer.h"
#include "modem/SimcomEngineeringAnswer.h"

#include <benchmark/benchmark.h>

#include <array>
#include <string>
#include <string_view>
#include <vector>

namespace {

// Mixes lines with and without spaces after the commas, and one without any location fields, so
// the figure is an average over short and long lines.
constexpr std::array<std::string_view, 4> registrationLines = {
    "+CREG: 2,1,\"DC51\",\"B919\",0",
    "+CGREG: 2, 1, \"00C3\", \"1A2B\", 2",
    "+CEREG: 2,1,\"3AC9\",\"0243800E\",7",
    "+CEREG: 2,0",
};

constexpr std::array<std::string_view, 3> operatorLines = {
    "+COPS: 0,2,\"26201\",7",
    "+COPS: 0,0,\"Telekom.de\",2",
    "+COPS: 0",
};

// One line for each of the two signal parsers; both parsers are run on both lines.
constexpr std::array<std::string_view, 2> signalLines = {
    "+CSQ: 24,99",
    "+CESQ: 99,99,255,255,14,55",
};

constexpr std::array<std::string_view, 5> quectelLines = {
    "+QENG: \"servingcell\",\"NOCONN\",\"LTE\",\"FDD\",222,88,243800E,20,3350,7,5,5,3AC9,-86,-13,-52,15,-",
    "+QENG: "
    "\"servingcell\",\"NOCONN\",\"GSM\",250,99,DC51,B919,26,50,-,-73,255,255,0,38,38,1,-,-,-,-,-,-,-,-,-,\"-"
    "\"",
    "+QENG: \"neighbourcell intra\",\"LTE\",3350,21,-12,-92,-63,5,30,4,6,2,28",
    "+QENG: \"neighbourcell\",\"GSM\",250,99,DC51,B91A,21,55,-81,30,30,0,0",
    "+QENG: \"neighbourcell\",\"GSM\",50,1,4,2,255,0,26,-85,20",
};

constexpr std::array<std::string_view, 5> simcomLines = {
    "+CPSI: GSM,Online,460-00,0x182d,12401,27 EGSM 900,-64,2110,42-42",
    "+CPSI: LTE,Online,440-52,0x6061,33815299,94,EUTRAN-BAND18,5900,3,3,-94,-850,-545,18",
    "+CPSI: NO SERVICE,Online",
    "+CENG: 0,\"1021,52,00,262,01,37,5b1d,05,00,6f37,3\"",
    "+CENG: 3,\"20,17,61,262,01,6f38\"",
};

// Feeds one line to parse per iteration, going round the array. The return value of parse is
// ignored, so the callable itself must pass its results to DoNotOptimize, or the compiler may drop
// the work being measured.
template <std::size_t N, typename Parse>
void runOverLines(benchmark::State& state, const std::array<std::string_view, N>& lines, Parse parse)
{
    std::size_t next = 0;
    for (auto _ : state) {
        parse(lines[next]);
        // Wraps by comparison, which keeps a division out of the timed loop: with N = 4 the
        // indices run 0, 1, 2, 3, 0.
        next = next + 1 == N ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
}

void registrationLinesPerSecond(benchmark::State& state)
{
    runOverLines(state, registrationLines, [](std::string_view line) {
        // Keeps the colon: "+CREG: 2,1" gives "+CREG:". Without a colon, npos + 1 wraps to 0 and
        // the prefix is empty. This search is part of the measured time.
        const std::string_view prefix = line.substr(0, line.find(':') + 1);
        benchmark::DoNotOptimize(parseRegistration(line, prefix, RegistrationForm::Polled));
    });
}

void operatorLinesPerSecond(benchmark::State& state)
{
    runOverLines(state, operatorLines, [](std::string_view line) {
        // The split is timed with the parse, and it also gets operators that are names, not
        // digits, such as "Telekom.de".
        const OperatorFields fields = parseOperator(line);
        benchmark::DoNotOptimize(splitNumericOperator(fields.oper));
    });
}

void signalLinesPerSecond(benchmark::State& state)
{
    runOverLines(state, signalLines, [](std::string_view line) {
        // Both parsers see every line, so each also meets the other's family. An iteration counts
        // as one line although it makes two parser calls, so the figure is lower than either
        // parser would reach alone.
        benchmark::DoNotOptimize(parseCsq(line));
        benchmark::DoNotOptimize(parseCesq(line));
    });
}

void quectelLinesPerSecond(benchmark::State& state)
{
    runOverLines(state, quectelLines, [](std::string_view line) {
        // As with the signal lines, serving-cell and neighbour parsers both run on every line, and
        // the pair counts as one line.
        benchmark::DoNotOptimize(parseQuectelServingCell(line));
        benchmark::DoNotOptimize(parseQuectelNeighbourCell(line));
    });
}

void simcomLinesPerSecond(benchmark::State& state)
{
    runOverLines(state, simcomLines, [](std::string_view line) {
        benchmark::DoNotOptimize(parseSimcomCpsi(line));
        benchmark::DoNotOptimize(parseSimcomCengLine(line));
    });
}

void identityAnswersPerSecond(benchmark::State& state)
{
    // The maker's line stands between two unrelated ones, so the lookup has to pick it out by its
    // prefix. The count is of whole answers, not lines.
    const std::vector<std::string> answer = {"RDY", "+CGMI: Quectel", "+QIND: SMS DONE"};
    for (auto _ : state) {
        const std::string maker = identityText(answer, "+CGMI");
        benchmark::DoNotOptimize(dialectFromMaker(maker));
    }
    state.SetItemsProcessed(state.iterations());
}

// Takes the lines by value and moves them into an answer whose final result is Ok.
ModemAnswer ok(std::vector<std::string> lines)
{
    return {std::move(lines), ModemAnswer::Final::Ok, -1};
}

void quectelCyclesPerSecond(benchmark::State& state)
{
    // Built once ahead of the loop, so only the builder's work is timed. The cycle holds nine
    // lines in eight answers.
    ModemCycle cycle;
    cycle.dialect = ModemDialect::Quectel;
    cycle.cops = ok({"+COPS: 0,2,\"22288\",7"});
    cycle.creg = ok({"+CREG: 2,1"});
    cycle.cgreg = ok({"+CGREG: 2,1"});
    cycle.cereg = ok({"+CEREG: 2,1,\"3AC9\",\"243800E\",7"});
    cycle.csq = ok({"+CSQ: 24,99"});
    cycle.cesq = ok({"+CESQ: 99,99,255,255,14,55"});
    cycle.qengServing = ok({std::string(quectelLines[0])});
    // One LTE and one GSM neighbour, so the builder handles both layouts in a single answer.
    cycle.qengNeighbour = ok({std::string(quectelLines[2]), std::string(quectelLines[4])});
    ModemItemBuilder builder;
    for (auto _ : state)
        benchmark::DoNotOptimize(builder.cycleItems(cycle));
    // An item here is a whole cycle; multiply by nine to compare with the per-line figures.
    state.SetItemsProcessed(state.iterations());
}

} // namespace

BENCHMARK(registrationLinesPerSecond);
BENCHMARK(operatorLinesPerSecond);
BENCHMARK(signalLinesPerSecond);
BENCHMARK(quectelLinesPerSecond);
BENCHMARK(simcomLinesPerSecond);
BENCHMARK(identityAnswersPerSecond);
BENCHMARK(quectelCyclesPerSecond);

BENCHMARK_MAIN();
