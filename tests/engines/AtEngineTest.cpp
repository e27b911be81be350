/*
 * Runs the engine's poll loop against a handset peer on a serial path and checks the commands that
 * go out and the values and boxes that come back through the channel. startEngine reads the
 * settings from a file, starts the engine, hands it the shown items and runs the loop on a second
 * thread. Tests then wait on the handset's command record, because the arrival of a command tells
 * how far the loop has come. stopEngine joins the loop before final results are compared. The
 * start tests at the end call the engine on the test thread instead.
 */
#include "tests/support/EnvironmentTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/PortHolder.h"
#include "tests/support/SerialHandsetPeer.h"

#include "engines/AtEngine.h"
#include "engines/AtEngineState.h"
#include "engines/EmDecoding.h"
#include "engines/EnvironmentFile.h"

#include <gmock/gmock.h>

#include <sys/file.h>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;
using Reply = SerialHandsetPeer::Reply;

// The poll loop on a thread of its own, against the handset peer.
class AtEngineTest : public testing::Test {
  protected:
    // Runs after a failed ASSERT too, so the loop thread is joined before the members go;
    // destroying a std::thread that is still joinable would end the process.
    void TearDown() override { stopEngine(); }

    OrFatal<EnvironmentFile> environment(const std::string& kind = "AT",
                                         const std::string& flowControl = "NONE")
    {
        EnvironmentEntries entries;
        entries.interfaceKind = kind;
        entries.quenlorPort = handset_.path();
        entries.flowControl = flowControl;
        folder_.write("KVT_Env.ini", entries.text());
        return EnvironmentFile::read(folder_.file("KVT_Env.ini"));
    }
    // Starts a new engine, shows it the items through the channel (as the channel thread hands
    // them to the handler the engine registered) and runs its loop.
    void startEngine(const ItemList& shown, int intervalMs = 50, const std::string& flowControl = "NONE")
    {
        const OrFatal<EnvironmentFile> read = environment("AT", flowControl);
        ASSERT_TRUE(read.has_value());
        engine_ = std::make_unique<AtEngine>(channel_);
        ASSERT_EQ(atEngineStart(*engine_, *read, intervalMs), std::nullopt);
        // Drops what the handset recorded up to here, so that tests count and index only the
        // loop's commands.
        handset_.clearCommands();
        channel_.clearItemListDelivered();
        // The list goes in after the start and before the thread, so the first cycle already knows
        // its wanted fields.
        channel_.receiveItemList(std::make_shared<const ItemList>(shown));
        loop_ = std::thread([this] { loopOutcome_ = atEnginePoll(*engine_); });
    }
    // Stops the loop and says how long it took to return.
    std::chrono::milliseconds stopEngine()
    {
        const auto start = std::chrono::steady_clock::now();
        // TearDown also comes here for tests that made no engine or have already joined their
        // loop, hence this check and the one on joinable.
        if (engine_)
            atEngineStop(*engine_);
        if (loop_.joinable())
            loop_.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     start);
    }
    // Waits until the handset has received the command this many times.
    bool waitForCommand(const std::string& command, int times, std::chrono::milliseconds timeout = 15s)
    {
        return eventually(
            [&] {
                const auto received = handset_.commands();
                return std::count(received.begin(), received.end(), command) >= times;
            },
            timeout);
    }

    TemporaryFolder folder_;
    EngineTestChannel channel_;
    SerialHandsetPeer handset_;
    std::unique_ptr<AtEngine> engine_;
    std::thread loop_;
    // Written by the loop thread; read it only after stopEngine has joined that thread.
    std::optional<FatalOutcome> loopOutcome_;
};

TEST_F(AtEngineTest, onlyTheClassesOfShownFieldsAreRequestedAndDecoded)
{
    startEngine({"RxLev", "LP_MCC", "NotAField"});
    // The second request for class 4 closes the second cycle: 2 cycles of 4 commands give the 8
    // entries needed below.
    ASSERT_TRUE(waitForCommand("AT%EM=2,4", 2));
    stopEngine();
    // Class 1 comes from RxLev and class 4 from LP_MCC, while NotAField adds no request. The
    // modulo lets the record hold more than two cycles or end inside one.
    const std::vector<std::string> cycle = {"ate0", "AT%EM=2,1", "ate0", "AT%EM=2,4"};
    const std::vector<std::string> received = handset_.commands();
    ASSERT_GE(received.size(), 8u);
    for (std::size_t i = 0; i < received.size(); ++i)
        EXPECT_EQ(received[i], cycle[i % cycle.size()]) << i;
    EXPECT_EQ(channel_.value("RxLev").text, "-70");
    EXPECT_EQ(channel_.value("RxLev_Trans").text, "-70 dBm");
    EXPECT_EQ(channel_.value("LP_MCC").text, "262");
    EXPECT_EQ(channel_.value("ARFCN").updates, 0) << "not shown, not delivered";
}

TEST_F(AtEngineTest, withNoShownFieldNothingIsSentAndAStopWakesTheSleep)
{
    // With a minute between cycles, the stop can return within a second only if it interrupts the
    // sleep.
    startEngine({"NotAField"}, 60000);
    std::this_thread::sleep_for(300ms); // the engine is asleep by then, and has sent nothing
    EXPECT_LT(stopEngine(), 1000ms);
    EXPECT_TRUE(handset_.commands().empty());
    EXPECT_EQ(channel_.deliveries(), 0u);
}

TEST_F(AtEngineTest, aStopEndsTheLoopAfterTheExchangeInProgress)
{
    startEngine({"RxLev"}, 60000);
    ASSERT_TRUE(waitForCommand("AT%EM=2,1", 1));
    std::this_thread::sleep_for(100ms); // the stop comes during or just after the exchange
    EXPECT_LT(stopEngine(), 1000ms);
    // The request went out before the stop, so its answer is still read and delivered.
    EXPECT_EQ(channel_.value("RxLev").text, "-70");
}

TEST_F(AtEngineTest, anErrorBlanksItsClassAndTheNextClassIsStillPolled)
{
    handset_.setReply(1, Reply::Error);
    startEngine({"RxLev", "LP_MCC"});
    ASSERT_TRUE(waitForCommand("AT%EM=2,4", 1));
    ASSERT_TRUE(waitForCommand("AT%EM=2,1", 2)); // the cycle with class 4 was finished
    stopEngine();
    EXPECT_EQ(channel_.value("RxLev").text, " ");
    EXPECT_EQ(channel_.value("RxLev_Trans").text, " ");
    EXPECT_EQ(channel_.value("LP_MCC").text, "262");
}

TEST_F(AtEngineTest, classSixIsRequestedOnlyWhileRegistered)
{
    handset_.setRegistration(2);
    startEngine({"CHD_HSN"});
    // The second status query shows that the first cycle has ended, so a class 6 request from it
    // would be on record by now.
    ASSERT_TRUE(waitForCommand("at+creg?", 2));
    const auto beforeRegistration = handset_.commands();
    EXPECT_EQ(std::count(beforeRegistration.begin(), beforeRegistration.end(), "AT%EM=2,6"), 0);
    EXPECT_EQ(channel_.value("CHD_HSN").text, " ");
    handset_.setRegistration(5);
    ASSERT_TRUE(waitForCommand("AT%EM=2,6", 1));
    // The count runs from the start of the loop, so the queries made before the change are among
    // the 4.
    ASSERT_TRUE(waitForCommand("at+creg?", 4));
    stopEngine();
    EXPECT_EQ(channel_.value("CHD_HSN").text, "0");
}

TEST_F(AtEngineTest, aHandsetThatStopsAnsweringIsReportedAndPollingGoesOnWhenItAnswersAgain)
{
    startEngine({"RxLev"}, 50, "XONXOFF");
    ASSERT_TRUE(waitForCommand("AT%EM=2,1", 1));
    ASSERT_TRUE(handset_.stall());
    ASSERT_TRUE(eventually([this] { return !channel_.boxes().empty(); }, 10s));
    EXPECT_EQ(channel_.boxes().front(),
              "No answer from " + handset_.path() + ".\nIs the phone correctly connected and switched ON?");
    EXPECT_EQ(channel_.value("RxLev").text, " ") << "a class without an answer is blanked";
    const std::vector<std::string> beforeResume = handset_.commands();
    // Takes in the requests recorded before the resume. Two more are awaited, as the second can
    // follow only once the first exchange is over.
    const int answeredBefore = int(std::count(beforeResume.begin(), beforeResume.end(), "AT%EM=2,1"));
    ASSERT_TRUE(handset_.resume());
    ASSERT_TRUE(waitForCommand("AT%EM=2,1", answeredBefore + 2));
    stopEngine();
    EXPECT_EQ(channel_.value("RxLev").text, "-70");
}

TEST_F(AtEngineTest, aHangUpMidAnswerLeavesTheEngineRunning)
{
    handset_.setReply(1, Reply::HangUpHalfway);
    startEngine({"RxLev"});
    // The result is left unchecked because the assertion on the number of boxes below carries the
    // message. One box alone would not show that the loop survived the hang-up.
    eventually([this] { return channel_.boxes().size() >= 2; }, 10s);
    EXPECT_TRUE(handset_.hungUp());
    ASSERT_GE(channel_.boxes().size(), 2u) << "the loop goes on reporting the dead line";
    EXPECT_EQ(channel_.boxes().front(),
              "\t" + handset_.path() + " ERROR: error code = 1117, message = Input/output error\n");
    EXPECT_LT(stopEngine(), 2000ms);
    EXPECT_EQ(channel_.value("RxLev").text, " ");
}

// The engine belongs to whoever started it: once stopped and destroyed, it leaves the port and
// the channel's item-list handler free, and a new engine starts on both in the same process.
TEST_F(AtEngineTest, anEngineCanBeStartedStoppedDestroyedAndStartedAgain)
{
    startEngine({"RxLev"});
    ASSERT_TRUE(waitForCommand("AT%EM=2,1", 1));
    EXPECT_LT(stopEngine(), 1000ms);
    EXPECT_EQ(loopOutcome_, std::nullopt);
    EXPECT_EQ(channel_.value("RxLev").text, "-70");
    // The loop thread reaches the engine through engine_, so it has to be joined, as above, before
    // this.
    engine_.reset();
    // No handler is left behind that would reach the destroyed engine.
    channel_.clearItemListDelivered();
    channel_.receiveItemList(std::make_shared<const ItemList>(ItemList{"LP_MCC"}));
    EXPECT_FALSE(channel_.isItemListDelivered());

    startEngine({"LP_MCC"});
    ASSERT_TRUE(waitForCommand("AT%EM=2,4", 2)) << "the port was opened again";
    EXPECT_LT(stopEngine(), 1000ms);
    EXPECT_TRUE(channel_.boxes().empty()) << "no access denied from a port still held";
    const std::vector<std::string> received = handset_.commands();
    EXPECT_EQ(std::count(received.begin(), received.end(), "AT%EM=2,1"), 0)
        << "the new engine starts with no field wanted but the ones shown to it";
    EXPECT_EQ(channel_.value("LP_MCC").text, "262");
}

// Adds no members and only gives the start tests a suite name of their own. They use a local
// engine, so TearDown finds neither engine_ nor a loop.
class AtEngineStartTest : public AtEngineTest {};

// The start fails with the fatal outcome that the channel thread shows before it ends the
// process with code 0; the port's own message comes first.
TEST_F(AtEngineStartTest, aPortThatCannotBeOpenedIsFatalWithCodeZero)
{
    const OrFatal<EnvironmentFile> read = environment("AT");
    ASSERT_TRUE(read.has_value());
    // Has to hold the port before the start, or the engine could open it and there would be no
    // refusal to observe.
    const PortHolder holder(handset_.path());
    ASSERT_TRUE(holder.held());
    AtEngine engine(channel_);
    EXPECT_EQ(atEngineStart(engine, *read, 1000),
              (FatalOutcome{"COM Port Error.\nThe application must be restarted.", 0}));
    // One box only: the start returns the fatal outcome to its caller and does not show it through
    // the channel itself.
    EXPECT_EQ(channel_.boxes(),
              std::vector<std::string>{"\tComPortError: ERROR_ACCESS_DENIED on " + handset_.path()});
    EXPECT_THAT(handset_.path(), testing::MatchesRegex("/dev/pts/[0-9]+"));
    EXPECT_FALSE(engine.isActive());
    // Called on the test thread, so a loop that really ran here would keep the test from ending.
    EXPECT_EQ(atEnginePoll(engine), std::nullopt) << "an engine that did not start polls nothing";
    EXPECT_TRUE(handset_.commands().empty());
}

TEST_F(AtEngineStartTest, theSimulatedModeStartsWithoutOpeningThePort)
{
    const OrFatal<EnvironmentFile> read = environment("AT_SIMU");
    ASSERT_TRUE(read.has_value());
    AtEngine engine(channel_);
    EXPECT_EQ(atEngineStart(engine, *read, 1000), std::nullopt);
    channel_.receiveItemList(std::make_shared<const ItemList>(ItemList{"RxLev"}));
    // the engine registered its handler
    EXPECT_TRUE(engine.isActive());
    EXPECT_TRUE(classWanted(engine.state(), 1));
    EXPECT_FALSE(classWanted(engine.state(), 2));
    EXPECT_TRUE(handset_.commands().empty());
}

} // namespace
