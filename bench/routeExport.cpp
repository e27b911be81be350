// Route export rate: a recording of a drive (each second a position report of five items and
// 45 RxLev values, so that nearly every delivery has a position; a threshold colour every tenth
// second) written as a GeoJSON route coloured by RxLev; the points written (Point features and
// the track's positions) a second, against the target of at least 1,000,000.
//
// Usage: route_export [deliveries, default 1000000] [directory, default /dev/shm or /tmp]
#include "kvtexport/ExportOptions.h"
#include "kvtexport/RouteExporter.h"
#include "recording/RecordingReader.h"
#include "recording/RecordingSchema.h"
#include "recording/SqliteStatement.h"

#include <sqlite3.h>

#include <algorithm>
#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <filesystem>
#include <ostream>
#include <streambuf>
#include <string>
#include <unistd.h>

namespace {

namespace fs = std::filesystem;
using Clock = std::chrono::steady_clock;

// The position in this list plus one becomes the item's id in writeDrive(), so RxLev has id 6,
// which the colour rows name outright, and it must stay last to receive the slots after the fifth.
constexpr const char* kItems[] = {"gps.fix", "gps.lat", "gps.lon", "gps.alt_m", "gps.time", "RxLev"};
constexpr int kItemCount = 6;
constexpr int kCycle = 50; // deliveries a second: the report, then RxLev

// Counts the positions a GeoJSON text holds ("[" followed by a number), as it is written.
class PositionCounter : public std::streambuf {
  public:
    long positions() const { return positions_; }

  protected:
    // No put area is set up, so a character written singly arrives here; passing it to xsputn()
    // keeps previous_ right for the next write.
    int_type overflow(int_type character) override
    {
        if (character != traits_type::eof()) {
            const char text = static_cast<char>(character);
            xsputn(&text, 1);
        }
        return character;
    }
    // A position may be split between two writes, so the last character is carried over in
    // previous_. Written as "[[11.5,48.1],[" and then "11.6", the first call counts one, as the
    // outer bracket is followed by another bracket and the last one ends the text; the second call
    // finds previous_ '[' before a digit and counts the other.
    std::streamsize xsputn(const char* text, std::streamsize count) override
    {
        const char* const end = text + count;
        if (count > 0 && previous_ == '[' && startsNumber(*text))
            ++positions_;
        for (const char* at = text;
             (at = static_cast<const char*>(std::memchr(at, '[', end - at))) != nullptr;) {
            // The character after the bracket is not here yet: reading it would pass the end, so
            // the next call decides.
            if (++at == end) {
                previous_ = '[';
                return count;
            }
            positions_ += startsNumber(*at) ? 1 : 0;
        }
        previous_ = count > 0 ? end[-1] : previous_;
        return count;
    }

  private:
    static bool startsNumber(char character)
    {
        return character == '-' || (character >= '0' && character <= '9');
    }
    char previous_ = 0;
    long positions_ = 0;
};

// The values repeat or drift by a simple rule: for cycle 3 the latitude is 48.1000300, the
// altitude 500.3 and RxLev -63; RxLev stays within -60 to -109.
std::string valueOf(int item, long cycle)
{
    char text[40];
    switch (item) {
    case 0: return "3D";
    case 1: std::snprintf(text, sizeof text, "%.7f", 48.1 + cycle * 1e-5); return text;
    case 2: std::snprintf(text, sizeof text, "%.7f", 11.5 + cycle * 1e-5); return text;
    case 3: std::snprintf(text, sizeof text, "%.1f", 500 + cycle % 100 * 0.1); return text;
    case 4: return "2026-12-18T07:00:00.000Z";
    default: return std::to_string(-60 - cycle % 50);
    }
}

bool writeDrive(const fs::path& path, long deliveries)
{
    sqlite3* database = nullptr;
    if (sqlite3_open(path.c_str(), &database) != SQLITE_OK)
        return false;
    // BEGIN puts all rows into one transaction; otherwise SQLite would commit each insert on its
    // own, which is far slower.
    bool written =
        sqlite3_exec(database, RecordingSchema::createStatements(), nullptr, nullptr, nullptr) == SQLITE_OK &&
        sqlite3_exec(database,
                     "INSERT INTO session VALUES ('', 1797577200000000, '', '', '', '', '', '');"
                     "BEGIN",
                     nullptr, nullptr, nullptr) == SQLITE_OK;
    {
        // The statements live in a block of their own so that they are gone before
        // sqlite3_close(), which refuses a connection with unfinalized statements.
        SqliteStatement item(database,
                             "INSERT INTO item (id, item_id, item_index, full_name) VALUES (?, ?, -1, ?)");
        for (int key = 0; key < kItemCount; ++key) {
            item.bind(1, std::int64_t{key + 1});
            item.bind(2, kItems[key]);
            item.bind(3, kItems[key]);
            written = written && item.step() == SQLITE_DONE;
            item.reset();
        }
        SqliteStatement value(database, "INSERT INTO value (t_us, item, value) VALUES (?, ?, ?)");
        SqliteStatement colour(database, "INSERT INTO colour (t_us, item, target, rgb, source) "
                                         "VALUES (?, 6, 'background', ?, 'threshold')");
        for (long delivery = 0; delivery < deliveries && written; ++delivery) {
            const long cycle = delivery / kCycle;
            const int slot = static_cast<int>(delivery % kCycle);
            // Slots 0 to 4 carry the position report, 5 to 49 all RxLev. Delivery 107 is cycle 2,
            // slot 7: item 5 at 2,140,000 us with the value -69, since valueOf() gets 2 + 7.
            const int item = std::min(slot, kItemCount - 1);
            const std::int64_t timeUs = cycle * 1000000 + slot * 20000;
            value.bind(1, timeUs);
            value.bind(2, std::int64_t{item + 1});
            value.bind(3, valueOf(item, cycle + slot));
            written = value.step() == SQLITE_DONE;
            value.reset();
            // Right after the first RxLev value of seconds 0, 10, 20 and so on; green and red
            // alternate, so each colour row is a change.
            if (slot == kItemCount - 1 && cycle % 10 == 0) {
                colour.bind(1, timeUs + 5);
                colour.bind(2, cycle % 20 == 0 ? "#00ff00" : "#ff0000");
                written = colour.step() == SQLITE_DONE;
                colour.reset();
            }
        }
    }
    // After a failure there is no COMMIT, and closing the connection rolls the open transaction
    // back.
    written = written && sqlite3_exec(database, "COMMIT", nullptr, nullptr, nullptr) == SQLITE_OK;
    sqlite3_close(database);
    return written;
}

} // namespace

int main(int argc, char* argv[])
{
    const long deliveries = argc > 1 ? std::atol(argv[1]) : 1000000;
    const fs::path directory = argc > 2 ? fs::path(argv[2]) : fs::exists("/dev/shm") ? "/dev/shm" : "/tmp";
    const fs::path path = directory / ("route_export-" + std::to_string(::getpid()) + ".kvtrec");
    fs::remove(path);
    if (!writeDrive(path, deliveries)) {
        std::fprintf(stderr, "cannot write %s\n", path.c_str());
        return 1;
    }
    RecordingReader reader;
    if (reader.open(path.string()) != RecordingSchema::Check::Ok)
        return 1;
    ExportOptions options;
    options.recording = path.string();
    options.format = ExportOptions::Format::GeoJson;
    options.colourBy = ExportOptions::ItemAddress{"RxLev", -1};
    PositionCounter counter;
    std::ostream sink(&counter);
    // Writing the recording and opening it are not timed; building the exporter and the export
    // are.
    const Clock::time_point start = Clock::now();
    RouteExporter exporter(reader, options);
    const RouteExporter::Result result = exporter.write(sink);
    const double seconds = std::chrono::duration<double>(Clock::now() - start).count();
    // Before the result is checked, so a failed export leaves no recording behind either.
    fs::remove(path);
    if (result != RouteExporter::Result::Written) {
        std::fprintf(stderr, "export failed: %s\n", exporter.detail().c_str());
        return 1;
    }
    std::printf("deliveries %ld, points written %ld, %.2f s\n", deliveries, counter.positions(), seconds);
    std::printf("route export to GeoJSON: %.0f deliveries/s, %.0f points/s (target >= 1000000)\n",
                deliveries / seconds, counter.positions() / seconds);
    return 0;
}
