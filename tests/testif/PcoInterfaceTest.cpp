#include "testif/PcoInterface.h"
#include "tests/support/PcoPeerFixture.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <cstring>
#include <filesystem>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const auto* const scope = ::testing::AddGlobalTestEnvironment(new TavraScope);

// The server's log without the trace client's version request, which may come at any point.
std::vector<std::string> withoutVersionRequest(std::vector<std::string> lines)
{
    lines.erase(std::remove(lines.begin(), lines.end(), "SEND_PRIM TST|STR2INDVERSION"), lines.end());
    return lines;
}

} // namespace

// The interface reads the trace client's settings from "pco.ini" in the working directory,
// which is the test's folder.
class PcoInterfaceTest : public PcoPeerTest {
  protected:
    void SetUp() override
    {
        PcoPeerTest::SetUp();
        if (IsSkipped()) {
            return;
        }
        folder.write("pco.ini", "[General]\nServerName=PCOS\n\n[Viewers]\nStr2IndPath=.\n");
        previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
        setenv("PCO_PEER_TRACES", "EMX_SC 1|EM_SC rxlev=40|XX 2|EM_NC arfcn=5", 1);
    }
    void TearDown() override
    {
        delete source;
        if (!previousDirectory.empty()) {
            std::filesystem::current_path(previousDirectory);
        }
        PcoPeerTest::TearDown();
    }

    // Every text pollTrace hands out until expected ones came or the patience ran out.
    std::vector<std::string> pollTraces(std::size_t expected)
    {
        std::vector<std::string> texts;
        eventually([&] {
            char buffer[EmTraceSource::kTraceBufferSize];
            while (source->pollTrace(buffer) == 1) {
                texts.emplace_back(buffer);
            }
            return texts.size() >= expected;
        });
        return texts;
    }

    EmTraceSource* source = nullptr;
    std::filesystem::path previousDirectory;
};

// The run of the test interface: server started (bridge first), initial configuration, the
// engineering-mode request with the "EM_" filter, texts handed out and logged, and at close the
// server told to exit.
TEST_F(PcoInterfaceTest, startsConfiguresDeliversEngineeringModeTextsAndStopsTheServer)
{
    settings.logTraces = true;
    PcoInterface* pco = PcoInterface::create(channel, settings).release();
    source = pco;
    EXPECT_EQ(pco->fatalOutcome(), std::nullopt);
    EXPECT_TRUE(isProgramRunning("duvik.exe"));
    EXPECT_EQ(withoutVersionRequest(serverLog()),
              (std::vector<std::string>{
                  "ARGS", "SEND_PRIM MMI|CONFIG AT%EM=3,1", "SEND_PRIM RR|TRACECLASS 00800000",
                  "SEND_PRIM GRR|TRACECLASS 00800000", "SEND_PRIM GMM|TRACECLASS 00800000",
                  "SEND_PRIM GRLC|TRACECLASS 00800000"}));
    EXPECT_TRUE(eventually([&] {
        const auto lines = serverLog();
        return std::find(lines.begin(), lines.end(), "SEND_PRIM TST|STR2INDVERSION") != lines.end();
    })) << "the trace client went through the handshake";

    EXPECT_EQ(pco->requestEm(3, 524287), 0);
    EXPECT_EQ(serverLog().back(), "SEND_PRIM MMI|CONFIG AT%EM=3,524287");
    EXPECT_EQ(pollTraces(2), (std::vector<std::string>{"EM_SC rxlev=40", "EM_NC arfcn=5"}));

    char buffer[EmTraceSource::kTraceBufferSize];
    std::memset(buffer, '#', sizeof buffer);
    EXPECT_EQ(pco->pollTrace(buffer), 0);
    EXPECT_EQ(buffer[0], '#');
    EXPECT_EQ(channel.traceLines(), (std::vector<std::string>{"PCO-KVT Trace received: EM_SC rxlev=40",
                                                              "PCO-KVT Trace received: EM_NC arfcn=5"}));

    const auto before = Clock::now();
    delete pco;
    source = nullptr;
    EXPECT_LT(Clock::now() - before, 3s);
    EXPECT_EQ(serverLog().back(), "EXIT");
    EXPECT_TRUE(eventually([] { return !isProgramRunning("obrin.exe") && !isProgramRunning("duvik.exe"); }));
    EXPECT_TRUE(channel.boxes().empty());
}

TEST_F(PcoInterfaceTest, runningServerIsUsedAndTextsAreNotLoggedUnlessAskedFor)
{
    auto server = startServerPeer();
    ASSERT_TRUE(server);
    source = PcoInterface::create(channel, settings).release();
    EXPECT_FALSE(isProgramRunning("duvik.exe"));

    EXPECT_EQ(source->requestEm(3, 524287), 0);
    EXPECT_EQ(pollTraces(2), (std::vector<std::string>{"EM_SC rxlev=40", "EM_NC arfcn=5"}));
    EXPECT_TRUE(channel.traceLines().empty());

    delete source;
    source = nullptr;
    EXPECT_FALSE(server->hasExited());
    EXPECT_NE(serverLog().back(), "EXIT");
}

// An error answer during the initial configuration is fatal: the start-up stops there, nothing
// more reaches the server, and the interface hands the outcome on instead of ending anything.
TEST_F(PcoInterfaceTest, errorAnswerDuringStartUpStopsItAndIsHandedOnAsFatal)
{
    setenv("PCO_PEER_ERROR", "32", 1);
    auto server = startServerPeer();
    ASSERT_TRUE(server);
    const auto before = Clock::now();
    source = PcoInterface::create(channel, settings).release();
    EXPECT_LT(Clock::now() - before, 5s);
    EXPECT_EQ(source->fatalOutcome(), (FatalOutcome{"\tPCO Control: Test-interface not available", 0}));
    EXPECT_EQ(source->requestEm(3, 524287), 258);
    char buffer[EmTraceSource::kTraceBufferSize];
    EXPECT_EQ(source->pollTrace(buffer), 0);
    EXPECT_EQ(withoutVersionRequest(serverLog()),
              (std::vector<std::string>{"ARGS", "SEND_PRIM MMI|CONFIG AT%EM=3,1"}));
    EXPECT_TRUE(channel.boxes().empty());
}
