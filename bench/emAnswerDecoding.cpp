// Decoded engineering-mode answers per second, for each class, with every field wanted (the
// most work an answer can cause). The channel only counts what it gets, so the figure is the
// decoder's own cost. Target: at least 200,000 class-1 answers a second.
#include "engines/EmDecoding.h"
#include "engines/EmFieldTable.h"

#include "CountingChannel.h"
#include "channel/KVTChannel.h"

#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <string>

namespace {

const std::array<std::string, 9> cannedAnswers = {
    "",
    " 82,40,40,40,26,15,1,6,0,0,0,0,0,0,34568,0,0\r\nOK\r\n",
    " 0,0,0,0,0,255,255,0,0,0\r\nOK\r\n",
    " 5\r\n95,22,19,86,0,0\r\n23,7,9,4,0,0\r\n23,7,9,4,0,0\r\n25,9,11,6,0,0\r\n26,30,25,27,0,0\r\n"
    "27542,30811,19647,27136,0,0\r\n34568,34568,34568,34568,0,0\r\n1,122935,1475597,122935,0,0\r\n"
    "4997,3632,2954,3632,0,0\r\n0,0,0,0,0,0\r\n0,0,0,0,0,0\r\nOK\r\n",
    " 4,60,2,6,2,0,1,15,-1121310731\r\nOK\r\n",
    " 2,1,5,4,-15098\r\nOK\r\n",
    " 1\r\n25,30,33,43,82,\r\n0,1\r\nOK\r\n",
    " 1,1,0,3,0,1,1,0,0,1,1,0\r\n6,0,0,0,0,1,1,1,4,0,0,0,0,1,0,0,0,0\r\nOK\r\n",
    " 3,0,1,16,0,0,4,4,0,0,0,0,3,5,0,7,1,1,2,0\r\n1,1,1,15,2,6,2,0,1,5,7,1,0,0,8,1,5,7,2,255\r\n"
    "-1121310731\r\nOK\r\n",
};

void wantEveryField(AtEngineState& engine)
{
    resetEmFieldTable(engine);
    ItemList names;
    for (const EmField& field : emFieldTable)
        names.push_back(field.name);
    markWantedFields(engine, names);
}

void decodedAnswersPerSecond(benchmark::State& state)
{
    const int emClass = static_cast<int>(state.range(0));
    AtEngineState engine;
    wantEveryField(engine);
    CountingChannel channel;
    for (auto _ : state)
        decodeEmClass(channel, engine, emClass, cannedAnswers[static_cast<std::size_t>(emClass)]);
    benchmark::DoNotOptimize(channel.deliveries);
    state.SetItemsProcessed(state.iterations());
    state.counters["deliveries_per_answer"] =
        static_cast<double>(channel.deliveries) / static_cast<double>(state.iterations());
}

} // namespace

BENCHMARK(decodedAnswersPerSecond)->DenseRange(1, 8)->ArgName("class");

BENCHMARK_MAIN();
