// The modem engine against the module simulator on its pseudo-terminal: each dialect's items,
// a command left out, a module lost and back, a port held by another program, and a stop in the
// middle of an exchange.
#include "modem/ModemEngine.h"

#include "channel/KVTChannel.h"
#include "platform/ChildProcess.h"
#include "tests/support/Eventually.h"
#include "tests/support/PortHolder.h"
#include "tests/support/WatchingChannel.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <atomic>
#include <cstdarg>
#include <cstdio>
#include <filesystem>
#include <map>
#include <mutex>
#include <thread>

namespace {

using namespace std::chrono_literals;

// The simulator on a link in a folder of its own, and the engine polling it on a thread of its
// own, as the channel thread does.
class ModemEngineTest : public testing::Test {
  protected:
    // The engine thread has to end first, since it uses the link inside the folder and the
    // channel. This also runs after a failed ASSERT, so a test need not stop the engine itself.
    void TearDown() override
    {
        stopEngine();
        std::filesystem::remove_all(folder_);
    }

    void startSimulator(std::vector<std::string> options)
    {
        // The program and its link go in front of the caller's options, which therefore hold
        // nothing but the behaviour wanted for the test.
        options.insert(options.begin(), {HANDSET_SIM, "--symlink", link_});
        simulator_ = ChildProcess::start(options);
        ASSERT_TRUE(simulator_);
        std::string device;
        // The simulator's first line names its device. Waiting for it keeps the engine from
        // opening the link before the simulator has started up.
        ASSERT_TRUE(simulator_->readLine(device, 10000)) << "the simulator gave no device";
    }

    void startEngine(int pollIntervalMs = 100)
    {
        ModemSettings settings;
        settings.port = link_;
        settings.pollIntervalMs = pollIntervalMs;
        // The engine is built on the test's thread, before the polling thread that uses it is
        // started.
        engine_ = std::make_unique<ModemEngine>(channel_, settings);
        thread_ = std::thread([this] {
            // The loop ends only through isStopped(), so the thread can be joined only after
            // stop() was called.
            while (!engine_->isStopped())
                engine_->poll();
        });
    }

    // Stop comes before join, or the join would wait for a loop that goes on. A second call, as
    // from TearDown after a test has stopped the engine itself, finds the thread no longer
    // joinable and skips the join.
    void stopEngine()
    {
        if (!engine_)
            return;
        engine_->stop();
        if (thread_.joinable())
            thread_.join();
    }

    std::string folder_ = [] {
        char pattern[] = "/tmp/kvt-modem-engine-XXXXXX";
        const char* made = ::mkdtemp(pattern);
        return std::string(made != nullptr ? made : "/tmp");
    }();
    // Built from folder_, which therefore has to be declared above it.
    std::string link_ = folder_ + "/modem";
    // Declared before engine_, which is constructed with it, so that it is destroyed after the
    // engine.
    WatchingChannel channel_;
    std::unique_ptr<ChildProcess> simulator_;
    std::unique_ptr<ModemEngine> engine_;
    std::thread thread_;
};

// One simulator mode and what the engine must report for it. An empty engineeringItem skips the
// wait for such an item.
struct DialectCase {
    const char* simulatorDialect;
    const char* dialect;
    // An item that only that dialect's engineering answer gives, and one every dialect gives.
    const char* engineeringItem;
};

class EachDialect : public ModemEngineTest, public testing::WithParamInterface<DialectCase> {};

TEST_P(EachDialect, StartsUpTellsTheDialectAndDeliversTheCycleItems)
{
    startSimulator({"--dialect", GetParam().simulatorDialect});
    startEngine();
    // The checks below read the channel without waiting, so they rely on their items arriving no
    // later than these two.
    ASSERT_TRUE(
        eventually([&] { return channel_.hasValue("sig.csq_dbm") && channel_.hasValue("cell.rat"); }));
    EXPECT_EQ(channel_.value("modem.dialect"), GetParam().dialect);
    EXPECT_TRUE(channel_.hasValue("modem.maker"));
    EXPECT_TRUE(channel_.hasValue("modem.imei"));
    EXPECT_EQ(channel_.value("net.operator"), "26201");
    EXPECT_EQ(channel_.value("cell.mcc"), "262");
    EXPECT_EQ(channel_.value("cell.mnc"), "01");
    EXPECT_TRUE(channel_.hasValue("cell.id"));
    // The engineering item gets a wait of its own. Neighbour items are vectors and are looked up
    // at index 0, the others at the scalar index.
    if (*GetParam().engineeringItem != '\0') {
        const int index =
            std::string(GetParam().engineeringItem).starts_with("nb.") ? 0 : ModemItem::kScalarIndex;
        EXPECT_TRUE(eventually([&] { return channel_.hasValue(GetParam().engineeringItem, index); }))
            << GetParam().engineeringItem;
    }
    // A GSM-only SIMCOM module is switched to AT+CENG? quietly.
    for (const std::string& line : channel_.history())
        EXPECT_EQ(line.find("no longer asked"), std::string::npos) << line;
}

// Both SIMCOM modes must report the same dialect but answer different engineering commands, so the
// second is recognised by a neighbour item.
const DialectCase dialects[] = {
    {"generic", "GENERIC", ""},
    {"quectel", "QUECTEL", "cell.channel"},
    {"simcom-cpsi", "SIMCOM", "cell.channel"},
    {"simcom-ceng", "SIMCOM", "nb.rat"},
};

INSTANTIATE_TEST_SUITE_P(Dialects, EachDialect, testing::ValuesIn(dialects),
                         [](const testing::TestParamInfo<DialectCase>& info) {
                             // GoogleTest allows only letters, digits and underscores in a
                             // parameter name, so "simcom-cpsi" becomes "simcom_cpsi".
                             std::string name = info.param.simulatorDialect;
                             std::replace(name.begin(), name.end(), '-', '_');
                             return name;
                         });

TEST_F(ModemEngineTest, ACommandUnsupportedInThreeCyclesIsLeftOutWithOneHistoryLine)
{
    startSimulator({"--dialect", "quectel", "--cme-error-command", "AT+CESQ=4"});
    startEngine(50);
    const std::string line = "AT+CESQ is not supported by the modem and is no longer asked";
    ASSERT_TRUE(eventually([&] { return channel_.historyCount(line) == 1; }));
    // Three further updates after the line give the engine the chance to write it again; the count
    // must still be 1.
    const int updates = channel_.updates();
    ASSERT_TRUE(eventually([&] { return channel_.updates() >= updates + 3; }));
    EXPECT_EQ(channel_.historyCount(line), 1);
    // The RSRP of sig.* comes from AT+CESQ and stays blank, while AT+CSQ is still asked and
    // delivers its level.
    EXPECT_EQ(channel_.value("sig.rsrp_dbm"), "");
    EXPECT_TRUE(channel_.hasValue("sig.csq_dbm"));
}

TEST_F(ModemEngineTest, AModuleThatHangsUpIsLostBlankedAndBackOnceItAnswersAgain)
{
    startSimulator({"--dialect", "quectel", "--hang-up-after", "2", "--return-after-ms", "2500"});
    startEngine(50);
    const std::string lost = "Modem lost: " + link_;
    ASSERT_TRUE(eventually([&] { return channel_.historyCount(lost) == 1; }));
    // These two read without waiting: the old values must be gone by the time the history line can
    // be seen.
    EXPECT_EQ(channel_.value("cell.rat"), "");
    EXPECT_EQ(channel_.value("modem.maker"), "");
    ASSERT_TRUE(eventually([&] { return channel_.historyCount("Modem back: " + link_) == 1; }));
    EXPECT_TRUE(
        eventually([&] { return channel_.hasValue("cell.rat") && channel_.hasValue("modem.maker"); }));
    // Counted again at the end, so that failed attempts during the outage may not have repeated
    // the line.
    EXPECT_EQ(channel_.historyCount(lost), 1);
}

TEST_F(ModemEngineTest, APortHeldByAnotherProgramIsNamedWithWhatToDo)
{
    startSimulator({"--dialect", "generic"});
    // The port has to be taken before the engine starts, or the engine could open it first.
    PortHolder holder(link_);
    ASSERT_TRUE(holder.held());
    startEngine();
    ASSERT_TRUE(eventually([&] {
        // The three parts must stand in one and the same line: the port, the reason and the
        // program that is a likely holder.
        for (const std::string& line : channel_.history()) {
            if (line.find(link_) != std::string::npos &&
                line.find("held by another program") != std::string::npos &&
                line.find("ModemManager") != std::string::npos)
                return true;
        }
        return false;
    }));
    // The line on the port comes first, the lost module right after it.
    EXPECT_TRUE(eventually([&] { return channel_.historyCount("Modem lost: " + link_) == 1; }));
}

TEST_F(ModemEngineTest, AStopEndsAnExchangeThatWaitsForItsAnswerAtOnce)
{
    startSimulator({"--dialect", "generic", "--timeout-command", "AT+COPS?"});
    startEngine();
    // Once the maker is there, the start-up questions have been reached, and the cycle with the
    // unanswered AT+COPS? follows.
    ASSERT_TRUE(eventually([&] { return channel_.hasValue("modem.maker"); }));
    std::this_thread::sleep_for(300ms); // into the 10 s wait for AT+COPS?
    const auto stopped = std::chrono::steady_clock::now();
    // This includes the join, so the measured time covers the return from the running poll() and
    // not just the request to stop.
    stopEngine();
    EXPECT_LT(std::chrono::steady_clock::now() - stopped, 1s);
}

} // namespace
