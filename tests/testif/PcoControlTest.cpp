#include "testif/PcoControl.h"
#include "maker/tavra/QueueNames.h"
#include "maker/tavra/tavra.h"
#include "pcowire/PcoProtocol.h"
#include "pcowire/QueueMessage.h"
#include "platform/ChildProcess.h"
#include "platform/NamedEvent.h"
#include "platform/ProcessTable.h"
#include "testif/ProgramCloser.h"
#include "testif/ProgramLookup.h"
#include "tests/support/EnvironmentTestSupport.h"
#include "tests/support/PcoPeerFixture.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <sys/file.h>
#include <unistd.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <functional>
#include <string>
#include <vector>

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

namespace {

const auto* const scope = ::testing::AddGlobalTestEnvironment(new TavraScope);

bool hasLine(const std::vector<std::string>& lines, const std::string& wanted)
{
    return std::find(lines.begin(), lines.end(), wanted) != lines.end();
}

int bridgeCount()
{
    int count = 0;
    for (const pid_t pid : ProcessTable::processIds()) {
        count += ProcessTable::programName(pid) == "duvik" && ProcessTable::isRunning(pid) ? 1 : 0;
    }
    return count;
}

void ignoreTask(void*) {}

} // namespace

bool controlTaskGone()
{
    const int queue = q_open("PCOC_KVT");
    if (queue > 0) {
        q_close(queue);
    }
    return queue == TAVRA_NOT_FOUND && p_open("PCOC_KVT") == TAVRA_NOT_FOUND;
}

class PcoControlTest : public PcoPeerTest {
  protected:
    void TearDown() override
    {
        control.reset();
        PcoPeerTest::TearDown();
    }

    PcoControl& connect()
    {
        control = PcoControl::create(channel, settings);
        return *control;
    }
    // Deletes the control and gives the time it took.
    Clock::duration close()
    {
        const auto before = Clock::now();
        control.reset();
        return Clock::now() - before;
    }

    std::unique_ptr<PcoControl> control;
};

TEST_F(PcoControlTest, serverAlreadyRunningStartsNothingAndIsNotToldToExit)
{
    auto server = startServerPeer();
    ASSERT_TRUE(server);
    PcoControl& pco = connect();
    EXPECT_EQ(pco.fatalOutcome(), std::nullopt);

    EXPECT_EQ(pco.startServer(""), 1);
    EXPECT_FALSE(isProgramRunning("duvik.exe"));
    EXPECT_EQ(pco.configure("AT%EM=3,1", "MMI"), 0);

    close();
    EXPECT_FALSE(server->hasExited());
    EXPECT_EQ(serverLog(), (std::vector<std::string>{"ARGS", "SEND_PRIM MMI|CONFIG AT%EM=3,1"}));
    EXPECT_EQ(q_open("PCOC_KVT"), TAVRA_NOT_FOUND) << "the control queue goes with the control";
    EXPECT_EQ(p_open("PCOC_KVT"), TAVRA_NOT_FOUND);
}

struct StartCase {
    const char* name;
    bool bridgeAlreadyRunning;
    std::string folderEnd;    // appended to the programs' folder
    std::string settingsPath; // handed to startServer
    std::string serverArguments;
    const char* queueDelayMs; // the server creates its queue that much later than it starts
};
void PrintTo(const StartCase& row, std::ostream* out)
{
    *out << row.name;
}

class PcoControlStartTest : public PcoControlTest, public ::testing::WithParamInterface<StartCase> {};

// The whole life of a started server: bridge first (a running one replaced), the server from the
// programs' folder however it ends, ready for commands as soon as the start returns (also when
// it is slow to make its queue), and at close PCO_EXIT acknowledged while the control still
// listens, so closing does not sit out the acknowledgement wait (default 10 s).
TEST_P(PcoControlStartTest, startsBridgeAndServerFromTheFolderAndStopsBothQuickly)
{
    const StartCase& row = GetParam();
    std::unique_ptr<ChildProcess> oldBridge;
    if (row.bridgeAlreadyRunning) {
        oldBridge = startBridgePeer(folder.file("old-bridge.args"));
        ASSERT_TRUE(oldBridge);
    }
    setenv("PCO_PEER_BRIDGE_ARGS", folder.file("bridge.args").c_str(), 1);
    setenv("PCO_PEER_QUEUE_DELAY_MS", row.queueDelayMs, 1);
    settings.pcoDir = std::string(PCO_PEERS_DIR) + row.folderEnd;
    PcoControl& pco = connect();

    const auto starting = Clock::now();
    EXPECT_EQ(pco.startServer(row.settingsPath), 1);
    EXPECT_GE(Clock::now() - starting, std::chrono::milliseconds(settings.bridgeSettleMs))
        << "the bridge is given its time to settle";
    EXPECT_TRUE(isProgramRunning("obrin.exe"));
    if (oldBridge) {
        EXPECT_TRUE(oldBridge->waitForExit(5000)) << "the running bridge is closed first";
    }
    ASSERT_TRUE(eventually([&] { return !lines(folder.file("bridge.args")).empty(); }));
    EXPECT_EQ(lines(folder.file("bridge.args")),
              (std::vector<std::string>{PCO_PEERS_DIR "/duvik", "quenlormode", "com", "3", "N", "115200"}));
    EXPECT_EQ(bridgeCount(), 1);
    EXPECT_EQ(pco.setTraceClass("RR", "0x00800000"), 0);
    EXPECT_TRUE(channel.boxes().empty());

    const auto closing = close();
    EXPECT_LT(closing, 3s) << "a close that waits for the acknowledgement in vain takes over 10 s";
    EXPECT_EQ(serverLog(),
              (std::vector<std::string>{row.serverArguments, "SEND_PRIM RR|TRACECLASS 00800000", "EXIT"}));
    EXPECT_TRUE(eventually([] { return !isProgramRunning("obrin.exe") && !isProgramRunning("duvik.exe"); }));
}

INSTANTIATE_TEST_SUITE_P(Folders, PcoControlStartTest,
                         ::testing::Values(StartCase{"runningBridgePlainFolder", true, "", "", "ARGS", "0"},
                                           StartCase{"slashEndedFolderIniSettings", false, "/",
                                                     "/tmp/kvt dir/pco.ini", "ARGS|-i|/tmp/kvt dir/pco.ini",
                                                     "0"},
                                           StartCase{"backslashEndedFolderSlowServer", false, "\\",
                                                     "settings.txt", "ARGS", "1500"}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcoControlTest, commandsReachTheirEntityAsTexts)
{
    auto server = startServerPeer();
    ASSERT_TRUE(server);
    PcoControl& pco = connect();
    const struct {
        std::function<int(PcoControl&)> send;
        const char* seen;
    } rows[] = {
        {[](PcoControl& p) { return p.setTraceClass("RR", "0x00800000"); },
         "SEND_PRIM RR|TRACECLASS 00800000"},
        {[](PcoControl& p) { return p.setTraceClass("GRR", "0x1 0x0x2"); }, "SEND_PRIM GRR|TRACECLASS 1 2"},
        {[](PcoControl& p) { return p.duplicate("MMI", "TST"); }, "SEND_PRIM MMI|DUPLICATE TST PCO"},
        {[](PcoControl& p) { return p.configure("AT%EM=3,524287", "MMI"); },
         "SEND_PRIM MMI|CONFIG AT%EM=3,524287"},
        {[](PcoControl& p) { return p.sendPrimitive("TST", "STR2INDVERSION"); },
         "SEND_PRIM TST|STR2INDVERSION"},
    };
    for (const auto& row : rows) {
        EXPECT_EQ(row.send(pco), 0) << row.seen;
        EXPECT_TRUE(hasLine(serverLog(), row.seen)) << row.seen;
    }
}

// 488 characters pass the limit, but with the queue names only 484 fit into one message: a
// command that cannot be encoded is not sent and reported at once instead of after 10 s.
TEST_F(PcoControlTest, lengthLimitOfEntityAndTextTogether)
{
    auto server = startServerPeer();
    ASSERT_TRUE(server);
    PcoControl& pco = connect();
    const struct {
        std::size_t total;
        int result;
        bool reachesServer;
    } rows[] = {{484, 0, true}, {485, 258, false}, {488, 258, false}, {489, -3, false}};
    for (const auto& row : rows) {
        const std::string text(row.total - 3, static_cast<char>('a' + row.total % 26));
        const auto before = Clock::now();
        EXPECT_EQ(pco.sendPrimitive("MMI", text), row.result) << row.total;
        EXPECT_LT(Clock::now() - before, 5s) << row.total;
        EXPECT_EQ(hasLine(serverLog(), "SEND_PRIM MMI|" + text), row.reachesServer) << row.total;
    }
}

// The control's waits are bounded by its settings, whose defaults the program keeps: 10 s for an
// acknowledgement, 20 s for a started program to show up, 5 s for the own queue and 3.5 s for
// the bridge to settle. The tests below pass short bounds and check that each wait keeps to its own.
TEST(PcoConnectionSettingsTest, defaultBoundsAreTenTwentyFiveAndThreeAndAHalfSeconds)
{
    const PcoConnectionSettings defaults;
    EXPECT_EQ(defaults.ackTimeoutMs, 10000);
    EXPECT_EQ(defaults.programStartBoundMs, 20000);
    EXPECT_EQ(defaults.ownQueueBoundMs, 5000);
    EXPECT_EQ(defaults.bridgeSettleMs, 3500);
}

TEST_F(PcoControlTest, unacknowledgedCommandGives258AfterTheAcknowledgementBound)
{
    setenv("PCO_PEER_NO_ACK", "1", 1);
    auto server = startServerPeer();
    ASSERT_TRUE(server);
    settings.ackTimeoutMs = 400;
    PcoControl& pco = connect();

    const auto before = Clock::now();
    EXPECT_EQ(pco.configure("AT%EM=3,1", "MMI"), 258);
    EXPECT_GE(Clock::now() - before, 400ms);
    EXPECT_TRUE(hasLine(serverLog(), "SEND_PRIM MMI|CONFIG AT%EM=3,1"));
}

TEST_F(PcoControlTest, commandWithoutServerQueueGives258AtOnce)
{
    PcoControl& pco = connect();
    auto before = Clock::now();
    EXPECT_EQ(pco.configure("AT%EM=3,1", "MMI"), 258) << "no server at all";
    EXPECT_LT(Clock::now() - before, 2s);

    setenv("PCO_PEER_NO_QUEUE", "1", 1);
    auto server = startPeer("obrin");
    ASSERT_TRUE(server);
    ASSERT_TRUE(eventually([] { return isProgramRunning("obrin.exe"); }));
    EXPECT_EQ(pco.startServer(""), 1) << "a server that runs counts, queue or not";
    before = Clock::now();
    EXPECT_EQ(pco.configure("AT%EM=3,1", "MMI"), 258);
    EXPECT_LT(Clock::now() - before, 2s);
}

// Each acknowledgement releases the event of its command kind, also those of commands this
// program never sends; other opcodes release nothing.
TEST_F(PcoControlTest, acknowledgementSetsTheEventOfItsCommand)
{
    connect();
    const char* const names[] = {"m_hPCO_STOP_TESTSESSION", "m_hPCO_START_TESTSESSION", "m_hPCO_EXIT",
                                 "m_hPCO_SEND_PRIM", "m_hPCO_SET_SESSIONPATH"};
    std::vector<std::shared_ptr<NamedEvent>> events;
    for (const char* name : names) {
        events.push_back(NamedEvent::open(name));
    }
    const struct {
        std::uint16_t acknowledged;
        int event; // index into names, -1 for none
    } rows[] = {{0x1E12, 0}, {0x1E13, 1}, {0x1E0B, 2}, {0x1E16, 3}, {0x1E1A, 4}, {0x1E01, -1}};
    for (const auto& row : rows) {
        const std::uint8_t payload[2] = {static_cast<std::uint8_t>(row.acknowledged & 0xff),
                                         static_cast<std::uint8_t>(row.acknowledged >> 8)};
        ASSERT_EQ(sendMessage(payload, 2, pco::kAck, "PCOS", "PCOC_KVT"), 0);
        for (int i = 0; i < 5; ++i) {
            const bool expected = i == row.event;
            EXPECT_EQ(events[i]->wait(expected ? 5000 : 0), expected ? 0 : 258)
                << std::hex << row.acknowledged << " " << names[i];
        }
    }
    // Proof that the unknown acknowledgement was handled before the check above.
    const std::uint8_t exitAck[2] = {0x0B, 0x1E};
    ASSERT_EQ(sendMessage(exitAck, 2, pco::kAck, "PCOS", "PCOC_KVT"), 0);
    EXPECT_EQ(events[2]->wait(5000), 0);
    for (int i : {0, 1, 3, 4}) {
        EXPECT_EQ(events[i]->wait(0), 258) << names[i];
    }
}

// The server program runs, but never as a program named obrin (a script that becomes another
// program), so the wait for it to show up runs into its bound.
TEST_F(PcoControlTest, serverThatNeverShowsUpIsReportedWithinTheBound)
{
    std::filesystem::copy_file(PCO_PEERS_DIR "/duvik", folder.file("duvik"));
    folder.write("obrin", "#!/bin/sh\nexec sleep 60\n");
    std::filesystem::permissions(folder.file("obrin"), std::filesystem::perms::owner_all);
    settings.pcoDir = folder.path().string();
    settings.programStartBoundMs = 500;
    PcoControl& pco = connect();

    const auto before = Clock::now();
    EXPECT_EQ(pco.startServer(""), 2);
    const auto took = Clock::now() - before;
    const auto bound = std::chrono::milliseconds(settings.programStartBoundMs + settings.bridgeSettleMs);
    EXPECT_GE(took, bound);
    EXPECT_LT(took, bound + 10s);
    EXPECT_EQ(channel.boxes(), std::vector<std::string>{"The trace server obrin.exe did not start."});
    EXPECT_TRUE(isProgramRunning("duvik.exe"));

    EXPECT_LT(close(), 3s);
    EXPECT_TRUE(eventually([] { return !isProgramRunning("duvik.exe"); }));
    EXPECT_TRUE(closeProgram("obrin.exe", true)) << "the script, registered under the name it was started as";
}

TEST_F(PcoControlTest, missingProgramsAreReportedAtOnce)
{
    settings.pcoDir = folder.path().string() + "/";
    PcoControl& pco = connect();
    const auto before = Clock::now();
    EXPECT_EQ(pco.startServer(""), 2);
    EXPECT_LT(Clock::now() - before, 5s);
    EXPECT_EQ(channel.boxes(), std::vector<std::string>{"The test bridge duvik.exe did not start."});
    EXPECT_FALSE(isProgramRunning("obrin.exe"));
}

TEST_F(PcoControlTest, bridgeThatCannotBeClosedStopsTheStart)
{
    setenv("PCO_PEER_IGNORE_TERM", "1", 1);
    auto stubborn = startBridgePeer(folder.file("old-bridge.args"));
    ASSERT_TRUE(stubborn);
    unsetenv("PCO_PEER_IGNORE_TERM");
    PcoControl& pco = connect();

    EXPECT_EQ(pco.startServer(""), 2);
    EXPECT_EQ(channel.boxes(),
              std::vector<std::string>{"The test bridge duvik.exe that was already running could "
                                       "not be closed, so no new one was started."});
    EXPECT_FALSE(isProgramRunning("obrin.exe"));
    EXPECT_EQ(bridgeCount(), 1);
    EXPECT_FALSE(stubborn->hasExited());
    stubborn.reset(); // killed, so that closing the control finds no bridge to wait for
}

struct FatalCase {
    const char* name;
    int errorCode;
    const char* text;
};
void PrintTo(const FatalCase& row, std::ostream* out)
{
    *out << row.name;
}

class PcoControlErrorTest : public PcoControlTest, public ::testing::WithParamInterface<FatalCase> {};

// A PCO_ERROR answer is fatal with its text and exit code 0: it wakes the command that waits
// for its acknowledgement at once, the control sends nothing more, and the channel thread (not
// the control) shows the text before it ends the process.
TEST_P(PcoControlErrorTest, errorAnswerIsFatal)
{
    setenv("PCO_PEER_ERROR", std::to_string(GetParam().errorCode).c_str(), 1);
    auto server = startServerPeer();
    ASSERT_TRUE(server);
    PcoControl& pco = connect();
    const auto before = Clock::now();
    EXPECT_EQ(pco.configure("AT%EM=3,1", "MMI"), 258);
    EXPECT_LT(Clock::now() - before, 5s) << "the error did not end the wait for the acknowledgement";
    EXPECT_EQ(pco.fatalOutcome(), (FatalOutcome{GetParam().text, 0}));
    EXPECT_TRUE(channel.boxes().empty());
    EXPECT_TRUE(hasLine(serverLog(), "SEND_PRIM MMI|CONFIG AT%EM=3,1"));

    EXPECT_EQ(pco.configure("AT%EM=3,2", "MMI"), 258);
    EXPECT_FALSE(hasLine(serverLog(), "SEND_PRIM MMI|CONFIG AT%EM=3,2"));
}

INSTANTIATE_TEST_SUITE_P(
    Codes, PcoControlErrorTest,
    ::testing::Values(FatalCase{"unknown5", 5, "\tPCO Control: unknown error"},
                      FatalCase{"notAvailable32", 32, "\tPCO Control: Test-interface not available"},
                      FatalCase{"sessionFile6", 6,
                                "\tPCO Control: Could not open session file ;-(\nIs the session directory "
                                "correct ?"},
                      FatalCase{
                          "fileType21", 21,
                          "\tPCO Control: Could not open session file !\nThe file type is not supported "
                          "- maybe a logfile of an older PCO-version ?"}),
    [](const auto& info) { return std::string(info.param.name); });

TEST_F(PcoControlTest, controlTaskNameTakenIsFatal)
{
    const int squatter = p_create("PCOC_KVT", ignoreTask, 0, nullptr, 16000);
    ASSERT_GT(squatter, 0);
    PcoControl& pco = connect();
    EXPECT_EQ(pco.fatalOutcome(), (FatalOutcome{"Error: ... error while contacting server", 0}));
    EXPECT_TRUE(channel.boxes().empty());
    const auto before = Clock::now();
    EXPECT_EQ(pco.configure("AT%EM=3,1", "MMI"), 258);
    EXPECT_LT(Clock::now() - before, 1s) << "a control that is not connected sends nothing";
    EXPECT_LT(close(), 3s);
    EXPECT_EQ(p_delete(squatter), 0);
    EXPECT_TRUE(eventually(controlTaskGone));
}

// Queue creation is held up (another holder of the queue name space's creation lock), so the
// control queue never appears: the wait ends at its bound with the fatal outcome. The task,
// let go afterwards, finds its control gone and ends with its queue.
TEST_F(PcoControlTest, controlQueueThatNeverAppearsIsFatalAfterTheBound)
{
    settings.ownQueueBoundMs = 300;
    const int lock = ::open(QueueNames::lockFilePath().c_str(), O_RDWR | O_CREAT | O_CLOEXEC, 0600);
    ASSERT_GE(lock, 0);
    ASSERT_EQ(flock(lock, LOCK_EX), 0);
    const auto before = Clock::now();
    PcoControl& pco = connect();
    EXPECT_GE(Clock::now() - before, std::chrono::milliseconds(settings.ownQueueBoundMs));
    EXPECT_EQ(pco.fatalOutcome(), (FatalOutcome{"Error: ... error while contacting server", 0}));
    EXPECT_TRUE(channel.boxes().empty());
    EXPECT_LT(close(), 3s);
    ::close(lock);
    EXPECT_TRUE(eventually(controlTaskGone));
}
