/*
 * Starts the server with options that make it misbehave on purpose and checks what a viewer then
 * receives, and also checks the example table and pages against the formats the simulated stack
 * sends. ObrinProcess runs the server, and TestViewer connects, sends primitives and reads answers
 * and traces. In most tests waitReady must succeed before a viewer sends anything, since the
 * server's queue has to exist first. The table tests need no server and compare files and parsers
 * directly.
 */
#include "ObrinPeer.h"
#include "tests/support/TavraScope.h"

#include "maker/obrin/EmStackSimulator.h"
#include "maker/obrin/Str2IndCodebook.h"
#include "testif/Str2IndTable.h"

#include <gtest/gtest.h>

#include <fstream>
#include <regex>
#include <set>
#include <sstream>

namespace {

const auto* const scope = ::testing::AddGlobalTestEnvironment(new TavraScope);
// 2^19 - 1, a mask with the lowest 19 bits set.
constexpr std::uint32_t kAllClasses = 524287;

// True once the process has blocked SIGTERM (its SigBlk mask in /proc): from then on the
// server's signal thread takes it as a request to stop.
bool blocksTermination(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        // The mask is hexadecimal and signal n is bit n - 1, so SIGTERM, 15 on Linux, is bit 14 or
        // 0x4000. If the process has gone, the file cannot be opened and the answer is false.
        if (line.rfind("SigBlk:", 0) == 0)
            return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGTERM - 1))) != 0;
    }
    return false;
}

// A failed send is recorded but does not stop the helper. The result is empty if no answer
// arrives, so callers assert on it before reading it.
std::optional<ReceivedMessage> primitiveAnswer(TestViewer& client, const std::string& entity,
                                               const std::string& text)
{
    EXPECT_EQ(client.sendPrimitive(entity, text), 0);
    return client.readControl();
}

TEST(ObrinFaultTest, chosenPrimitivesAreAnsweredWithTheirErrorCode)
{
    ObrinProcess server({"--error-prim", "TRACECLASS=6", "--error-prim", "CONFIG AT%EM=3,1=32",
                         "--error-prim", "DUPLICATE=5"});
    ASSERT_TRUE(server.waitReady());
    TestViewer client;
    struct Case {
        const char* text;
        int code; // -1: acknowledged
    };
    // A rule matches the start of the text, and its code follows the last '='. So "CONFIG
    // AT%EM=3,1=32" also catches "CONFIG AT%EM=3,15", but not "3,524287", which differs after the
    // comma, nor "AT%EM=2,1". "TRACECLASS=6" matches whatever arguments follow the word.
    const Case cases[] = {{"TRACECLASS 00800000", 6}, {"CONFIG AT%EM=3,1", 32},      {"DUPLICATE RR PCO", 5},
                          {"CONFIG AT%EM=3,15", 32},  {"CONFIG AT%EM=3,524287", -1}, {"CONFIG AT%EM=2,1", -1},
                          {"STR2INDVERSION", -1}};
    for (const Case& c : cases) {
        const auto answer = primitiveAnswer(client, "RR", c.text);
        ASSERT_TRUE(answer) << c.text;
        if (c.code < 0) {
            EXPECT_EQ(answer->opcode, pco::kAck) << c.text;
            continue;
        }
        ASSERT_EQ(answer->opcode, pco::kError) << c.text;
        // An error carries three bytes: the opcode of the refused request as a 16-bit value, then
        // the error code.
        ASSERT_EQ(answer->payload.size(), 3u);
        EXPECT_EQ(answer->u16(0), pco::kSendPrim);
        EXPECT_EQ(answer->payload[2], c.code) << c.text;
    }
}

TEST(ObrinFaultTest, refusedConnectGetsAnErrorAndNoState)
{
    ObrinProcess server({"--refuse-connect"});
    ASSERT_TRUE(server.waitReady());
    TestViewer viewer;
    // The terminating zero is part of the payload, so it is appended explicitly; the string's own
    // terminator is not counted in its size.
    ASSERT_EQ(viewer.send(pco::kConnect, std::string(TestViewer::kData) + '\0'), 0);
    const auto answer = viewer.readControl();
    ASSERT_TRUE(answer);
    ASSERT_EQ(answer->opcode, pco::kError);
    ASSERT_EQ(answer->payload.size(), 3u);
    EXPECT_EQ(answer->u16(0), pco::kConnect);
    EXPECT_EQ(answer->payload[2], 32);
    // The error must stand alone: a state message after it would tell the viewer it was connected
    // after all.
    EXPECT_FALSE(viewer.readControl(300));
}

TEST(ObrinFaultTest, anyOtherStateIsReported)
{
    ObrinProcess server({"--state", "65"});
    ASSERT_TRUE(server.waitReady());
    TestViewer viewer;
    ASSERT_EQ(viewer.send(pco::kConnect, std::string(TestViewer::kData) + '\0'), 0);
    const auto answer = viewer.readControl();
    ASSERT_TRUE(answer);
    EXPECT_EQ(answer->opcode, pco::kServerState);
    // The number given on the command line is passed on as a single byte, even though it is
    // neither of the states, 35 and 30, used with traces in these tests.
    EXPECT_EQ(answer->payload, std::vector<std::uint8_t>{65});
}

// Every third message is corrupt in a way a reader of the encoding must notice; the rest are
// whole traces.
TEST(ObrinFaultTest, corruptMessagesFollowEveryNthTraceInBothEncodings)
{
    // The state selects the encoding of the traces, so the same checks run once for each. The
    // option puts one corrupt message after every two whole ones.
    for (const int state : {35, 30}) {
        ObrinProcess server({"--state", std::to_string(state), "--corrupt-every", "2"});
        ASSERT_TRUE(server.waitReady());
        TestViewer viewer;
        viewer.handshake(state);
        // Mask 7 has three bits set and each request brings three traces, so two requests give 6
        // whole traces. With 3 corrupt messages added that makes the 9 read below.
        for (int request = 0; request < 2; ++request) {
            ASSERT_EQ(viewer.sendPrimitive("MMI", "CONFIG AT%EM=3,7"), 0);
            viewer.expectAck(pco::kSendPrim);
        }
        int whole = 0;
        int corrupt = 0;
        for (int i = 0; i < 9; ++i) {
            auto trace = viewer.readTrace(state);
            // Corrupt messages are expected at indexes 2, 5 and 8. readTrace gives no value for
            // them, and checking the position as well as the totals catches a wrong order.
            const bool expectCorrupt = i % 3 == 2;
            EXPECT_EQ(!trace.has_value(), expectCorrupt) << "message " << i << " state " << state;
            (trace ? whole : corrupt)++;
        }
        EXPECT_EQ(whole, 6);
        EXPECT_EQ(corrupt, 3);
        // Makes sure the ninth message was the last, so extra traces cannot slip by uncounted.
        EXPECT_FALSE(viewer.readData(300));
    }
}

TEST(ObrinFaultTest, dieAfterAbortsMidReportLeavingNoLiveQueue)
{
    ObrinProcess server({"--die-after", "3"});
    ASSERT_TRUE(server.waitReady());
    TestViewer viewer;
    viewer.handshake(35);
    ASSERT_EQ(viewer.sendPrimitive("MMI", "CONFIG AT%EM=3," + std::to_string(kAllClasses)), 0);
    viewer.expectAck(pco::kSendPrim);
    int traces = 0;
    // All classes are requested so the report would be longer than three traces. The loop ends at
    // the first read that yields nothing within 500 ms.
    while (viewer.readTrace(35, 500))
        ++traces;
    EXPECT_EQ(traces, 3);
    const auto status = server.program().waitForEnd(std::chrono::seconds(10));
    ASSERT_TRUE(status);
    // Ending by SIGABRT, and not by an exit status, shows the server really died without an
    // orderly shutdown, which gives the queue check its meaning.
    EXPECT_TRUE(WIFSIGNALED(*status) && WTERMSIG(*status) == SIGABRT);
    EXPECT_FALSE(queueExists(pco::kDefaultServerQueue)) << "a queue of a dead owner counts as absent";
}

TEST(ObrinFaultTest, withoutQueueTheServerRunsUntilTerminated)
{
    ObrinProcess server({"--no-queue"});
    EXPECT_FALSE(waitForQueue(pco::kDefaultServerQueue, std::chrono::milliseconds(500)));
    // Tells a server that deliberately has no queue from one that failed to start, since both
    // would leave the queue absent.
    EXPECT_FALSE(server.program().waitForEnd(std::chrono::milliseconds(10))) << "still running";
    server.program().signal(SIGTERM);
    EXPECT_TRUE(exitedWith(server.program().waitForEnd(std::chrono::seconds(10)), 0));
}

TEST(ObrinFaultTest, slowStartCreatesTheQueueLateAndStopsAtOnceWhenTerminatedMeanwhile)
{
    {
        // Taken before the launch, so the whole 800 ms delay lies within the measured span. The
        // enclosing block ends this server before the next one starts, because both use the
        // default queue name.
        const auto start = std::chrono::steady_clock::now();
        ObrinProcess server({"--start-delay", "800"});
        EXPECT_FALSE(waitForQueue(pco::kDefaultServerQueue, std::chrono::milliseconds(300)));
        ASSERT_TRUE(server.waitReady());
        EXPECT_GE(std::chrono::steady_clock::now() - start, std::chrono::milliseconds(800));
    }
    ObrinProcess waiting({"--start-delay", "60000"});
    // A SIGTERM sent before the process has blocked it would take the default action and kill it,
    // and the exit status of 0 checked below would never appear.
    ASSERT_TRUE(
        eventually([&] { return blocksTermination(waiting.program().pid()); }, std::chrono::seconds(10)));
    waiting.program().signal(SIGTERM);
    // Five seconds is far less than the 60 second delay, so a server that slept to the end before
    // reacting would fail here.
    EXPECT_TRUE(exitedWith(waiting.program().waitForEnd(std::chrono::seconds(5)), 0));
    EXPECT_FALSE(queueExists(pco::kDefaultServerQueue));
}

TEST(ObrinFaultTest, longTextsArriveWhole)
{
    ObrinProcess server({"--long-text", "2000"});
    ASSERT_TRUE(server.waitReady());
    TestViewer viewer;
    viewer.handshake(35);
    ASSERT_EQ(viewer.sendPrimitive("MMI", "CONFIG AT%EM=3,0"), 0);
    viewer.expectAck(pco::kSendPrim);
    const auto trace = viewer.readTrace(35);
    ASSERT_TRUE(trace);
    // The 2000 characters include the "EM_LONG:" prefix. The trace comes even though the request's
    // class mask is 0.
    EXPECT_EQ(trace->text().size(), 2000u);
    EXPECT_EQ(trace->text().rfind("EM_LONG:", 0), 0u);
}

TEST(ObrinFaultTest, wrongCommandLinesEndWithStatusTwo)
{
    const std::string table = testing::TempDir() + "bad" + std::to_string(getpid()) + ".tab";
    // The row has only two fields where a table row needs three, so the file exists but cannot be
    // loaded, unlike the missing file also listed.
    std::ofstream(table) << "12\n1\n5,i\n";
    // Numbers must be whole and in range: 300 and 256 do not fit in a byte, and "3x" has a
    // trailing letter. An error rule without '=' and an empty queue name are refused too.
    const std::vector<std::vector<std::string>> lines = {
        {"--state"},      {"--state", "300"},    {"--state", "3x"},
        {"--bogus"},      {"--error-prim", "X"}, {"--error-prim", "X=256"},
        {"--queue", ""},  {"--table", table},    {"--table", "/nonexistent/x.tab"},
        {"--rounds", "0"}};
    for (const auto& line : lines) {
        ChildProgram program(OBRIN_PROGRAM, line);
        EXPECT_TRUE(exitedWith(program.waitForEnd(std::chrono::seconds(10)), 2)) << line[0];
    }
    // Options from the environment obey the same rules. The quotes keep "3 0" together as one
    // value, which then fails as a number because of the space.
    ChildProgram fromEnvironment(OBRIN_PROGRAM, {}, {"OBRIN_OPTIONS=--state \"3 0\""});
    EXPECT_TRUE(exitedWith(fromEnvironment.waitForEnd(std::chrono::seconds(10)), 2));
    EXPECT_FALSE(queueExists(pco::kDefaultServerQueue));
    std::remove(table.c_str());
}

// The example table must hold every format the stack sends, and viewers must load it.
TEST(ObrinExampleTableTest, coversEveryFormatAndLoadsInTheViewersTable)
{
    const std::string path = std::string(KVT_SOURCE_DIR) + "/examples/pco/trace/em_stack.tab";
    Str2IndCodebook codebook;
    std::string error;
    ASSERT_TRUE(codebook.load(path, &error)) << error;
    // A format is looked up by its argument types and text together, so a row with the right text
    // but other types would not count.
    for (const auto& format : EmStackSimulator::allFormats())
        EXPECT_TRUE(codebook.find(format.types, format.format)) << format.format;
    Str2IndTable table;
    // The file is read by two separate parsers, and comparing the versions shows that both took
    // the same table from it.
    EXPECT_EQ(table.loadTable(path), Str2IndTable::kLoaded);
    EXPECT_EQ(table.loadedVersion(), codebook.version());
}

// The example pages show exactly the items the server's traces carry: "EM_X.field" for a
// field, "EM_X" for a trace with one value.
TEST(ObrinExampleTableTest, examplePagesShowEveryFieldTheStackSends)
{
    std::set<std::string> sent;
    for (const auto& format : EmStackSimulator::allFormats()) {
        const std::string prefix = format.format.substr(0, format.format.find(':'));
        // The leading space and lower-case letters keep the prefix itself from matching. "EM_X: a:
        // %d, b: %u" yields EM_X.a and EM_X.b, while "EM_X: %d" has no named field and yields just
        // EM_X.
        const std::regex field(" ([a-z_0-9]+): %");
        bool any = false;
        for (std::sregex_iterator it(format.format.begin(), format.format.end(), field), end; it != end;
             ++it) {
            sent.insert(prefix + "." + (*it)[1].str());
            any = true;
        }
        if (!any)
            sent.insert(prefix);
    }
    std::ifstream file(std::string(KVT_SOURCE_DIR) + "/examples/pco/KVTGuiDefinition.xml");
    std::stringstream content;
    content << file.rdbuf();
    const std::string xml = content.str();
    std::set<std::string> shown;
    const std::regex item("item_id=\"([^\"]+)\"");
    for (std::sregex_iterator it(xml.begin(), xml.end(), item), end; it != end; ++it)
        shown.insert((*it)[1].str());
    // Set equality works both ways: a field missing from the pages fails, and so does an item no
    // trace would ever fill. Repeated items count once.
    EXPECT_EQ(shown, sent);
}

TEST(ObrinExampleTableTest, codebookRejectsWhatIsNoTable)
{
    // In order: an empty text, a first line of 0, a row count of 0, a row without its format, an
    // index that is no number, an index used twice, and the index 4294967295, the largest 32-bit
    // value.
    const char* const tables[] = {"",
                                  "0\n1\n1,i,%d\n",
                                  "5\n0\n",
                                  "5\n1\n1,i\n",
                                  "5\n1\nx,i,%d\n",
                                  "5\n2\n1,i,%d\n1,i,%u\n",
                                  "5\n1\n4294967295,i,%d\n"};
    for (const char* text : tables) {
        Str2IndCodebook codebook;
        std::string error;
        EXPECT_FALSE(codebook.parse(text, &error)) << text;
        EXPECT_FALSE(error.empty());
    }
    Str2IndCodebook codebook;
    std::string error;
    // Windows line ends are accepted and must not end up in the stored text. Only the first two
    // commas separate fields, so "a: %d, b" stays whole, and the types field may be empty.
    ASSERT_TRUE(codebook.parse("5\r\n2\r\n1,i,a: %d, b\r\n2,,plain\r\n", &error)) << error;
    EXPECT_EQ(codebook.find("i", "a: %d, b"), 1u);
    EXPECT_EQ(codebook.find("", "plain"), 2u);
    // The text exists, but with empty types, so looking it up with "i" must find nothing.
    EXPECT_FALSE(codebook.find("i", "plain"));
}

} // namespace
