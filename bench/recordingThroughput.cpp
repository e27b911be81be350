// Session recording rates, each against its target:
// - appends: how many deliveries a second one delivering thread hands to the recorder (the
//   channel thread's cost; target at least 300,000);
// - sustained: appended deliveries a second including the writer thread committing all of them
//   to the file (the rate a recording can keep up with for a whole drive without its queue
//   reaching the bound);
// - seek: the latest value of every item at a moment in the middle, through the index
//   (target under 200 ms, in a recording of the size given);
// - export: long CSV rows a second (target at least 1,000,000).
//
// Usage: recording_throughput [deliveries, default 10000000] [directory, default /dev/shm or /tmp]
#include "kvtexport/ExportOptions.h"
#include "kvtexport/RecordingExporter.h"
#include "recording/RecordingReader.h"
#include "recording/RecordingWriter.h"

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

double secondsSince(Clock::time_point start)
{
    return std::chrono::duration<double>(Clock::now() - start).count();
}

// 60 scalar items and 10 neighbour vectors of 6 elements, values like the simulation's.
constexpr int kItems = 120;

std::string itemName(int item)
{
    return item < 60 ? "Item" + std::to_string(item) : "NC_Item" + std::to_string((item - 60) / 6);
}
int itemIndex(int item)
{
    return item < 60 ? -1 : (item - 60) % 6 - 1;
}

} // namespace

int main(int argc, char* argv[])
{
    const long deliveries = argc > 1 ? std::atol(argv[1]) : 10000000;
    const fs::path directory = argc > 2 ? fs::path(argv[2]) : fs::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    const fs::path path = directory / ("recording_throughput-" + std::to_string(::getpid()) + ".kvtrec");
    fs::remove(path);

    std::vector<std::string> names;
    for (int item = 0; item < kItems; ++item)
        names.push_back(itemName(item));

    RecordingWriter writer;
    // The whole run may be queued: the appends are measured on their own, not bounded by the disk.
    writer.setQueueLimitBytes(std::size_t{1} << 32);
    if (!writer.start(path.string(), SessionFacts{})) {
        std::fprintf(stderr, "cannot record: %s\n", writer.failure().c_str());
        return 1;
    }
    const Clock::time_point start = Clock::now();
    std::thread channel([&] {
        char text[16];
        for (long delivery = 0; delivery < deliveries; ++delivery) {
            const int item = static_cast<int>(delivery % kItems);
            std::snprintf(text, sizeof text, "%ld", (delivery * 7919) % 32768);
            writer.appendValue(names[static_cast<std::size_t>(item)], itemIndex(item), text);
        }
    });
    channel.join();
    const double appendSeconds = secondsSince(start);
    writer.stop();
    const double sustainedSeconds = secondsSince(start);
    if (writer.hasFailed()) {
        std::fprintf(stderr, "recording failed: %s\n", writer.failure().c_str());
        return 1;
    }
    std::printf("deliveries %ld, file %.1f MB\n", deliveries, fs::file_size(path) / 1e6);
    std::printf("appends from the delivering thread: %.0f deliveries/s (target >= 300000)\n",
                deliveries / appendSeconds);
    std::printf("sustained, all committed: %.0f deliveries/s\n", deliveries / sustainedSeconds);

    RecordingReader reader;
    if (reader.open(path.string()) != RecordingSchema::Check::Ok)
        return 1;
    std::vector<RecordingReader::Item> items;
    reader.items(items);
    const std::int64_t middle =
        writer.elapsedUs() > 0 ? (static_cast<std::int64_t>(appendSeconds * 1e6) / 2) : 0;
    // What a seek of the replay reads: the items, the last delivery and colour at the moment,
    // the backend colours then, and the latest value of every item.
    Clock::time_point seekStart = Clock::now();
    std::int64_t seq = 0;
    std::int64_t colourSeq = 0;
    std::vector<RecordingReader::ColourDelivery> colours;
    reader.items(items);
    reader.lastSeqAtOrBefore(middle, seq);
    reader.lastColourSeqAtOrBefore(middle, colourSeq);
    reader.latestBackendColours(colourSeq, colours);
    int found = 0;
    std::string value;
    for (const RecordingReader::Item& item : items)
        found += reader.latestBefore(item.key, middle + 1, value) ? 1 : 0;
    std::printf("seek to the middle: %.1f ms for %d of %zu items, delivery %lld (target < 200 ms)\n",
                secondsSince(seekStart) * 1e3, found, items.size(), static_cast<long long>(seq));

    ExportOptions options;
    options.recording = path.string();
    std::ofstream sink("/dev/null");
    Clock::time_point exportStart = Clock::now();
    RecordingExporter exporter(reader, options);
    if (!exporter.write(sink))
        return 1;
    std::printf("export to long CSV: %.0f rows/s (target >= 1000000)\n",
                deliveries / secondsSince(exportStart));
    // The reader still holds the file open, so its write-ahead log and shared-memory index
    // are not cleaned up by SQLite itself.
    for (const char* suffix : {"", "-wal", "-shm"})
        fs::remove(path.string() + suffix);
    return 0;
}
