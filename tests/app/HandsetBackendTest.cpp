#include "AppTestSupport.h"
#include "tests/support/EnvironmentTestSupport.h"
#include "tests/support/PortHolder.h"
#include "tests/support/SerialHandsetPeer.h"

#include "app/Backend.h"
#include "app/BackendSimulatePCO.h"
#include "app/ItemListSink.h"
#include "app/SingleProcessModel.h"
#include "engines/AtEngineState.h"

#include <gmock/gmock.h>

#include <fcntl.h>
#include <sys/file.h>
#include <sys/prctl.h>
#include <sys/wait.h>
#include <unistd.h>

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

struct ChannelThreadRun {
    std::string received; // the commands the handset received, each followed by ";"
    bool ended = false;   // the channel thread ended within two seconds of the close
};

// Runs a channel thread with the given backend and environment interface against a handset on
// a pseudo-terminal, shows it the list of items and closes it as the main frame does.
ChannelThreadRun runChannelThread(Backend& backend, const std::string& interfaceKind)
{
    EchoingPresenter presenter; // answers every box with OK
    SerialHandsetPeer handset;
    WorkingDirectory directory;
    directory.write("KVT_Env.ini", environmentText(interfaceKind, handset.path()));
    SingleProcessModel thread([&backend]() -> Backend& { return backend; });
    thread.start();
    thread.itemListSink().setItemList(std::make_shared<const ItemList>(ItemList{"RxLev", "C1"}));
    const auto requested = [&handset] {
        const auto commands = handset.commands();
        return std::count(commands.begin(), commands.end(), "AT%EM=2,1") >= 2;
    };
    eventually(requested, 3s);
    ChannelThreadRun run;
    for (const std::string& command : handset.commands())
        run.received += command + ";";
    thread.stop();
    run.ended = eventually([&thread] { return thread.hasEnded(); }, 2s);
    return run;
}

// Twice with the same backend: the close destroys its engine and the next start makes a new
// one (opening the port again, which the first engine let go).
TEST(HandsetBackendTest, theAtInterfacePollsTheHandsetUntilTheCloseAndStartsAgainAfterIt)
{
    Backend backend;
    for (int start = 1; start <= 2; ++start) {
        SCOPED_TRACE(start);
        const ChannelThreadRun run = runChannelThread(backend, "AT");
        EXPECT_TRUE(run.ended);
        // Only class 1 is shown: each cycle is the echo-off command and the class-1 request.
        EXPECT_THAT(run.received, testing::StartsWith("ate0;ate0;AT%EM=2,1;ate0;AT%EM=2,1;"));
        EXPECT_EQ(backend.fatalOutcome(), std::nullopt);
    }
}

// "PCO" is the test interface: it starts the trace server and the bridge, and is checked end to
// end with those programs (pco_accessibility_test.py), not here.
TEST(HandsetBackendTest, otherInterfacesLeaveTheHandsetAlone)
{
    for (const char* kind : {"AT_SIMU", "at", "pco"}) {
        Backend backend;
        const ChannelThreadRun run = runChannelThread(backend, kind);
        EXPECT_TRUE(run.ended) << kind;
        EXPECT_EQ(run.received, "") << kind;
    }
}

TEST(HandsetBackendTest, theSimulatedTestInterfaceStartsTheEngineWithoutAPortAndNeverPollsIt)
{
    BackendSimulatePCO backend;
    const ChannelThreadRun run = runChannelThread(backend, "AT_SIMU");
    EXPECT_TRUE(run.ended);
    EXPECT_EQ(run.received, "");
}

TEST(HandsetBackendTest, theSimulatedTestInterfaceDecodesItsThreeRawValuesWhileTheEngineIsActive)
{
    EngineTestChannel channel;
    AtEngineState engine;
    BackendSimulatePCO::feedRawValues(channel, engine);
    EXPECT_EQ(channel.deliveries(), 0u);

    engine.atEngineActive.store(true);
    BackendSimulatePCO::feedRawValues(channel, engine);
    EXPECT_EQ(channel.value("RxLev").text, "44") << "0x9A, the double's lowest byte, minus 110";
    EXPECT_EQ(channel.value("BSIC_NCC").text, "7");
    EXPECT_EQ(channel.value("BSIC_BCC").text, "1");
    EXPECT_EQ(channel.value("C1").text, "12");
}

TEST(HandsetBackendTest, closingWithoutAnEnvironmentFileReadsNone)
{
    WorkingDirectory directory; // no KVT_Env.ini
    Backend backend;
    ASSERT_EQ(backend.environment(), nullptr);
    backend.stop();
    backend.shutdown();
    EXPECT_EQ(backend.environment(), nullptr);
    EXPECT_EQ(backend.fatalOutcome(), std::nullopt);
    EXPECT_FALSE(QFile::exists(directory.path() + "/KVT_Env.ini"));
}

// Runs a channel thread with the handset backend in the current directory until the process
// ends: a fatal error of the backend must end it from the channel thread; 3 when it did not.
[[noreturn]] void runUntilFatal()
{
    new EchoingPresenter; // answers every box with OK; kept until the process ends
    Backend backend;
    SingleProcessModel thread([&backend]() -> Backend& { return backend; });
    thread.start();
    eventually([&thread] { return thread.isStarted(); }, 5s);
    std::fflush(nullptr);
    std::_Exit(3);
}

// The one place that ends the process for the engines: the channel thread shows the fatal text
// in an OK box (type 0), after whatever the engine showed itself, and exits with code 0.
TEST(HandsetBackendTest, aMissingEnvironmentFileEndsTheProcessFromTheChannelThreadWithCodeZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    WorkingDirectory directory; // no KVT_Env.ini
    EXPECT_EXIT(runUntilFatal(), testing::ExitedWithCode(0),
                "MESSAGE BOX \\[0\\]: Ini file 'KVT_Env.ini' not found");
}

TEST(HandsetBackendTest, aHeldPortShowsItsMessageThenThePortErrorAndEndsTheProcessWithCodeZero)
{
    GTEST_FLAG_SET(death_test_style, "threadsafe");
    SerialHandsetPeer handset;
    WorkingDirectory directory;
    directory.write("KVT_Env.ini", environmentText("AT", handset.path()));
    const PortHolder holder(handset.path());
    ASSERT_TRUE(holder.held());
    EXPECT_EXIT(runUntilFatal(), testing::ExitedWithCode(0),
                "MESSAGE BOX \\[1\\]: \tComPortError: ERROR_ACCESS_DENIED on /dev/pts/[0-9]+\n"
                "MESSAGE BOX \\[0\\]: COM Port Error.\nThe application must be restarted.");
}

} // namespace
