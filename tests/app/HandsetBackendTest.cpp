#include "AppTestSupport.h"
#include "tests/support/EnvironmentTestSupport.h"
#include "tests/support/SerialHandsetPeer.h"

#include "app/Backend.h"
#include "app/BackendSimulatePCO.h"
#include "app/ItemListSink.h"
#include "app/ProcessModel.h"
#include "app/SingleProcessModel.h"
#include "app/settings/SettingsFile.h"
#include "engines/AtEngineState.h"
#include "engines/EnvironmentFile.h"
#include "platform/xml/XmlPlatform.h"

#include <algorithm>
#include <chrono>
#include <thread>

namespace {

using namespace std::chrono_literals;

testing::Environment* const qtEnvironment = testing::AddGlobalTestEnvironment(new QtApplicationEnvironment);

std::string environmentText(const std::string& kind, const std::string& port)
{
    EnvironmentEntries entries;
    entries.interfaceKind = kind;
    entries.quenlorPort = port;
    return entries.text();
}

bool waitUntil(const std::function<bool()>& condition, std::chrono::milliseconds timeout)
{
    const auto deadline = std::chrono::steady_clock::now() + timeout;
    while (!condition()) {
        if (std::chrono::steady_clock::now() > deadline)
            return false;
        std::this_thread::sleep_for(10ms);
    }
    return true;
}

// Runs the channel thread with the given backend and environment interface against a handset
// on a pseudo-terminal, shows it the list of items, closes it as the main frame does, and
// ends the process: 3 when the channel thread ended within two seconds of the close. What the
// handset received is written to standard error for the test to match.
[[noreturn]] void runChannelThread(const std::string& backendModel, const std::string& interfaceKind)
{
    new EchoingPresenter; // answers every box with OK; kept until the process ends
    SerialHandsetPeer handset;
    WorkingDirectory directory;
    directory.write("KVT.ini", settingsText("SingleProcess", backendModel));
    directory.write("KVT_Env.ini", environmentText(interfaceKind, handset.path()));
    const XmlPlatform xml;
    if (!SettingsFile::instance().load("KVT.ini", true))
        std::_Exit(5);
    getItemListSink()->setItemList(std::make_shared<const ItemList>(ItemList{"RxLev", "C1"}));
    const auto requested = [&handset] {
        const auto commands = handset.commands();
        return std::count(commands.begin(), commands.end(), "AT%EM=2,1") >= 2;
    };
    waitUntil(requested, 3s);
    const std::vector<std::string> commands = handset.commands();
    std::string received;
    for (const std::string& command : commands)
        received += command + ";";
    std::fprintf(stderr, "HANDSET RECEIVED: %s\n", received.c_str());
    getChannelThread()->stop();
    const bool ended = waitUntil([] { return getChannelThread()->hasEnded(); }, 2s);
    std::fflush(nullptr);
    std::_Exit(ended ? 3 : 4);
}

TEST(HandsetBackendTest, theAtInterfacePollsTheHandsetUntilTheClose)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    // Only class 1 is shown: each cycle is the echo-off command and the class-1 request.
    EXPECT_EXIT(runChannelThread("Tarvik", "AT"), testing::ExitedWithCode(3),
                "HANDSET RECEIVED: ate0;ate0;AT%EM=2,1;ate0;AT%EM=2,1;");
}

// "PCO" is the test interface: it starts the trace server and the bridge, and is checked end to
// end with those programs (pco_accessibility_test.py), not here.
TEST(HandsetBackendTest, otherInterfacesLeaveTheHandsetAlone)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    for (const char* kind : {"AT_SIMU", "at", "pco"})
        EXPECT_EXIT(runChannelThread("Tarvik", kind), testing::ExitedWithCode(3), "HANDSET RECEIVED: \n")
            << kind;
}

TEST(HandsetBackendTest, theSimulatedTestInterfaceStartsTheEngineWithoutAPortAndNeverPollsIt)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    EXPECT_EXIT(runChannelThread("SimulatePCO", "AT_SIMU"), testing::ExitedWithCode(3),
                "HANDSET RECEIVED: \n");
}

TEST(HandsetBackendTest, theSimulatedTestInterfaceDecodesItsThreeRawValuesWhileTheEngineIsActive)
{
    EngineTestChannel channel;
    std::atomic<bool>& active = AtEngineState::instance().atEngineActive;
    active.store(false);
    BackendSimulatePCO::feedRawValues(channel);
    EXPECT_EQ(channel.deliveries(), 0u);

    active.store(true);
    BackendSimulatePCO::feedRawValues(channel);
    active.store(false);
    EXPECT_EQ(channel.value("RxLev").text, "44") << "0x9A, the double's lowest byte, minus 110";
    EXPECT_EQ(channel.value("BSIC_NCC").text, "7");
    EXPECT_EQ(channel.value("BSIC_BCC").text, "1");
    EXPECT_EQ(channel.value("C1").text, "12");
}

TEST(HandsetBackendTest, closingWithoutAnEnvironmentFileReadsNone)
{
    WorkingDirectory directory; // no KVT_Env.ini
    ASSERT_EQ(EnvironmentFile::ifRead(), nullptr);
    Backend backend;
    backend.stop();
    backend.shutdown();
    EXPECT_EQ(EnvironmentFile::ifRead(), nullptr);
    EXPECT_FALSE(QFile::exists(directory.path() + "/KVT_Env.ini"));
}

} // namespace
