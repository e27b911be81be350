#include "tests/support/EnvironmentTestSupport.h"
#include "tests/support/SerialHandsetPeer.h"

#include "engines/AtCommandChannel.h"
#include "engines/AtEngine.h"
#include "engines/AtEngineState.h"
#include "engines/EmDecoding.h"
#include "engines/EnvironmentFile.h"

#include <sys/file.h>
#include <sys/wait.h>

namespace {

using namespace std::chrono_literals;
using Reply = SerialHandsetPeer::Reply;

// The poll loop on a thread of its own, against the handset peer.
class AtEngineTest : public testing::Test {
  protected:
    void SetUp() override { resetEmFieldTable(); }
    void TearDown() override { stopEngine(); }

    void startEngine(const ItemList& shown, int intervalMs = 50, const std::string& flowControl = "NONE")
    {
        EnvironmentEntries entries;
        entries.quenlorPort = handset_.path();
        entries.flowControl = flowControl;
        folder_.write("KVT_Env.ini", entries.text());
        const auto environment = EnvironmentFile::read(folder_.file("KVT_Env.ini"), channel_);
        ASSERT_TRUE(environment.has_value());
        commands_ = std::make_unique<AtCommandChannel>(channel_, *environment, false);
        ASSERT_TRUE(commands_->open());
        handset_.clearCommands();
        atItemListHandler(&shown);
        engine_ = std::make_unique<AtEngine>(channel_, *commands_, intervalMs);
        AtEngineState::instance().atEngineActive.store(true);
        loop_ = std::thread([this] { engine_->poll(); });
    }
    // Stops the loop and says how long it took to return.
    std::chrono::milliseconds stopEngine()
    {
        const auto start = std::chrono::steady_clock::now();
        atEngineStop();
        if (loop_.joinable())
            loop_.join();
        return std::chrono::duration_cast<std::chrono::milliseconds>(std::chrono::steady_clock::now() -
                                                                     start);
    }
    // Waits until the handset has received the command this many times.
    bool waitForCommand(const std::string& command, int times, std::chrono::milliseconds timeout = 15s)
    {
        const auto deadline = std::chrono::steady_clock::now() + timeout;
        while (std::chrono::steady_clock::now() < deadline) {
            const auto received = handset_.commands();
            if (std::count(received.begin(), received.end(), command) >= times)
                return true;
            std::this_thread::sleep_for(10ms);
        }
        return false;
    }

    TemporaryFolder folder_;
    EngineTestChannel channel_;
    SerialHandsetPeer handset_;
    std::unique_ptr<AtCommandChannel> commands_;
    std::unique_ptr<AtEngine> engine_;
    std::thread loop_;
};

TEST_F(AtEngineTest, onlyTheClassesOfShownFieldsAreRequestedAndDecoded)
{
    startEngine({"RxLev", "LP_MCC", "NotAField"});
    ASSERT_TRUE(waitForCommand("AT%EM=2,4", 2));
    stopEngine();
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
    startEngine({"NotAField"}, 60000);
    std::this_thread::sleep_for(300ms);
    EXPECT_LT(stopEngine(), 1000ms);
    EXPECT_TRUE(handset_.commands().empty());
    EXPECT_EQ(channel_.deliveries(), 0u);
}

TEST_F(AtEngineTest, aStopEndsTheLoopAfterTheExchangeInProgress)
{
    startEngine({"RxLev"}, 60000);
    ASSERT_TRUE(waitForCommand("AT%EM=2,1", 1));
    std::this_thread::sleep_for(100ms);
    EXPECT_LT(stopEngine(), 1000ms);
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
    ASSERT_TRUE(waitForCommand("at+creg?", 2));
    const auto beforeRegistration = handset_.commands();
    EXPECT_EQ(std::count(beforeRegistration.begin(), beforeRegistration.end(), "AT%EM=2,6"), 0);
    EXPECT_EQ(channel_.value("CHD_HSN").text, " ");
    handset_.setRegistration(5);
    ASSERT_TRUE(waitForCommand("AT%EM=2,6", 1));
    ASSERT_TRUE(waitForCommand("at+creg?", 4));
    stopEngine();
    EXPECT_EQ(channel_.value("CHD_HSN").text, "0");
}

TEST_F(AtEngineTest, aHandsetThatStopsAnsweringIsReportedAndPollingGoesOnWhenItAnswersAgain)
{
    startEngine({"RxLev"}, 50, "XONXOFF");
    ASSERT_TRUE(waitForCommand("AT%EM=2,1", 1));
    handset_.stall();
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (channel_.boxes().empty() && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    ASSERT_FALSE(channel_.boxes().empty());
    EXPECT_EQ(channel_.boxes().front(),
              "No answer from " + handset_.path() + ".\nIs the phone correctly connected and switched ON?");
    EXPECT_EQ(channel_.value("RxLev").text, " ") << "a class without an answer is blanked";
    const std::vector<std::string> beforeResume = handset_.commands();
    const int answeredBefore = int(std::count(beforeResume.begin(), beforeResume.end(), "AT%EM=2,1"));
    handset_.resume();
    ASSERT_TRUE(waitForCommand("AT%EM=2,1", answeredBefore + 2));
    stopEngine();
    EXPECT_EQ(channel_.value("RxLev").text, "-70");
}

TEST_F(AtEngineTest, aHangUpMidAnswerLeavesTheEngineRunning)
{
    handset_.setReply(1, Reply::HangUpHalfway);
    startEngine({"RxLev"});
    const auto deadline = std::chrono::steady_clock::now() + 10s;
    while (channel_.boxes().size() < 2 && std::chrono::steady_clock::now() < deadline)
        std::this_thread::sleep_for(20ms);
    EXPECT_TRUE(handset_.hungUp());
    ASSERT_GE(channel_.boxes().size(), 2u) << "the loop goes on reporting the dead line";
    EXPECT_EQ(channel_.boxes().front(),
              "\t" + handset_.path() + " ERROR: error code = 1117, message = Input/output error\n");
    EXPECT_LT(stopEngine(), 2000ms);
    EXPECT_EQ(channel_.value("RxLev").text, " ");
}

class AtEngineStartTest : public AtEngineTest {
  protected:
    void writeEnvironment(const std::string& kind)
    {
        EnvironmentEntries entries;
        entries.interfaceKind = kind;
        entries.quenlorPort = handset_.path();
        folder_.write("KVT_Env.ini", entries.text());
    }
};

TEST_F(AtEngineStartTest, aPortThatCannotBeOpenedEndsTheProcessWithCodeZero)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    writeEnvironment("AT");
    int ready[2];
    ASSERT_EQ(::pipe(ready), 0);
    const pid_t holder = ::fork();
    if (holder == 0) {
        const int held = ::open(handset_.path().c_str(), O_RDWR | O_NOCTTY);
        if (held >= 0 && ::flock(held, LOCK_EX) == 0)
            (void)!::write(ready[1], "r", 1);
        ::pause();
        ::_exit(0);
    }
    char byte = 0;
    ASSERT_EQ(::read(ready[0], &byte, 1), 1);
    EXPECT_EXIT(
        {
            if (::chdir(folder_.path().c_str()) == 0)
                atEngineStart(channel_, 1000);
            std::_Exit(3);
        },
        testing::ExitedWithCode(0),
        "ERROR_ACCESS_DENIED on /dev/pts/[0-9]+\nMESSAGE BOX: COM Port Error.\nThe application must be "
        "restarted.");
    ::kill(holder, SIGKILL);
    ::waitpid(holder, nullptr, 0);
}

TEST_F(AtEngineStartTest, theSimulatedModeStartsWithoutOpeningThePort)
{
    GTEST_FLAG_SET(death_test_style, "fast");
    writeEnvironment("AT_SIMU");
    EXPECT_EXIT(
        {
            if (::chdir(folder_.path().c_str()) != 0)
                std::_Exit(4);
            atEngineStart(channel_, 1000);
            channel_.receiveItemList(std::make_shared<const ItemList>(ItemList{"RxLev"}));
            // the engine registered its handler
            const bool ok =
                AtEngineState::instance().atEngineActive.load() && classWanted(1) && !classWanted(2);
            std::_Exit(ok ? 3 : 5);
        },
        testing::ExitedWithCode(3), "");
    EXPECT_TRUE(handset_.commands().empty());
}

} // namespace
