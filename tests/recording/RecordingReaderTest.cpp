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
        ASSERT_NE(::mkdtemp(pattern.data()), nullptr);
        directory_ = pattern;
    }
    void TearDown() override { fs::remove_all(directory_); }

    // Values "v1", "v2", ... of RxLev, then `sql` run on the file (to set times, make gaps).
    std::string recording(int values, const char* sql)
    {
        const std::string path = (directory_ / "drive.kvtrec").string();
        RecordingWriter writer;
        EXPECT_TRUE(writer.start(path, SessionFacts{}));
        for (int k = 1; k <= values; ++k)
            writer.appendValue("RxLev", -1, "v" + std::to_string(k));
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
        ASSERT_EQ(items.size(), 1u);
        std::string value;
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
    ASSERT_EQ(reader.open(recording(0, "SELECT 1")), RecordingSchema::Check::Ok) << reader.detail();
    std::int64_t seq = -1;
    std::int64_t last = -1;
    EXPECT_TRUE(reader.lastSeqAtOrBefore(1000, seq));
    EXPECT_EQ(seq, 0);
    EXPECT_TRUE(reader.lastTimeUs(last));
    EXPECT_EQ(last, 0);
}

} // namespace
