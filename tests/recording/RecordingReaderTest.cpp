// Finding a moment in a recording: the last delivery at or before a time, by binary search
// over the delivery order, and the latest value of each item there.

#include "recording/RecordingReader.h"
#include "recording/RecordingWriter.h"

#include <gtest/gtest.h>

#include <sqlite3.h>

#include <cstdlib>
#include <filesystem>

namespace {

namespace fs = std::filesystem;

class RecordingReaderTest : public testing::Test {
  protected:
    void SetUp() override
    {
        std::string pattern = (fs::temp_directory_path() / "kvt-reader-XXXXXX").string();
        // mkdtemp writes the final name over the X's in place, which is why the pattern is a
        // modifiable string and is copied to directory_ only afterwards.
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    void TearDown() override { fs::remove_all(directory_); }

    // Values "v1", "v2", ... of RxLev, then `sql` run on the file (to set times, make gaps).
    std::string recording(int values, const char* sql)
    {
        const std::string path = (directory_ / "drive.kvtrec").string();
        RecordingWriter writer;
        // EXPECT instead of ASSERT because the function returns a path, and ASSERT can only leave
        // a void function.
        EXPECT_TRUE(writer.start(path, SessionFacts{}));
        for (int k = 1; k <= values; ++k)
            writer.appendValue("RxLev", -1, "v" + std::to_string(k));
        // The writer must be finished before the file is changed below: its rows have to be in the
        // file for the SQL to reach them.
        writer.stop();
        sqlite3* database = nullptr;
        EXPECT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
        EXPECT_EQ(sqlite3_exec(database, sql, nullptr, nullptr, nullptr), SQLITE_OK)
            << sqlite3_errmsg(database);
        sqlite3_close(database);
        return path;
    }

    fs::path directory_;
};

TEST_F(RecordingReaderTest, findsTheLastDeliveryAtOrBeforeAMomentAcrossEqualTimesAndGaps)
{
    // Times 100, 200, 200, (deleted), 300, 300 for the deliveries numbered 1 to 6.
    const std::string path = recording(6, "UPDATE value SET t_us = CASE seq WHEN 1 THEN 100 WHEN 2 THEN 200 "
                                          "WHEN 3 THEN 200 WHEN 4 THEN 250 ELSE 300 END;"
                                          "DELETE FROM value WHERE seq = 4");
    RecordingReader reader;
    ASSERT_EQ(reader.open(path), RecordingSchema::Check::Ok) << reader.detail();
    struct Case {
        std::int64_t timeUs;
        std::int64_t seq;
        const char* latest; // the latest RxLev value at that moment
    };
    for (const Case& c :
         {Case{0, 0, ""}, Case{99, 0, ""}, Case{100, 1, "v1"}, Case{199, 1, "v1"}, Case{200, 3, "v3"},
          Case{250, 3, "v3"}, Case{300, 6, "v6"}, Case{INT64_MAX - 1, 6, "v6"}}) {
        std::int64_t seq = -1;
        ASSERT_TRUE(reader.lastSeqAtOrBefore(c.timeUs, seq)) << reader.detail();
        EXPECT_EQ(seq, c.seq) << c.timeUs;
        std::vector<RecordingReader::Item> items;
        ASSERT_TRUE(reader.items(items));
        // The item is listed whatever the moment, even before its first value, so items[0] can be
        // used in each round.
        ASSERT_EQ(items.size(), 1u);
        std::string value;
        // latestBefore excludes its limit, hence the + 1: for time 199 the limit is 200, and the
        // rows at 200 must not count yet. This is also why the largest time in the table is
        // INT64_MAX - 1, as one more would overflow.
        EXPECT_EQ(reader.latestBefore(items[0].key, c.timeUs + 1, value), *c.latest != '\0') << c.timeUs;
        if (*c.latest != '\0') {
            EXPECT_EQ(value, c.latest) << c.timeUs;
        }
    }
    std::int64_t last = 0;
    ASSERT_TRUE(reader.lastTimeUs(last));
    EXPECT_EQ(last, 300);
}

TEST_F(RecordingReaderTest, aRecordingWithoutValuesHasNoDeliveryAndLengthZero)
{
    RecordingReader reader;
    // "SELECT 1" changes nothing; the helper just needs a statement to run.
    ASSERT_EQ(reader.open(recording(0, "SELECT 1")), RecordingSchema::Check::Ok) << reader.detail();
    // Both results start at -1, so the zeros below show that the reader sets them and does not
    // merely return true.
    std::int64_t seq = -1;
    std::int64_t last = -1;
    EXPECT_TRUE(reader.lastSeqAtOrBefore(1000, seq));
    EXPECT_EQ(seq, 0);
    EXPECT_TRUE(reader.lastTimeUs(last));
    EXPECT_EQ(last, 0);
}

// What a seek gives the items again: at each moment the latest colour a backend sent each item
// for each target; the colours of thresholds are left to the thresholds.
TEST_F(RecordingReaderTest, findsTheLatestBackendColourOfEachItemAndTargetAtAMoment)
{
    const std::string path = (directory_ / "colours.kvtrec").string();
    {
        using Target = RecordingWriter::ColourTarget;
        using Source = RecordingWriter::ColourSource;
        // The inner block ends the writer's life before the file is opened a second time to set
        // the times.
        RecordingWriter writer;
        ASSERT_TRUE(writer.start(path, SessionFacts{}));
        writer.appendColour("LAC", -1, Target::Text, 0x008000, Source::Backend);           // 1, at 100
        writer.appendColour("NC_RxLev", 2, Target::Background, 0xffff00, Source::Backend); // 2, at 200
        writer.appendColour("LAC", -1, Target::Text, 0xff0000, Source::Threshold);         // 3, at 300
        writer.appendColour("LAC", -1, Target::Background, 0x0000ff, Source::Backend);     // 4, at 300
        writer.appendColour("LAC", -1, Target::Text, 0x123456, Source::Backend);           // 5, at 400
        writer.stop();
    }
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    // The writer stamps rows with real times, which a test cannot predict. Replacing them by
    // sequence number gives fixed moments, with numbers 3 and 4 sharing 300.
    ASSERT_EQ(sqlite3_exec(database,
                           "UPDATE colour SET t_us = CASE seq WHEN 1 THEN 100 WHEN 2 THEN 200 "
                           "WHEN 3 THEN 300 WHEN 4 THEN 300 ELSE 400 END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(database);

    RecordingReader reader;
    ASSERT_EQ(reader.open(path), RecordingSchema::Check::Ok) << reader.detail();
    // Works in the two steps of a seek: the moment is turned into the number of the last colour
    // row, and the colours are then looked up as of that number. The result is flattened to text
    // so that one comparison covers content and order.
    const auto coloursAt = [&](std::int64_t timeUs) {
        std::int64_t seq = -1;
        std::vector<RecordingReader::ColourDelivery> colours;
        EXPECT_TRUE(reader.lastColourSeqAtOrBefore(timeUs, seq));
        EXPECT_TRUE(reader.latestBackendColours(seq, colours));
        std::string text;
        for (const RecordingReader::ColourDelivery& colour : colours)
            text += colour.itemId + "[" + std::to_string(colour.index) + "]" +
                    (colour.background ? " bg " : " text ") + colour.rgb + ";";
        return text;
    };
    EXPECT_EQ(coloursAt(99), "");
    EXPECT_EQ(coloursAt(250), "LAC[-1] text #008000;NC_RxLev[2] bg #ffff00;");
    // The threshold colour, number 3, is also at 300 but is passed over, so the text of LAC stays
    // #008000. Its background is a target of its own and adds an entry.
    EXPECT_EQ(coloursAt(300), "LAC[-1] text #008000;NC_RxLev[2] bg #ffff00;LAC[-1] bg #0000ff;");
    // The entries follow the number of the delivery they come from: the new LAC text is number 5
    // and so moves from the front to the end.
    EXPECT_EQ(coloursAt(1000), "NC_RxLev[2] bg #ffff00;LAC[-1] bg #0000ff;LAC[-1] text #123456;");

    // Played in order: the backend's colours only.
    std::vector<RecordingReader::ColourDelivery> played;
    // The start number is excluded. After 1, the backend rows are 2, 4 and 5, since 3 came from a
    // threshold.
    ASSERT_TRUE(reader.readBackendColours(1, 10, played));
    ASSERT_EQ(played.size(), 3u);
    EXPECT_EQ(played[0].seq, 2);
    EXPECT_EQ(played[1].seq, 4);
    EXPECT_EQ(played[2].rgb, "#123456");
}

// Update ends are read in chunks after a number, and a seek finds the last one at or before a
// moment like the values.
TEST_F(RecordingReaderTest, readsUpdateEndsInChunksAndFindsTheLastOneAtOrBeforeAMoment)
{
    const std::string path = (directory_ / "cycles.kvtrec").string();
    {
        RecordingWriter writer;
        ASSERT_TRUE(writer.start(path, SessionFacts{}));
        // The calls make four update ends, numbered apart from the values: number 1 comes before
        // any value, 2 and 3 after value 1, and 4 after value 2. The lastValue checks below follow
        // from this.
        writer.appendUpdateEnd();
        writer.appendValue("RxLev", -1, "1");
        writer.appendUpdateEnd();
        writer.appendUpdateEnd();
        writer.appendValue("RxLev", -1, "2");
        writer.appendUpdateEnd();
        writer.stop();
    }
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    // Gives the update ends the times 100, 200, 300 and 400.
    ASSERT_EQ(sqlite3_exec(database, "UPDATE update_end SET t_us = seq * 100", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(database);

    RecordingReader reader;
    ASSERT_EQ(reader.open(path), RecordingSchema::Check::Ok) << reader.detail();
    EXPECT_TRUE(reader.hasUpdateEnds());
    std::vector<RecordingReader::UpdateEnd> ends;
    // Reads at most two update ends after number 1, so 2 and 3 come back and 4 is left for the
    // next chunk.
    ASSERT_TRUE(reader.readUpdateEnds(1, 2, ends)) << reader.detail();
    ASSERT_EQ(ends.size(), 2u);
    EXPECT_EQ(ends[0].seq, 2);
    EXPECT_EQ(ends[0].timeUs, 200);
    EXPECT_EQ(ends[0].lastValue, 1);
    EXPECT_EQ(ends[1].seq, 3);
    EXPECT_EQ(ends[1].lastValue, 1);
    // A chunk starts after the last number already read. Only number 4 is left, and a size of 1
    // shows that the earlier entries were replaced and not added to.
    ASSERT_TRUE(reader.readUpdateEnds(3, 2, ends));
    ASSERT_EQ(ends.size(), 1u);
    EXPECT_EQ(ends[0].lastValue, 2);
    ASSERT_TRUE(reader.readUpdateEnds(4, 2, ends));
    EXPECT_TRUE(ends.empty());
    // 99 lies before the first update end and gives 0; 250 lies between the ends at 200 and 300
    // and gives 2. The first pair spells out its type so that the list has one to deduce.
    for (const auto& [timeUs, seq] :
         {std::pair<std::int64_t, std::int64_t>{99, 0}, {100, 1}, {250, 2}, {400, 4}}) {
        std::int64_t found = -1;
        ASSERT_TRUE(reader.lastUpdateEndSeqAtOrBefore(timeUs, found));
        EXPECT_EQ(found, seq) << timeUs;
    }
}

// Files recorded before update ends were kept have no update_end table: they are good
// recordings without update ends. A table that is there without its columns is damage.
TEST_F(RecordingReaderTest, aFileWithoutUpdateEndsOpensAndReadsAsHavingNone)
{
    const std::string path = recording(2, "DROP TABLE update_end");
    RecordingReader reader;
    ASSERT_EQ(reader.open(path), RecordingSchema::Check::Ok) << reader.detail();
    EXPECT_FALSE(reader.hasUpdateEnds());
    // Starts with an entry in it, so the check for empty shows that the call clears the vector
    // even when there is no table to read.
    std::vector<RecordingReader::UpdateEnd> ends{{1, 1, 1}};
    EXPECT_TRUE(reader.readUpdateEnds(0, 10, ends));
    EXPECT_TRUE(ends.empty());
    std::int64_t seq = -1;
    // Having no update ends is a success with number 0, the same answer as for a moment before the
    // first one.
    EXPECT_TRUE(reader.lastUpdateEndSeqAtOrBefore(1000, seq));
    EXPECT_EQ(seq, 0);
    std::vector<RecordingReader::Delivery> values;
    ASSERT_TRUE(reader.readDeliveries(0, 10, values));
    EXPECT_EQ(values.size(), 2u);

    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    // The table now exists but lacks the columns other than seq. Opening still succeeds, and the
    // damage shows only when the update ends are read.
    ASSERT_EQ(sqlite3_exec(database, "CREATE TABLE update_end (seq INTEGER)", nullptr, nullptr, nullptr),
              SQLITE_OK);
    sqlite3_close(database);
    RecordingReader damaged;
    ASSERT_EQ(damaged.open(path), RecordingSchema::Check::Ok) << damaged.detail();
    EXPECT_FALSE(damaged.readUpdateEnds(0, 10, ends));
    // The detail must carry SQLite's own message, so that the cause can be told from the text.
    EXPECT_NE(damaged.detail().find("no such column"), std::string::npos) << "detail: " << damaged.detail();
}

} // namespace
