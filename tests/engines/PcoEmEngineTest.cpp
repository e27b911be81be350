#include "RecordingChannel.h"

#include "engines/PcoEmEngine.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstdarg>
#include <cstring>
#include <deque>
#include <functional>
#include <future>
#include <memory>
#include <optional>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

// What the handset stack would send: the texts waiting for the next drain, and a record of
// what the engine asked for. The engine owns the source; the test keeps this script.
struct TraceScript {
    std::deque<std::string> waiting;
    std::vector<std::string> calls;
    // Runs after a call has been recorded, with the call's name.
    std::function<void(const std::string&)> onCall;
    bool sourceDestroyed = false;
    // What the source reports as fatal from now on.
    std::optional<FatalOutcome> fatal;

    void record(const std::string& call)
    {
        calls.push_back(call);
        if (onCall)
            onCall(call);
    }
};

// Stands in for the handset stack behind the test interface, which cannot run here.
class ScriptedTraceSource : public EmTraceSource {
  public:
    explicit ScriptedTraceSource(std::shared_ptr<TraceScript> script) : script_(std::move(script)) {}
    ~ScriptedTraceSource() override { script_->sourceDestroyed = true; }

    int sendInitialConfiguration() override
    {
        script_->record("configure");
        return 0;
    }
    int requestEm(int mode, int bitmask) override
    {
        script_->record("request " + std::to_string(mode) + " " + std::to_string(bitmask));
        return 0;
    }
    std::optional<FatalOutcome> fatalOutcome() const override { return script_->fatal; }
    std::uint8_t pollTrace(char* buffer) override
    {
        if (script_->waiting.empty()) {
            script_->record("none");
            return 0;
        }
        const std::string text = script_->waiting.front();
        script_->waiting.pop_front();
        // Copied without a terminator when the text fills the whole buffer.
        std::memcpy(buffer, text.c_str(), std::min(text.size() + 1, std::size_t{kTraceBufferSize}));
        script_->record("trace");
        return 1;
    }

  private:
    std::shared_ptr<TraceScript> script_;
};

// Keeps the history-log lines with the format they were written with.
class LoggingChannel : public RecordingChannel {
  public:
    void traceLog(const char* format, ...) override
    {
        char text[10000];
        std::va_list arguments;
        va_start(arguments, format);
        std::vsnprintf(text, sizeof text, format, arguments);
        va_end(arguments);
        logFormats.push_back(format);
        logLines.push_back(text);
    }
    void endUpdate() override
    {
        RecordingChannel::endUpdate();
        if (onEndUpdate)
            onEndUpdate();
    }

    std::vector<std::string> logFormats;
    std::vector<std::string> logLines;
    std::function<void()> onEndUpdate;
};

class PcoEmEngineTest : public testing::Test {
  protected:
    PcoEmEngine& startEngine(const ItemList& shown, int intervalMs = 0)
    {
        startOutcome_ = engine_->start(channel_, intervalMs, [this] {
            ++sourcesOpened_;
            return std::make_unique<ScriptedTraceSource>(script_);
        });
        channel_.clearItemListDelivered();
        channel_.receiveItemList(std::make_shared<const ItemList>(shown));
        return *engine_;
    }
    // One poll with these texts waiting; what it delivered.
    std::vector<Delivery> pollWith(std::vector<std::string> texts)
    {
        script_->waiting.assign(texts.begin(), texts.end());
        channel_.clear();
        pollOutcome_ = engine_->poll();
        return channel_.deliveries;
    }

    std::shared_ptr<TraceScript> script_ = std::make_shared<TraceScript>();
    LoggingChannel channel_;
    std::unique_ptr<PcoEmEngine> engine_ = std::make_unique<PcoEmEngine>();
    int sourcesOpened_ = 0;
    std::optional<FatalOutcome> startOutcome_;
    std::optional<FatalOutcome> pollOutcome_;
};

const std::string kAllClasses = "request 3 524287";

TEST_F(PcoEmEngineTest, pollConfiguresRequestsEveryClassAndDrainsAllTexts)
{
    startEngine({"P.a"});
    pollWith({"P: a: 1", "P: a: 2"});
    EXPECT_EQ(script_->calls, (std::vector<std::string>{"configure", kAllClasses, "trace", "trace", "none"}));
    EXPECT_EQ(channel_.endUpdates, 1);
    EXPECT_EQ(channel_.deliveriesSinceEndUpdate, 0);
}

TEST_F(PcoEmEngineTest, shownFieldsAreDeliveredAndOthersDropped)
{
    startEngine({"EM_SC.f", "EM_SC.g", "EM_TA"});
    const std::vector<Delivery> expected = {
        {"EM_SC.f", -1, " 82"}, {"EM_SC.g", -1, " 40"}, {"EM_TA", -1, " 12"}};
    EXPECT_EQ(pollWith({"EM_SC:f: 82 g: 40 h: 7", "EM_TA: 12", "EM_NC: arfcn: 5"}), expected);
    EXPECT_TRUE(engine_->receivedFields().empty());
}

TEST_F(PcoEmEngineTest, repeatsFillVectorElementsAndFewerRepeatsBlankTheRest)
{
    startEngine({"NC.n"});
    EXPECT_EQ(
        pollWith({"NC: n: 1 n: 2 n: 3"}),
        (std::vector<Delivery>{{"NC.n", -1, " 1"}, {"NC.n", 0, " 1"}, {"NC.n", 1, " 2"}, {"NC.n", 2, " 3"}}));
    // Once only: the scalar takes the value, the elements keep theirs and the count stays 2.
    EXPECT_EQ(pollWith({"NC: n: 7"}), (std::vector<Delivery>{{"NC.n", -1, " 7"}}));
    EXPECT_EQ(
        pollWith({"NC: n: 4", "NC: n: 5"}),
        (std::vector<Delivery>{{"NC.n", -1, " 4"}, {"NC.n", 0, " 4"}, {"NC.n", 1, " 5"}, {"NC.n", 2, " "}}));
    // Missing: the scalar and every element the previous poll filled are blanked.
    EXPECT_EQ(
        pollWith({"NC: m: 9"}),
        (std::vector<Delivery>{{"NC.n", -1, " "}, {"NC.n", -1, " "}, {"NC.n", 0, " "}, {"NC.n", 1, " "}}));
    EXPECT_EQ(pollWith({"NC: m: 9"}), (std::vector<Delivery>{{"NC.n", -1, " "}}));
}

TEST_F(PcoEmEngineTest, missingFieldIsBlankedButAPollWithoutTextsTouchesNothing)
{
    startEngine({"P.a", "P.b"});
    EXPECT_EQ(pollWith({"P: a: 1"}), (std::vector<Delivery>{{"P.a", -1, " 1"}, {"P.b", -1, " "}}));
    EXPECT_TRUE(pollWith({}).empty());
    EXPECT_EQ(channel_.endUpdates, 1);
}

TEST_F(PcoEmEngineTest, textWithoutColonIsLoggedAsAFinishedText)
{
    startEngine({"P.a"});
    const std::vector<Delivery> delivered = pollWith({"broken %s%n text"});
    EXPECT_EQ(channel_.logLines, (std::vector<std::string>{"Decoding failed for: broken %s%n text"}));
    EXPECT_EQ(channel_.logFormats, (std::vector<std::string>{"%s"}));
    // A text arrived, so the shown field that it did not carry is blanked.
    EXPECT_EQ(delivered, (std::vector<Delivery>{{"P.a", -1, " "}}));
}

TEST_F(PcoEmEngineTest, textThatFillsTheWholeBufferIsReadWithinIt)
{
    startEngine({"P.a", "P.b"});
    std::string text = "P: a: 1 b: ";
    text.append(EmTraceSource::kTraceBufferSize - text.size(), '2');
    text += " beyond the buffer";
    const std::vector<Delivery> delivered = pollWith({text});
    ASSERT_EQ(delivered.size(), 2u);
    EXPECT_EQ(delivered[0], (Delivery{"P.a", -1, " 1"}));
    EXPECT_EQ(delivered[1].value, " " + std::string(EmTraceSource::kTraceBufferSize - 11, '2'));
}

TEST_F(PcoEmEngineTest, stopEndsThePollAtItsNextCheckWithoutDeliveringOrSleeping)
{
    struct StopCase {
        const char* stopAfter;
        std::vector<std::string> calls;
    };
    const std::vector<StopCase> cases = {
        {"configure", {"configure"}},
        {"request 3 524287", {"configure", kAllClasses}},
        {"trace", {"configure", kAllClasses, "trace"}},
        {"none", {"configure", kAllClasses, "trace", "trace", "none"}},
    };
    for (const StopCase& stopCase : cases) {
        SCOPED_TRACE(stopCase.stopAfter);
        engine_ = std::make_unique<PcoEmEngine>();
        script_ = std::make_shared<TraceScript>();
        // An interval that would stall the test if the stopped poll slept it.
        startEngine({"P.a"}, 600000);
        script_->onCall = [&](const std::string& call) {
            if (call == stopCase.stopAfter)
                engine_->stop();
        };
        EXPECT_TRUE(pollWith({"P: a: 1", "P: a: 2"}).empty());
        EXPECT_EQ(script_->calls, stopCase.calls);
        EXPECT_EQ(channel_.endUpdates, 0);
    }
}

TEST_F(PcoEmEngineTest, stopWakesAPollThatSleepsItsInterval)
{
    startEngine({"P.a"}, 600000);
    script_->waiting = {"P: a: 1"};
    std::promise<void> cycleDone;
    channel_.onEndUpdate = [&] { cycleDone.set_value(); };
    std::promise<void> pollReturned;
    std::thread channelThread([&] {
        engine_->poll();
        pollReturned.set_value();
    });
    cycleDone.get_future().wait();
    std::this_thread::sleep_for(20ms); // most likely asleep by now; a stop before the wait counts too
    engine_->stop();
    const bool returned = pollReturned.get_future().wait_for(30s) == std::future_status::ready;
    EXPECT_TRUE(returned) << "the poll kept sleeping after stop()";
    if (!returned)
        std::abort(); // the thread cannot be joined
    channelThread.join();
    EXPECT_FALSE(engine_->isRunning());
    script_->calls.clear();
    engine_->poll();
    EXPECT_TRUE(script_->calls.empty());
}

TEST_F(PcoEmEngineTest, aRunningPollSleepsItsInterval)
{
    startEngine({"P.a"}, 150);
    const auto begin = std::chrono::steady_clock::now();
    pollWith({});
    EXPECT_GE(std::chrono::steady_clock::now() - begin, 150ms);
}

TEST_F(PcoEmEngineTest, eachItemListReplacesTheWantedItems)
{
    PcoEmEngine& engine = startEngine({"EM_SC.rxlev", "EM_TA", "EM_X.a.b"});
    const auto& wanted = engine.wantedItems();
    ASSERT_EQ(wanted.size(), 3u);
    EXPECT_EQ(wanted.at("EM_SC.rxlev").prefix, "EM_SC");
    EXPECT_EQ(wanted.at("EM_SC.rxlev").name, "rxlev");
    EXPECT_EQ(wanted.at("EM_TA").name, "EM_TA");
    EXPECT_EQ(wanted.at("EM_X.a.b").prefix, "EM_X");
    EXPECT_EQ(wanted.at("EM_X.a.b").name, "a.b");
    channel_.clearItemListDelivered();
    channel_.receiveItemList(std::make_shared<const ItemList>(ItemList{"EM_TA"}));
    EXPECT_EQ(engine.wantedItems().size(), 1u);
    EXPECT_EQ(pollWith({"EM_SC: rxlev: 40", "EM_TA: 3"}), (std::vector<Delivery>{{"EM_TA", -1, " 3"}}));
}

TEST_F(PcoEmEngineTest, theSourceIsOpenedOnceAndDestroyedWithTheEngine)
{
    startEngine({"P.a"});
    startEngine({"P.a"});
    EXPECT_EQ(sourcesOpened_, 1);
    EXPECT_FALSE(script_->sourceDestroyed);
    engine_.reset();
    EXPECT_TRUE(script_->sourceDestroyed);
    EXPECT_TRUE(PcoEmEngine().isRunning()) << "an engine runs from its creation";
}

// The engine belongs to its backend: a destroyed engine leaves no item-list handler behind, and
// a new one starts afresh (a new source, no wanted items of the old one) in the same process.
TEST_F(PcoEmEngineTest, anEngineCanBeStartedStoppedDestroyedAndStartedAgain)
{
    startEngine({"P.a"});
    EXPECT_EQ(pollWith({"P: a: 1"}), (std::vector<Delivery>{{"P.a", -1, " 1"}}));
    engine_->stop();
    engine_.reset();
    channel_.clearItemListDelivered();
    channel_.receiveItemList(std::make_shared<const ItemList>(ItemList{"P.b"}));
    EXPECT_FALSE(channel_.isItemListDelivered()) << "no handler reaches the destroyed engine";

    engine_ = std::make_unique<PcoEmEngine>();
    script_ = std::make_shared<TraceScript>();
    startEngine({"P.b"});
    EXPECT_EQ(sourcesOpened_, 2);
    EXPECT_EQ(pollWith({"P: a: 2 b: 3"}), (std::vector<Delivery>{{"P.b", -1, " 3"}}));
    EXPECT_EQ(script_->calls, (std::vector<std::string>{"configure", kAllClasses, "trace", "none"}));
}

// A fatal error of the test interface ends the poll at its next check with the outcome, which
// the channel thread shows before it ends the process; nothing more is asked or delivered.
TEST_F(PcoEmEngineTest, theSourcesFatalOutcomeEndsThePollAndIsHandedOn)
{
    const FatalOutcome fatal{"\tPCO Control: Test-interface not available", 0};
    struct FatalCase {
        const char* after;
        std::vector<std::string> calls;
    };
    for (const FatalCase& fatalCase :
         {FatalCase{"configure", {"configure"}}, FatalCase{"request 3 524287", {"configure", kAllClasses}},
          FatalCase{"trace", {"configure", kAllClasses, "trace"}}}) {
        SCOPED_TRACE(fatalCase.after);
        engine_ = std::make_unique<PcoEmEngine>();
        script_ = std::make_shared<TraceScript>();
        startEngine({"P.a"}, 600000);
        ASSERT_EQ(startOutcome_, std::nullopt);
        script_->onCall = [&](const std::string& call) {
            if (call == fatalCase.after)
                script_->fatal = fatal;
        };
        EXPECT_TRUE(pollWith({"P: a: 1", "P: a: 2"}).empty());
        EXPECT_EQ(pollOutcome_, fatal);
        EXPECT_EQ(script_->calls, fatalCase.calls);
        EXPECT_EQ(channel_.endUpdates, 0);
    }
}

TEST_F(PcoEmEngineTest, aSourceThatFailedWhileOpeningMakesTheStartFatal)
{
    script_->fatal = FatalOutcome{"Error: ... error while contacting server", 0};
    startEngine({"P.a"});
    EXPECT_EQ(startOutcome_, script_->fatal);
}

} // namespace
