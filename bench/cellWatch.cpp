// The cell watch's cost on the delivery path: deliveries taken by the snapshot per second over
// a realistic mix (a handset's engineering items and the modem items the watch does not read
// far outnumber the ones it does), the watched items alone, and whole cycles (the snapshot's
// cycle plus the rules) per second. items_per_second is deliveries, or cycles, a second.
#include "watch/CellWatch.h"
#include "watch/CellWatchSnapshot.h"

#include <benchmark/benchmark.h>

#include <cstdint>
#include <string>
#include <vector>

namespace {

struct Delivery {
    std::string id;
    int index;
    std::string value;
};

// One modem poll cycle as the watch sees it: the serving cell, six GSM neighbours and the
// registration and signal items.
std::vector<Delivery> modemCycle(int cellId, int channel)
{
    std::vector<Delivery> items = {
        {"cell.rat", -1, "GSM"},
        {"cell.mcc", -1, "262"},
        {"cell.mnc", -1, "01"},
        {"cell.lac", -1, "4711"},
        {"cell.tac", -1, ""},
        {"cell.id", -1, std::to_string(cellId)},
        {"cell.channel", -1, std::to_string(channel)},
        {"cell.bsic", -1, "5"},
        {"cell.pci", -1, ""},
        {"cell.rsrp_dbm", -1, ""},
        {"cell.band", -1, "EGSM900"},
        {"cell.state", -1, "idle"},
        {"cell.rxlev_dbm", -1, "-71"},
        {"cell.c1", -1, "34"},
        {"cell.c2", -1, "34"},
        {"reg.cs", -1, "home"},
        {"reg.ps", -1, "home"},
        {"reg.eps", -1, ""},
        {"sig.csq_dbm", -1, "-71"},
        {"sig.rsrp_dbm", -1, ""},
        {"net.operator", -1, "26201"},
        {"net.act", -1, "GSM"},
    };
    for (int k = 0; k < 6; ++k) {
        for (const char* id : {"nb.rat", "nb.channel", "nb.bsic", "nb.lac", "nb.id", "nb.rxlev_dbm", "nb.c1",
                               "nb.c2", "nb.pci", "nb.rsrp_dbm", "nb.rsrq_db"})
            items.push_back(
                {id, k, std::string(id).ends_with("pci") || std::string(id).ends_with("_db") ? "" : "4711"});
    }
    return items;
}

// A handset's engineering items: the bulk of what a running KVT delivers.
std::vector<Delivery> handsetItems()
{
    std::vector<Delivery> items;
    for (const char* id : {"ARFCN",
                           "BSIC_BCC",
                           "BSIC_NCC",
                           "C1",
                           "C2",
                           "CBA",
                           "CBQ",
                           "CHD_Cipher_Status",
                           "CHD_DTX_Status",
                           "CHD_HSN",
                           "DSC",
                           "EM_DED.ber",
                           "EM_DED.rlt",
                           "EM_DED.rxlev_full",
                           "EM_DED.rxlev_sub",
                           "EM_DED.rxqual_full",
                           "EM_DED.rxqual_sub",
                           "EM_DED.tav",
                           "EM_DED.txlev",
                           "EM_GPRS.c31",
                           "EM_GPRS.c32",
                           "EM_GPRS.nmo",
                           "EM_GPRS.rac",
                           "gps.alt_m",
                           "gps.speed_kmh",
                           "gps.time",
                           "modem.model"})
        items.push_back({id, -1, "42"});
    return items;
}

void takeRealisticMix(benchmark::State& state)
{
    std::vector<Delivery> mix = modemCycle(20113, 82);
    // About nine deliveries of other items for each watched one.
    for (int copy = 0; copy < 25; ++copy) {
        const std::vector<Delivery> handset = handsetItems();
        mix.insert(mix.end(), handset.begin(), handset.end());
    }
    CellWatchSnapshot snapshot;
    for (auto _ : state) {
        for (const Delivery& delivery : mix)
            snapshot.take(delivery.id, delivery.index, delivery.value);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(mix.size()));
}

void takeModemCycleOnly(benchmark::State& state)
{
    const std::vector<Delivery> cycle = modemCycle(20113, 82);
    CellWatchSnapshot snapshot;
    for (auto _ : state) {
        for (const Delivery& delivery : cycle)
            snapshot.take(delivery.id, delivery.index, delivery.value);
        benchmark::ClobberMemory();
    }
    state.SetItemsProcessed(state.iterations() * static_cast<std::int64_t>(cycle.size()));
}

// Cycles of a drive past many cells: each cycle delivers the modem items of one of range(0)
// cells, a second apart, and evaluates the cycle. With more cells than the capacity the tables
// drop cells all the time, and cells that reuse a channel and BSIC fire "Channel with a new
// cell" (throttled per signature); alerts_per_cycle shows how many fired.
void evaluateCycles(benchmark::State& state)
{
    const int cellCount = static_cast<int>(state.range(0));
    std::vector<std::vector<Delivery>> cycles;
    for (int cell = 0; cell < cellCount; ++cell)
        cycles.push_back(modemCycle(20000 + cell, 1 + cell % 124));
    CellWatchSettings settings;
    settings.capacity = 1000;
    CellWatch watch(settings);
    CellWatchSnapshot snapshot;
    std::int64_t timeUs = 0;
    std::size_t next = 0;
    std::int64_t alerts = 0;
    for (auto _ : state) {
        for (const Delivery& delivery : cycles[next])
            snapshot.take(delivery.id, delivery.index, delivery.value);
        alerts += static_cast<std::int64_t>(watch.evaluate(snapshot.cycle(timeUs)).size());
        timeUs += 1'000'000;
        next = next + 1 == cycles.size() ? 0 : next + 1;
    }
    state.SetItemsProcessed(state.iterations());
    state.counters["alerts_per_cycle"] =
        static_cast<double>(alerts) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(takeRealisticMix);
BENCHMARK(takeModemCycleOnly);
BENCHMARK(evaluateCycles)->Arg(10)->Arg(5000);

BENCHMARK_MAIN();
