// Route exports (GeoJSON, KML, GPX) of a recording that the test makes with the real writer,
// its times then set to exact values: the positions at their edges (exactly 2 s old, a pause of
// exactly 10 s and one just over, no fix), colours from a threshold and from the backend, and
// the files checked by Python's parsers.

#include "ExportRun.h"
#include "kvtexport/ExportCommand.h"
#include "recording/RecordingWriter.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <sys/wait.h>

namespace {

namespace fs = std::filesystem;

// Checks the route formats against one simulated drive, written by writeRecording from the list
// that driveEvents returns. The values and colours go through the real writer first; setTimes then
// replaces their times row by row, which works because both lists keep the order of appending.
// Most tests compare the whole output or parts of it in the test process, and the last one hands
// files written by the program to a Python checker. With this start, a delivery at 1.5 s is
// exported as 07:00:01.500Z.
constexpr std::int64_t kStartUnixUs = 1797577200000000; // 2026-12-18T07:00:00Z

// One delivery of the drive, either a value or a colour change. The order in the list is the order
// of writing, and index -1 marks a scalar item.
struct Event {
    enum Kind { Value, Background, Foreground };
    std::int64_t timeUs;
    Kind kind;
    std::string item;
    int index;
    std::string text; // the value, or the colour as "#rrggbb"
    // Used for colour events alone. Threshold is the default, so the drive spells out the source
    // just where the backend sets the colour.
    RecordingWriter::ColourSource source = RecordingWriter::ColourSource::Threshold;
};

// One report of a position source, all at the same moment.
std::vector<Event> report(std::int64_t timeUs, const char* fix, const char* lat, const char* lon,
                          const char* alt, const char* gpsTime)
{
    // The fix comes before the coordinates because coordinates count only under a fix already
    // delivered. The speed is the same in each report, and a blank altitude stands for a position
    // without one.
    return {
        {timeUs, Event::Value, "gps.fix", -1, fix},          {timeUs, Event::Value, "gps.lat", -1, lat},
        {timeUs, Event::Value, "gps.lon", -1, lon},          {timeUs, Event::Value, "gps.alt_m", -1, alt},
        {timeUs, Event::Value, "gps.speed_kmh", -1, "30.5"}, {timeUs, Event::Value, "gps.time", -1, gpsTime}};
}

// Gives row seq = n the n-th time of the list. The list therefore needs one entry per row of the
// table, in the order of appending.
void setTimes(sqlite3* database, const char* table, const std::vector<std::int64_t>& times)
{
    sqlite3_stmt* update = nullptr;
    // SQL parameters can stand for values but not for a table name, so the name is joined into the
    // text.
    const std::string sql = std::string("UPDATE ") + table + " SET t_us = ? WHERE seq = ?";
    ASSERT_EQ(sqlite3_prepare_v2(database, sql.c_str(), -1, &update, nullptr), SQLITE_OK);
    for (std::size_t row = 0; row < times.size(); ++row) {
        sqlite3_bind_int64(update, 1, times[row]);
        // Rows are numbered from 1 and the vector from 0: times[0] goes to seq 1.
        sqlite3_bind_int64(update, 2, static_cast<sqlite3_int64>(row + 1));
        EXPECT_EQ(sqlite3_step(update), SQLITE_DONE);
        // A statement that has been stepped must be reset before new values can be bound for the
        // next row.
        sqlite3_reset(update);
    }
    // sqlite3_close refuses to close a connection that still has an unfinalized statement.
    sqlite3_finalize(update);
}

// Writes the events with the real writer, then opens the finished file and replaces the times of
// writing with those of the events. A failed assertion leaves only this function, so the caller
// goes on.
void writeRecording(const std::string& path, const std::vector<Event>& events)
{
    SessionFacts facts;
    facts.startUnixUs = kStartUnixUs;
    RecordingWriter writer;
    ASSERT_TRUE(writer.start(path, facts));
    // Values and colours lie in separate tables, each with its own seq from 1, so their times are
    // collected in separate lists.
    std::vector<std::int64_t> valueTimes;
    std::vector<std::int64_t> colourTimes;
    for (const Event& event : events) {
        if (event.kind == Event::Value) {
            writer.appendValue(event.item, event.index, event.text);
            valueTimes.push_back(event.timeUs);
            continue;
        }
        // substr(1) drops the # and the rest is read as hexadecimal, in either case of letters:
        // "#FF0000" gives 0xFF0000.
        writer.appendColour(event.item, event.index,
                            event.kind == Event::Background ? RecordingWriter::ColourTarget::Background
                                                            : RecordingWriter::ColourTarget::Text,
                            static_cast<std::uint32_t>(std::stoul(event.text.substr(1), nullptr, 16)),
                            event.source);
        colourTimes.push_back(event.timeUs);
    }
    // The writer has to finish before the file is opened a second time to change the rows.
    writer.stop();
    ASSERT_FALSE(writer.hasFailed()) << writer.failure();
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    setTimes(database, "value", valueTimes);
    setTimes(database, "colour", colourTimes);
    sqlite3_close(database);
}

// Fixes at 1, 2 and 3 s; a pause of 10.000001 s; fixes at 13.000001 and 23.000001 s (exactly
// 10 s apart); no fix at 24 s. RxLev turns green by a threshold at 1.5 s (in the same
// microsecond as its value), red by a threshold just after its value at 2.5 s, and blue by the
// backend at 2.8 s.
std::vector<Event> driveEvents()
{
    std::vector<Event> events;
    const auto add = [&events](std::vector<Event> more) {
        events.insert(events.end(), more.begin(), more.end());
    };
    const auto rxLev = [](std::int64_t timeUs, const char* value) {
        return Event{timeUs, Event::Value, "RxLev", -1, value};
    };
    // The receiver's own time lies 50 ms before the recorded one: 07:00:00.950 against
    // 07:00:01.000. This lets the expected texts show which of the two a format uses.
    add(report(1000000, "3D", "48.1", "11.5", "500.5", "2026-12-18T07:00:00.950Z"));
    add({rxLev(1500000, "-70"), {1500000, Event::Background, "RxLev", -1, "#00ff00"}});
    add(report(2000000, "3D", "48.2", "11.6", "501.0", "2026-12-18T07:00:01.950Z"));
    // The text holds a quote, a less-than sign and an ampersand, so that JSON and XML escaping can
    // be told apart.
    add({{2200000, Event::Value, "NC_RxLev", 1, "a\"b<&"}});
    // The colour comes 10 us after its value, yet the point of -95 is expected in red: a
    // threshold's colour belongs to the value that triggered it. The capital letters show that the
    // output writes colours in lower case.
    add({rxLev(2500000, "-95"), {2500010, Event::Background, "RxLev", -1, "#FF0000"}});
    // Neither the Cell value nor the text colour #123456 may appear in a route coloured by RxLev;
    // the background colour alone counts.
    add({{2600000, Event::Value, "Cell", -1, "1234"},
         {2700000, Event::Foreground, "RxLev", -1, "#123456", RecordingWriter::ColourSource::Backend},
         {2800000, Event::Background, "RxLev", -1, "#0000ff", RecordingWriter::ColourSource::Backend}});
    add(report(3000000, "2D", "48.3", "11.7", "", "2026-12-18T07:00:02.950Z"));
    // At 5 s the fix from 3 s is exactly 2000000 us old and gives -90 its point. At 5.1 s it is
    // 2.1 s old, so -91 gets none but is still the latest value for later fixes.
    add({rxLev(5000000, "-90"), rxLev(5100000, "-91")}); // its position exactly 2 s old, then older
    // 13000001 - 3000000 is 10000001 us, just over the limit, so the track is cut here.
    add(report(13000001, "3D", "48.4", "11.8", "502.5", "2026-12-18T07:00:12.950Z"));
    // 23000001 - 13000001 is exactly 10000000 us, so these two fixes stay joined.
    add(report(23000001, "3D", "48.5", "11.9", "503.0", "2026-12-18T07:00:22.950Z"));
    // The value at 23.5 s still has a position. The one at 24.5 s has none, although the last
    // coordinates are under 2 s old, because of the no fix between them.
    add({rxLev(23500000, "-80"), {24000000, Event::Value, "gps.fix", -1, "no fix"}, rxLev(24500000, "-81")});
    // Coordinates delivered under no fix must add nothing to the track.
    add({{25000000, Event::Value, "gps.lat", -1, "49"}, {25000000, Event::Value, "gps.lon", -1, "12"}});
    return events;
}

// Writes the drive once for the suite; the tests read it and put their own files into the same
// directory, which is removed at the end.
class RouteExportTest : public testing::Test {
  protected:
    static void SetUpTestSuite()
    {
        std::string pattern = (fs::temp_directory_path() / "route-export-XXXXXX").string();
        directory_ = ::mkdtemp(pattern.data());
        recording_ = (directory_ / "drive.kvtrec").string();
        writeRecording(recording_, driveEvents());
    }
    static void TearDownTestSuite() { fs::remove_all(directory_); }

    using Result = ExportResult;
    static Result run(const std::vector<std::string>& arguments) { return runExport(arguments); }

    static inline fs::path directory_;
    static inline std::string recording_;
};

// Of six RxLev values four get a point, as those at 5.1 s and 24.5 s have no position. A line
// piece takes the colour in force at its later fix: green from 1 to 2 s, blue from 2 to 3 s, so
// the short red at 2.5 s colours a point but no line. Neighbouring pieces share the fix at 2 s,
// which leaves no gap. The pieces of a run follow its points, because the run ends only at the
// pause.
TEST_F(RouteExportTest, geoJsonHasAColouredPointPerDeliveryWithAPositionAndTheTrackInPiecesOfOneColour)
{
    const Result result = run({"--format", "geojson", "--colour-by", "RxLev", recording_});
    EXPECT_EQ(result.code, ExportCommand::Done) << result.errors;
    EXPECT_EQ(result.errors, "");
    EXPECT_EQ(
        result.out,
        "{\"type\":\"FeatureCollection\",\"features\":[\n"
        "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[11.5,48.1,500.5]},"
        "\"properties\":{"
        "\"time\":\"2026-12-18T07:00:01.500Z\",\"item\":\"RxLev\",\"value\":\"-70\",\"colour\":\"#00ff00\"}},"
        "\n"
        "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[11.6,48.2,501]},"
        "\"properties\":{"
        "\"time\":\"2026-12-18T07:00:02.500Z\",\"item\":\"RxLev\",\"value\":\"-95\",\"colour\":\"#ff0000\"}},"
        "\n"
        "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[11.7,48.3]},\"properties\":{"
        "\"time\":\"2026-12-18T07:00:05.000Z\",\"item\":\"RxLev\",\"value\":\"-90\",\"colour\":\"#0000ff\"}},"
        "\n"
        "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[11.5,48.1,500.5],[11."
        "6,48.2,"
        "501]]},\"properties\":{\"colour\":\"#00ff00\",\"from\":\"2026-12-18T07:00:01.000Z\",\"to\":\"2026-"
        "12-18T07:"
        "00:02.000Z\"}},\n"
        "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[11.6,48.2,501],[11.7,"
        "48.3]]},"
        "\"properties\":{\"colour\":\"#0000ff\",\"from\":\"2026-12-18T07:00:02.000Z\",\"to\":\"2026-12-18T07:"
        "00:03."
        "000Z\"}},\n"
        "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[11.9,48.5,503]},"
        "\"properties\":{"
        "\"time\":\"2026-12-18T07:00:23.500Z\",\"item\":\"RxLev\",\"value\":\"-80\",\"colour\":\"#0000ff\"}},"
        "\n"
        "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[11.8,48.4,502.5],[11."
        "9,48.5,"
        "503]]},\"properties\":{\"colour\":\"#0000ff\",\"from\":\"2026-12-18T07:00:13.000Z\",\"to\":\"2026-"
        "12-18T07:"
        "00:23.000Z\"}}\n"
        "]}\n");
}

// Without --colour-by there are no points and no colour changes to cut at. The five fixes give one
// line of three and one of two, each with a null colour.
TEST_F(RouteExportTest, geoJsonWithoutAColourItemIsTheTrackCutAtPausesOnly)
{
    const Result result = run({"--format", "geojson", recording_});
    EXPECT_EQ(result.code, ExportCommand::Done) << result.errors;
    EXPECT_EQ(result.out, "{\"type\":\"FeatureCollection\",\"features\":[\n"
                          "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[11."
                          "5,48.1,500.5],[11.6,"
                          "48.2,501],[11.7,48.3]]},\"properties\":{\"colour\":null,\"from\":\"2026-12-18T07:"
                          "00:01.000Z\",\"to\":"
                          "\"2026-12-18T07:00:03.000Z\"}},\n"
                          "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[11."
                          "8,48.4,502.5],[11.9,"
                          "48.5,503]]},\"properties\":{\"colour\":null,\"from\":\"2026-12-18T07:00:13.000Z\","
                          "\"to\":\"2026-12-18T"
                          "07:00:23.000Z\"}}\n"
                          "]}\n");
}

// The point at 5 s lies inside the range but takes its position from the fix at 3 s and its blue
// from 2.8 s, both before --from. That earlier fix is not itself part of the track, so only the
// line from 13 to 23 s remains.
TEST_F(RouteExportTest, rangeKeepsThePointsAndFixesInsideIt)
{
    const Result result =
        run({"--format", "geojson", "--colour-by", "RxLev", "--from", "4", "--to", "24", recording_});
    EXPECT_EQ(result.code, ExportCommand::Done) << result.errors;
    EXPECT_EQ(
        result.out,
        "{\"type\":\"FeatureCollection\",\"features\":[\n"
        "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[11.7,48.3]},\"properties\":{"
        "\"time\":\"2026-12-18T07:00:05.000Z\",\"item\":\"RxLev\",\"value\":\"-90\",\"colour\":\"#0000ff\"}},"
        "\n"
        "{\"type\":\"Feature\",\"geometry\":{\"type\":\"Point\",\"coordinates\":[11.9,48.5,503]},"
        "\"properties\":{"
        "\"time\":\"2026-12-18T07:00:23.500Z\",\"item\":\"RxLev\",\"value\":\"-80\",\"colour\":\"#0000ff\"}},"
        "\n"
        "{\"type\":\"Feature\",\"geometry\":{\"type\":\"LineString\",\"coordinates\":[[11.8,48.4,502.5],[11."
        "9,48.5,"
        "503]]},\"properties\":{\"colour\":\"#0000ff\",\"from\":\"2026-12-18T07:00:13.000Z\",\"to\":\"2026-"
        "12-18T07:"
        "00:23.000Z\"}}\n"
        "]}\n");
}

// KML writes a colour as alpha, blue, green, red, so #ff0000 becomes ff0000ff and #0000ff becomes
// ffff0000. The style ids keep the usual order of red, green and blue behind a c, and the styles
// are sorted by it. Red has a style although no line uses it, because the point at 2.5 s does.
TEST_F(RouteExportTest, kmlHasAStylePerColourAndPlacemarksForPointsAndPieces)
{
    const Result result = run({"--format", "kml", "--colour-by", "RxLev", recording_});
    EXPECT_EQ(result.code, ExportCommand::Done) << result.errors;
    // Takes the id and the colour separately because the two order their bytes differently; line
    // and icon share the one colour.
    const auto style = [](const char* id, const char* kml) {
        return std::string("<Style id=\"") + id + "\"><LineStyle><color>" + kml +
               "</color><width>4</width></LineStyle><IconStyle><color>" + kml +
               "</color></IconStyle></Style>\n";
    };
    // Expects the item's name and value as separate data entries. The coordinates are longitude,
    // latitude and, where known, altitude.
    const auto point = [](const char* time, const char* style, const char* value, const char* coordinates) {
        return std::string("<Placemark><TimeStamp><when>2026-12-18T07:00:") + time +
               "Z</when></TimeStamp><styleUrl>#" + style +
               "</styleUrl><ExtendedData><Data name=\"item\"><value>RxLev</value></Data><Data name=\"value\">"
               "<value>" +
               value + "</value></Data></ExtendedData><Point><coordinates>" + coordinates +
               "</coordinates></Point></Placemark>\n";
    };
    // A piece covers a span of time rather than a moment, so it has a begin and an end, taken from
    // its first and last fix.
    const auto piece = [](const char* from, const char* to, const char* style, const char* coordinates) {
        return std::string("<Placemark><TimeSpan><begin>2026-12-18T07:00:") + from +
               "Z</begin><end>2026-12-18T07:00:" + to + "Z</end></TimeSpan><styleUrl>#" + style +
               "</styleUrl><LineString><coordinates>" + coordinates +
               "</coordinates></LineString></Placemark>\n";
    };
    EXPECT_EQ(result.out, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
                          "<kml xmlns=\"http://www.opengis.net/kml/2.2\">\n"
                          "<Document>\n" +
                              style("c0000ff", "ffff0000") + style("c00ff00", "ff00ff00") +
                              style("cff0000", "ff0000ff") +
                              point("01.500", "c00ff00", "-70", "11.5,48.1,500.5") +
                              point("02.500", "cff0000", "-95", "11.6,48.2,501") +
                              point("05.000", "c0000ff", "-90", "11.7,48.3") +
                              piece("01.000", "02.000", "c00ff00", "11.5,48.1,500.5 11.6,48.2,501") +
                              piece("02.000", "03.000", "c0000ff", "11.6,48.2,501 11.7,48.3") +
                              point("23.500", "c0000ff", "-80", "11.9,48.5,503") +
                              piece("13.000", "23.000", "c0000ff", "11.8,48.4,502.5 11.9,48.5,503") +
                              "</Document>\n</kml>\n");
}

// Points here are the fixes, not the deliveries of the item. Each carries the latest value
// delivered before it: none at 1 s, -70 at 2 s, -95 at 3 s and -91 at both 13 and 23 s. The -80
// comes only at 23.5 s, after the last fix. The times are those of gps.time, hence the .950, and
// the pause starts a new segment.
TEST_F(RouteExportTest, gpxHasASegmentPerRunWithTheRecordedTimesAndTheItemsValue)
{
    const Result result = run({"--format", "gpx", "--colour-by", "RxLev", recording_});
    EXPECT_EQ(result.code, ExportCommand::Done) << result.errors;
    // The value stands in a namespace of its own, since GPX admits foreign elements only inside
    // extensions.
    const auto value = [](const char* text) {
        return std::string("<extensions><kvt:value item=\"RxLev\">") + text + "</kvt:value></extensions>";
    };
    EXPECT_EQ(
        result.out,
        "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
        "<gpx version=\"1.1\" creator=\"kvtexport\" xmlns=\"http://www.topografix.com/GPX/1/1\" "
        "xmlns:kvt=\"urn:x-ostrel:kvt:gpx:1\">\n<trk>\n<trkseg>\n"
        "<trkpt lat=\"48.1\" lon=\"11.5\"><ele>500.5</ele><time>2026-12-18T07:00:00.950Z</time></trkpt>\n"
        "<trkpt lat=\"48.2\" lon=\"11.6\"><ele>501</ele><time>2026-12-18T07:00:01.950Z</time>" +
            value("-70") +
            "</trkpt>\n"
            "<trkpt lat=\"48.3\" lon=\"11.7\"><time>2026-12-18T07:00:02.950Z</time>" +
            value("-95") +
            "</trkpt>\n"
            "</trkseg>\n<trkseg>\n"
            "<trkpt lat=\"48.4\" lon=\"11.8\"><ele>502.5</ele><time>2026-12-18T07:00:12.950Z</time>" +
            value("-91") +
            "</trkpt>\n"
            "<trkpt lat=\"48.5\" lon=\"11.9\"><ele>503</ele><time>2026-12-18T07:00:22.950Z</time>" +
            value("-91") + "</trkpt>\n</trkseg>\n</trk>\n</gpx>\n");
}

// NC_RxLev#1 selects element 1, and the same spelling returns as the item's name. JSON needs an
// escape for the quote alone, so the other two characters stay as they are. The value at 2.2 s
// lies at the fix from 2 s, and its colour is null because the drive colours only RxLev.
TEST_F(RouteExportTest, vectorElementIsNamedWithItsIndexAndItsTextEscaped)
{
    Result result = run({"--format", "geojson", "--colour-by", "NC_RxLev#1", recording_});
    EXPECT_EQ(result.code, ExportCommand::Done) << result.errors;
    EXPECT_NE(result.out.find(
                  "\"coordinates\":[11.6,48.2,501]},\"properties\":{\"time\":\"2026-12-18T07:00:02.200Z\","
                  "\"item\":\"NC_RxLev#1\",\"value\":\"a\\\"b<&\",\"colour\":null}}"),
              std::string::npos)
        << result.out;
    // In XML all three characters become entities.
    result = run({"--format", "kml", "--colour-by", "NC_RxLev#1", recording_});
    EXPECT_NE(
        result.out.find("<Data name=\"item\"><value>NC_RxLev#1</value></Data><Data name=\"value\"><value>"
                        "a&quot;b&lt;&amp;</value>"),
        std::string::npos)
        << result.out;
    EXPECT_EQ(result.out.find("<Style"), std::string::npos) << "the element has no colours";
}

TEST_F(RouteExportTest, recordingWithoutPositionsGivesAMessageAndExitCode6AndNoFile)
{
    const std::string blind = (directory_ / "blind.kvtrec").string();
    // The coordinates are there, but delivered under no fix, so neither the track nor the RxLev
    // value gets a position.
    writeRecording(blind, {{1000000, Event::Value, "gps.fix", -1, "no fix"},
                           {1000000, Event::Value, "gps.lat", -1, "48.1"},
                           {1000000, Event::Value, "gps.lon", -1, "11.5"},
                           {1500000, Event::Value, "RxLev", -1, "-70"}});
    struct Case {
        std::vector<std::string> arguments;
        std::string message;
    };
    // The cases can share one path, since none of them may create the file.
    const std::string output = (directory_ / "none.geojson").string();
    // The first two cases lack positions altogether. The third uses the full drive with a range
    // that starts after its last event at 25 s, and its message has to blame the range instead of
    // the recording.
    for (const Case& c : std::vector<Case>{
             {{"--format", "gpx", "--output", output, blind},
              "kvtexport: " + blind +
                  " holds no positions (no gps.lat and gps.lon delivered under a 2D or 3D fix)\n"},
             {{"--format", "geojson", "--colour-by", "RxLev", "--output", output, blind},
              " holds no positions"},
             {{"--format", "kml", "--from", "30", "--output", output, recording_},
              " holds no positions between --from and --to"}}) {
        const Result result = run(c.arguments);
        EXPECT_EQ(result.code, ExportCommand::NoPositions);
        EXPECT_NE(result.errors.find(c.message), std::string::npos) << result.errors;
        EXPECT_FALSE(fs::exists(output));
    }
}

// A missing colour item is a notice and not a failure: the exit code stays Done, and the line is
// still written without points. The notice goes to standard error, which keeps the GeoJSON on
// standard output intact.
TEST_F(RouteExportTest, colourItemThatTheRecordingLacksLeavesTheTrackAndSaysSo)
{
    const Result result = run({"--format", "geojson", "--colour-by", "Nope#2", recording_});
    EXPECT_EQ(result.code, ExportCommand::Done);
    EXPECT_EQ(result.errors, "kvtexport: " + recording_ + " has no item Nope#2: the route has no points\n");
    EXPECT_EQ(result.out.find("\"Point\""), std::string::npos);
    EXPECT_NE(result.out.find("\"LineString\""), std::string::npos);
}

TEST_F(RouteExportTest, optionsThatDoNotFitTheFormatShowTheUsage)
{
    // In order: a colour item for a table format, an item filter for a route format, an index that
    // is not a number, an index without a name, and an empty name. Each case has five arguments,
    // and the failure message relies on at least four.
    for (const std::vector<std::string>& arguments :
         std::vector<std::vector<std::string>>{{"--format", "long", "--colour-by", "RxLev", recording_},
                                               {"--format", "geojson", "--items", "RxLev", recording_},
                                               {"--format", "gpx", "--colour-by", "NC_RxLev#x", recording_},
                                               {"--format", "gpx", "--colour-by", "#1", recording_},
                                               {"--format", "kml", "--colour-by", "", recording_}}) {
        const Result result = run(arguments);
        EXPECT_EQ(result.code, ExportCommand::Usage) << arguments[1] << " " << arguments[3];
        EXPECT_NE(result.errors.find("usage: kvtexport"), std::string::npos);
    }
}

// The program's files, read by Python's json and xml.etree parsers and checked for the
// structure each format requires (tests/kvtexport/check_route.py).
TEST_F(RouteExportTest, filesTheProgramWritesParseAsTheirFormats)
{
    // The adjacent literals join at compile time, so KVT_SOURCE_DIR has to be a string literal
    // itself.
    std::string command = "python3 " KVT_SOURCE_DIR "/tests/kvtexport/check_route.py";
    for (const char* format : {"geojson", "kml", "gpx"}) {
        const std::string output = (directory_ / (std::string("drive.") + format)).string();
        const std::string exportCommand = std::string(KVTEXPORT) + " --format " + format +
                                          " --colour-by RxLev --output " + output + " " + recording_;
        const int status = std::system(exportCommand.c_str());
        // Stops at the first export that fails, because the checker would otherwise be given a
        // file that may not be there.
        ASSERT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << exportCommand;
        // Collects the three paths, so a single run of the checker after the loop reads them all.
        command += " " + output;
    }
    const int status = std::system(command.c_str());
    EXPECT_TRUE(WIFEXITED(status) && WEXITSTATUS(status) == 0) << command;
}

} // namespace
