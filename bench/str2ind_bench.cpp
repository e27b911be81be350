// STR2IND figures: expansions of a typical engineering-mode trace per second, and the time to
// load a table of 100,000 entries (the target is well under a second).
#include "testif/Str2IndTable.h"

#include <benchmark/benchmark.h>

#include <cstdio>
#include <fstream>
#include <string>
#include <unistd.h>

namespace {

constexpr int kLargeTableEntries = 100000;

// Entry i takes one of four forms by i % 4, so an index divisible by 4 has the arguments "iiis"
// that typicalTrace() packs; the second line gives the number of entries.
std::string writeTable(int entries)
{
    const std::string path =
        "/tmp/str2ind_bench_" + std::to_string(::getpid()) + "_" + std::to_string(entries) + ".tab";
    std::ofstream out(path);
    out << "4711\n" << entries << "\n";
    for (int i = 0; i < entries; ++i) {
        switch (i % 4) {
        case 0: out << i << ",iiis,EM_SC arfcn=%d rxlev=%d bsic=%02X lac=%s\n"; break;
        case 1: out << i << ",ic,EM_NC[%u] ch=%c\n"; break;
        case 2: out << i << ",d,EM_PWR level=%.2f dBm\n"; break;
        default: out << i << ",,EM_INFO plain text, with a comma\n"; break;
        }
    }
    return path;
}

std::string typicalTrace()
{
    std::string bytes;
    // Appends 32 bits with the lowest byte first: 40000, which is 0x9c40, becomes 40 9c 00 00.
    auto put32 = [&bytes](unsigned value) {
        for (int i = 0; i < 4; ++i)
            bytes += static_cast<char>((value >> (8 * i)) & 0xff);
    };
    put32(40000); // index of an "iiis" entry
    put32(62);
    put32(45);
    put32(0x2b);
    // The length 5 takes in the literal's terminating zero, which makes the trace 4 * 4 + 5 = 21
    // bytes.
    bytes += std::string("1A2F", 5);
    return bytes;
}

void expandTypicalTrace(benchmark::State& state)
{
    const std::string path = writeTable(kLargeTableEntries);
    Str2IndTable table;
    if (table.loadTable(path) != 0)
        state.SkipWithError("table not loaded");
    // The table is loaded once, outside the timed loop, so the file can go before the first
    // expansion.
    std::remove(path.c_str());
    const std::string trace = typicalTrace();
    std::string text;
    for (auto _ : state) {
        const int length = table.expand(text, trace);
        benchmark::DoNotOptimize(length);
        if (length <= 0)
            state.SkipWithError("expansion failed");
    }
    // One iteration expands one trace, so items per second are expansions per second.
    state.SetItemsProcessed(state.iterations());
    state.SetLabel(text);
}
BENCHMARK(expandTypicalTrace);

void loadLargeTable(benchmark::State& state)
{
    const std::string path = writeTable(kLargeTableEntries);
    Str2IndTable table;
    for (auto _ : state) {
        if (table.loadTable(path) != 0)
            state.SkipWithError("table not loaded");
        benchmark::DoNotOptimize(table.entryCount());
    }
    // Each iteration reads the file again, so it is removed only after the loop.
    std::remove(path.c_str());
    state.counters["entries"] = static_cast<double>(table.entryCount());
}
BENCHMARK(loadLargeTable)->Unit(benchmark::kMillisecond);

} // namespace

BENCHMARK_MAIN();
