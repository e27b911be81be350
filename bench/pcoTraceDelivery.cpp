// Engineering-mode traces per second through the test-interface engine: each poll drains one
// burst of the traces a handset sends for a request of every class (serving cell, six
// neighbour cells as repeated fields, GPRS, dedicated channel, PLMN, identity, power and two
// single-value traces), parses them and delivers every field to a channel that only counts.
// The trace source replays the burst from memory, so the figure is the engine's own cost.
#include "CountingChannel.h"
#include "engines/PcoEmEngine.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <cstring>
#include <memory>
#include <set>
#include <string>
#include <vector>

namespace {

std::string neighbourCells()
{
    std::string text = "EM_NC:";
    for (int cell = 0; cell < 6; ++cell) {
        text += " arfcn: " + std::to_string(12 + 7 * cell) + " rxlev: " + std::to_string(30 - 3 * cell) +
                " bsic: " + std::to_string(17 + cell) + " c1: " + std::to_string(20 - cell) +
                " c2: " + std::to_string(18 - cell);
    }
    return text;
}

const std::vector<std::string>& traceBurst()
{
    static const std::vector<std::string> burst = {
        "EM_SC: arfcn: 82 rxlev: 40 bsic: 26 ci: 34568 lac: 4997 c1: 22 c2: 19 ta: 1 txpwr: 5",
        neighbourCells(),
        "EM_GPRS: nmo: 1 rac: 7 pbcch: 0 spgc: 1 priority: 3 access: 2",
        "EM_DED: chan: 2 tn: 3 tsc: 4 hop: 0 maio: 1 hsn: 5 rxqual: 0",
        "EM_PLMN: mcc: 262 mnc: 01 lac: 4997",
        "EM_ID: imei: 356938035643809 tmsi: 3192874661",
        "EM_PWR: class: 4 level: -15 dbm: 33",
        "EM_TA: 1",
        "EM_VER: 3",
    };
    return burst;
}

// Replays the burst on every poll: its texts, then "nothing more".
class ReplaySource : public EmTraceSource {
  public:
    int sendInitialConfiguration() override { return 0; }
    int requestEm(int, int) override { return 0; }
    std::uint8_t pollTrace(char* buffer) override
    {
        const std::vector<std::string>& burst = traceBurst();
        if (next_ == burst.size()) {
            next_ = 0;
            return 0;
        }
        const std::string& text = burst[next_++];
        std::memcpy(buffer, text.c_str(), text.size() + 1);
        return 1;
    }

  private:
    std::size_t next_ = 0;
};

// Every field and single value of the burst, as a GUI definition showing all of them would ask.
ItemList everyItem()
{
    PcoEmEngine engine;
    std::set<std::string> keys;
    for (const std::string& text : traceBurst()) {
        engine.parseTrace(text);
        for (const auto& [key, field] : engine.receivedFields())
            keys.insert(key);
    }
    return ItemList(keys.begin(), keys.end());
}

void deliveredTracesPerSecond(benchmark::State& state)
{
    const ItemList items = everyItem();
    CountingChannel channel;
    PcoEmEngine engine;
    engine.start(channel, 0, [] { return std::make_unique<ReplaySource>(); });
    pcoItemListHandler(engine, &items);
    for (auto _ : state)
        engine.poll();
    if (channel.failures != 0)
        state.SkipWithError("a trace of the burst failed to decode");
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(traceBurst().size()));
    state.counters["items_shown"] = static_cast<double>(items.size());
    state.counters["deliveries_per_trace"] =
        static_cast<double>(channel.deliveries) /
        static_cast<double>(state.iterations() * static_cast<std::int64_t>(traceBurst().size()));
}

} // namespace

BENCHMARK(deliveredTracesPerSecond);

BENCHMARK_MAIN();
