// The replay feed ending updates where the recording has them: between the same values as the
// live run, at any speed and after a seek, with the recorded time of each delivery at hand
// while it is made.

#include "../app/AppTestSupport.h"

#include "recording/RecordingWriter.h"
#include "session/ReplayFeed.h"
#include "tests/support/WatchingChannel.h"

#include <QElapsedTimer>

#include <sqlite3.h>

#include <string>
#include <vector>

namespace {

testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

// Writes two poll cycles and a half, with an update end before any value, two in a row, a
// backend colour in the same microsecond as an update end and an update end in the same
// microsecond as the value before it:
//
//   t_us     0   100000    100000  150000  200000   250000      250000  260000  300000   300000
//          end  RxLev=1  LAC=1a    end    RxLev=2  RxLev green   end     end    RxLev=3   end
void writeCycles(const std::string& path)
{
    {
        RecordingWriter writer;
        ASSERT_TRUE(writer.start(path, SessionFacts{}));
        writer.appendUpdateEnd();
        writer.appendValue("RxLev", -1, "1");
        writer.appendValue("LAC", -1, "1a");
        writer.appendUpdateEnd();
        writer.appendValue("RxLev", -1, "2");
        writer.appendColour("RxLev", -1, RecordingWriter::ColourTarget::Background, 0x00ff00,
                            RecordingWriter::ColourSource::Backend);
        writer.appendUpdateEnd();
        writer.appendUpdateEnd();
        writer.appendValue("RxLev", -1, "3");
        writer.appendUpdateEnd();
        writer.stop();
    }
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path.c_str(), &database), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(database,
                           "UPDATE value SET t_us = CASE seq WHEN 1 THEN 100000 WHEN 2 THEN 100000 "
                           "WHEN 3 THEN 200000 ELSE 300000 END;"
                           "UPDATE colour SET t_us = 250000;"
                           "UPDATE update_end SET t_us = CASE seq WHEN 1 THEN 0 WHEN 2 THEN 150000 "
                           "WHEN 3 THEN 250000 WHEN 4 THEN 260000 ELSE 300000 END",
                           nullptr, nullptr, nullptr),
              SQLITE_OK)
        << sqlite3_errmsg(database);
    sqlite3_close(database);
}

// Keeps every value, colour and update end in the order they arrive, each with the feed's
// recorded time at that moment ("RxLev=2@200000", "end@150000"), and the wall time since the
// test began.
class SequenceChannel : public WatchingChannel {
  public:
    explicit SequenceChannel(const ReplayFeed& feed) : feed_(feed) { clock_.start(); }

    void setText(const char* id, const char* value, int) override { keep(std::string(id) + "=" + value); }
    void endUpdate() override { keep("end"); }
    void setBackgroundColor(const std::string& id, int, const std::string& colourSpec) override
    {
        keep(id + " background " + colourSpec);
    }
    void setTextColor(const std::string& id, int, const std::string& colourSpec) override
    {
        keep(id + " text " + colourSpec);
    }

    std::vector<std::string> calls;
    std::vector<std::int64_t> recordedUs;
    std::vector<std::int64_t> wallUs;

  private:
    void keep(const std::string& call)
    {
        const std::int64_t recorded = feed_.deliveryTimeUs();
        calls.push_back(call + "@" + std::to_string(recorded));
        recordedUs.push_back(recorded);
        wallUs.push_back(clock_.nsecsElapsed() / 1000);
    }

    const ReplayFeed& feed_;
    QElapsedTimer clock_;
};

class ReplayFeedTest : public testing::Test {
  protected:
    void SetUp() override
    {
        directory_ = std::make_unique<WorkingDirectory>();
        path_ = (directory_->path() + "/cycles.kvtrec").toStdString();
        writeCycles(path_);
    }
    void TearDown() override { feed_.shutdown(); }

    // Plays until `count` calls arrived and the feed has finished.
    bool playedThrough(std::size_t count)
    {
        return eventually([&] { return channel_.calls.size() >= count && feed_.hasFinished(); }, 5000ms);
    }

    std::unique_ptr<WorkingDirectory> directory_;
    std::string path_;
    ReplayFeed feed_;
    SequenceChannel channel_{feed_};
};

const std::vector<std::string> kWholeRecording{
    "end@0",      "RxLev=1@100000", "LAC=1a@100000",
    "end@150000", "RxLev=2@200000", "RxLev background 0,255,0@250000",
    "end@250000", "end@260000",     "RxLev=3@300000",
    "end@300000",
};

TEST_F(ReplayFeedTest, endsUpdatesBetweenTheRecordedValuesAsFastAsPossibleAndAtAPace)
{
    for (const double speed : {0.0, 2.0}) {
        SCOPED_TRACE(speed);
        ReplayFeed feed;
        SequenceChannel channel(feed);
        feed.setSpeed(speed);
        ASSERT_TRUE(feed.start(path_, channel));
        EXPECT_TRUE(eventually(
            [&] { return channel.calls.size() >= kWholeRecording.size() && feed.hasFinished(); }, 5000ms));
        EXPECT_EQ(channel.calls, kWholeRecording);
        if (speed > 0) {
            // Nothing, update ends included, comes before its recorded time at this speed.
            for (std::size_t call = 0; call < channel.calls.size(); ++call)
                EXPECT_GE(static_cast<double>(channel.wallUs[call]) * speed,
                          static_cast<double>(channel.recordedUs[call]))
                    << channel.calls[call];
        }
        feed.shutdown();
    }
}

// A seek delivers the latest values (and backend colours) of the moment in bulk, stamped with
// the moment, and ends no update for them; playing goes on with the update ends recorded after
// the moment, not one recorded at it.
TEST_F(ReplayFeedTest, afterASeekPlaysTheUpdateEndsRecordedAfterTheMoment)
{
    feed_.setSpeed(0);
    ASSERT_TRUE(feed_.start(path_, channel_));
    ASSERT_TRUE(playedThrough(kWholeRecording.size()));
    struct Case {
        std::int64_t seekUs;
        std::vector<std::string> calls;
    };
    for (const Case& c : {
             Case{200000,
                  {"LAC=1a@200000", "RxLev=2@200000", "RxLev background 0,255,0@250000", "end@250000",
                   "end@260000", "RxLev=3@300000", "end@300000"}},
             Case{250000,
                  {"LAC=1a@250000", "RxLev=2@250000", "RxLev background 0,255,0@250000", "end@260000",
                   "RxLev=3@300000", "end@300000"}},
         }) {
        channel_.calls.clear();
        feed_.seek(c.seekUs);
        feed_.play();
        EXPECT_TRUE(playedThrough(c.calls.size()));
        EXPECT_EQ(channel_.calls, c.calls) << c.seekUs;
    }
}

// Recorded before update ends were kept: the values and colours play, no update ends.
TEST_F(ReplayFeedTest, aRecordingWithoutUpdateEndsReplaysItsValuesWithoutThem)
{
    sqlite3* database = nullptr;
    ASSERT_EQ(sqlite3_open(path_.c_str(), &database), SQLITE_OK);
    ASSERT_EQ(sqlite3_exec(database, "DROP TABLE update_end", nullptr, nullptr, nullptr), SQLITE_OK);
    sqlite3_close(database);
    feed_.setSpeed(0);
    ASSERT_TRUE(feed_.start(path_, channel_));
    const std::vector<std::string> values{"RxLev=1@100000", "LAC=1a@100000", "RxLev=2@200000",
                                          "RxLev background 0,255,0@250000", "RxLev=3@300000"};
    EXPECT_TRUE(playedThrough(values.size()));
    EXPECT_EQ(channel_.calls, values);
}

} // namespace
