/*
 * Drives the trace client PcoViewer through opening, handshake, filtering, storing and closing,
 * mostly against a FakeTraceServer that plays the queue "PCOS". A typical test writes pco.ini,
 * starts the server, opens the viewer and waits for the three handshake requests, then sends
 * messages and looks at the resulting texts, counters, queues and tasks. Reception runs beside the
 * test thread, so results are read after a wait for a text, a request or the count of handled
 * messages. Settings and server have to be there before the viewer is opened, except where their
 * absence is the subject. The server is declared before the viewer, so the viewer is destroyed
 * first and can still send its closing requests.
 */
#include "testif/PcoViewer.h"

#include "FakeTraceServer.h"

#include "maker/tavra/tavra.h"
#include "pcowire/BinaryTraceMessage.h"
#include "pcowire/QueueMessage.h"
#include "platform/NamedEvent.h"
#include "tests/support/EnvironmentTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/TavraScope.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <chrono>
#include <future>
#include <ostream>
#include <string>
#include <thread>
#include <vector>

namespace {

// The initializer registers the environment before main runs the tests; the pointer exists only to
// have something to initialize. GoogleTest owns the object, so it must not be deleted here.
const auto* const scope = ::testing::AddGlobalTestEnvironment(new TavraScope);

using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// An upper limit for waits on the other tasks, not a delay.
constexpr auto kPatience = 20s;

std::string ownId()
{
    // The mask clears the top bit, so the number is never negative. gettid belongs to the calling
    // thread: called inside a std::async task, this would give another number than on the test
    // thread that opens the viewer.
    return std::to_string(gettid() & 0x7fffffff);
}

bool queueExists(const std::string& name)
{
    // Existence is probed by opening. A handle obtained that way is closed at once, so the probe
    // itself leaves no open reference behind.
    const int queue = q_open(name.c_str());
    if (queue > 0)
        q_close(queue);
    // Only "not found" counts as absent; a queue that exists but fails to open for another reason
    // still counts as existing.
    return queue != TAVRA_NOT_FOUND;
}

// Viewers are locals of the test bodies, so they are gone before folder_ and channel_ are
// destroyed. GoogleTest makes a new fixture for each test, which gives each one its own folder and
// an empty list of message boxes.
class PcoViewerTest : public testing::Test {
  protected:
    void writeSettings(const std::string& str2indPath = ".")
    {
        // Both sizes are written out, so the viewer has no defaults to fill in; the test of the
        // saved defaults writes its own, shorter file instead.
        folder_.write("pco.ini",
                      "[General]\nServerName=PCOS\nDataSize=2300\n\n[Viewers]\nDataQueueSize=1000\n"
                      "Str2IndPath=" +
                          str2indPath + "\n");
    }
    std::unique_ptr<PcoViewer> openViewer(int& status, const std::string& settings = {})
    {
        // The constructor reports through this reference. It starts from 0 here, so the -99 that
        // callers put in does not reach the constructor.
        status = 0;
        // An empty settings argument selects the folder's pco.ini; a test passes a path only to
        // name a different file.
        return std::make_unique<PcoViewer>(channel_, settings.empty() ? folder_.file("pco.ini") : settings,
                                           status, NamedEvent::open("PcoViewerTest"), "TEST", "", "", "");
    }
    // The server and a viewer that went through the whole handshake.
    std::unique_ptr<PcoViewer> connect(FakeTraceServer& server)
    {
        int status = -99;
        auto viewer = openViewer(status);
        EXPECT_EQ(status, 0);
        // The three are connect, view start and version request. Tests that provoke another
        // request therefore wait for a fourth. EXPECT is used because ASSERT cannot return from a
        // function that has a result.
        EXPECT_EQ(server.waitForRequests(3).size(), 3u);
        return viewer;
    }
    static bool waitForHandled(const PcoViewer& viewer, std::uint64_t count)
    {
        // The count runs from the opening of the viewer and includes messages that were filtered,
        // dropped or corrupt. Once it is reached, a text missing from the ring was really rejected
        // and is not merely late.
        return eventually([&] { return viewer.handledDataMessages() >= count; }, kPatience);
    }
    // The next text that reaches the ring, "<none>" when none comes in time.
    static std::string nextTrace(PcoViewer& viewer)
    {
        // The buffer is uninitialized and is read only after takeTrace returned true, because the
        // condition is evaluated before the string is built from it.
        char buffer[PcoViewer::kSlotSize];
        return eventually([&] { return viewer.takeTrace(buffer); }, kPatience) ? std::string(buffer)
                                                                               : "<none>";
    }
    // Takes what is in the ring now, oldest first, without waiting. Call it after waitForHandled
    // or nextTrace, or texts still on their way are missed.
    static std::vector<std::string> takeAll(PcoViewer& viewer)
    {
        std::vector<std::string> texts;
        char buffer[PcoViewer::kSlotSize];
        while (viewer.takeTrace(buffer))
            texts.emplace_back(buffer);
        return texts;
    }

    TemporaryFolder folder_;
    EngineTestChannel channel_;
};

// The parameter is the server state, which selects the text or the binary protocol, so the same
// expectations hold for both.
class HandshakeTest : public PcoViewerTest, public testing::WithParamInterface<char> {};

TEST_P(HandshakeTest, connectsStartsTheViewAsksForTheVersionAndReceivesTraces)
{
    const char state = GetParam();
    writeSettings();
    FakeTraceServer server(state);
    ASSERT_TRUE(server.isOpen());
    int status = -99;
    auto viewer = openViewer(status);
    ASSERT_EQ(status, 0);
    // With thread id 1234 the queues are "PV1234" for traces and "PVc1234" for control messages.
    EXPECT_EQ(viewer->dataQueue(), "PV" + ownId());
    EXPECT_EQ(viewer->controlQueue(), "PVc" + ownId());

    const std::vector<Request> requests = server.waitForRequests(3);
    ASSERT_EQ(requests.size(), 3u);
    EXPECT_EQ(requests[0].opcode, pco::kConnect);
    // The connect comes from the control queue and carries the data queue's name with its final
    // zero. That is how the server learns both: replies go to the sender, traces to the queue
    // named in the payload.
    EXPECT_EQ(requests[0].sender, "PVc" + ownId());
    EXPECT_EQ(requests[0].payload, "PV" + ownId() + std::string(1, '\0'));
    EXPECT_EQ(requests[1].opcode, pco::kViewStart);
    EXPECT_EQ(requests[1].payload, std::string(1, '\0'));
    EXPECT_EQ(requests[2].opcode, pco::kSendPrim);
    // The length is given because the text contains zeros; without it the string would end after
    // "TST". It is 3 + 1 for the entity and 14 + 1 for the command, 19 bytes.
    EXPECT_EQ(requests[2].payload, std::string("TST\0STR2INDVERSION\0", 19));
    EXPECT_EQ(viewer->protocolState(), state);

    viewer->setFilterPrefix("EM_");
    // "XEM_SC 3" contains the prefix but does not begin with it, which tells a match at the start
    // from a search anywhere in the text.
    for (const char* text : {"RR_MEAS 1", "EM_SC 1,2", "XEM_SC 3", "EM_NC 4"})
        server.sendTrace(state, text);
    // Waits for all four messages although two are stored; waiting for two could end before "EM_NC
    // 4" was handled.
    ASSERT_TRUE(waitForHandled(*viewer, 4));
    EXPECT_EQ(takeAll(*viewer), (std::vector<std::string>{"EM_SC 1,2", "EM_NC 4"}));

    // Copied because the viewer that holds the names is gone after the reset.
    const std::string dataQueue = viewer->dataQueue();
    const std::string controlQueue = viewer->controlQueue();
    viewer.reset();
    // Closing adds the view stop and then the disconnect. The list is read without a wait, so both
    // must have been recorded when the reset returns.
    EXPECT_EQ(server.opcodes(), (std::vector<std::uint16_t>{pco::kConnect, pco::kViewStart, pco::kSendPrim,
                                                            pco::kViewStop, pco::kDisconnect}));
    EXPECT_EQ(q_open(dataQueue.c_str()), TAVRA_NOT_FOUND);
    EXPECT_EQ(q_open(controlQueue.c_str()), TAVRA_NOT_FOUND);
    // The two tasks carry the same names as their queues, and they have to be gone as well.
    EXPECT_EQ(p_open(dataQueue.c_str()), TAVRA_NOT_FOUND);
    EXPECT_EQ(p_open(controlQueue.c_str()), TAVRA_NOT_FOUND);
}

INSTANTIATE_TEST_SUITE_P(States, HandshakeTest, testing::Values(pco::kTextProtocol, pco::kBinaryProtocol),
                         [](const testing::TestParamInfo<char>& info) {
                             return info.param == pco::kTextProtocol ? "text" : "binary";
                         });

// What is sent after the wait reaches the server behind the view start and the version request,
// so its traces come to a viewing client, after the table version was announced.
TEST_F(PcoViewerTest, waitingUntilViewingOrdersLaterRequestsBehindTheHandshake)
{
    writeSettings();
    FakeTraceServer server(pco::kBinaryProtocol);
    int status = -99;
    auto viewer = openViewer(status);
    ASSERT_EQ(status, 0);
    // Needed before the send: the command below goes straight to the server's queue from another
    // sender and could otherwise overtake the view start or the version request.
    ASSERT_TRUE(viewer->waitUntilViewing(10s));
    const std::string command = std::string("MMI") + '\0' + "CONFIG AT%EM=3,524287" + '\0';
    ASSERT_EQ(sendMessage(command.data(), static_cast<std::uint16_t>(command.size()), pco::kSendPrim,
                          "PCOC_KVT", "PCOS"),
              0);
    const std::vector<Request> requests = server.waitForRequests(4);
    ASSERT_EQ(requests.size(), 4u);
    EXPECT_EQ(requests[0].opcode, pco::kConnect);
    EXPECT_EQ(requests[1].opcode, pco::kViewStart);
    EXPECT_EQ(requests[2].payload, std::string("TST\0STR2INDVERSION\0", 19));
    EXPECT_EQ(requests[3].payload, command);
}

// A server that takes the connect and never answers, then tells the viewer it is gone: the
// creator waiting for the view is released then, not at the end of its limit.
TEST_F(PcoViewerTest, waitingUntilViewingEndsWhenReceptionEnds)
{
    writeSettings();
    // A bare queue that nobody reads: the connect finds a place in it, so opening succeeds, but no
    // server state ever comes back.
    const int silentServer = q_create("PCOS", 100, 512);
    ASSERT_GT(silentServer, 0);
    int status = -99;
    auto viewer = openViewer(status);
    ASSERT_EQ(status, 0);
    // The wait runs on its own thread so that this one can send the exit meanwhile. The future is
    // declared after the viewer and is destroyed first, so an early return from a failed ASSERT
    // still waits for the task before the viewer goes.
    auto waited = std::async(std::launch::async, [&] {
        const auto start = Clock::now();
        const bool viewing = viewer->waitUntilViewing(20s);
        return std::pair(viewing, Clock::now() - start);
    });
    std::this_thread::sleep_for(100ms); // most likely waiting by now; either way the result holds
    ASSERT_EQ(sendMessage(nullptr, 0, pco::kExit, "PCOS", viewer->controlQueue().c_str()), 0);
    const auto [viewing, took] = waited.get();
    EXPECT_FALSE(viewing);
    // Far below the limit of 20 s, so the release came from the exit message and not from the
    // limit running out.
    EXPECT_LT(took, 5s);
    // The viewer is closed while the queue it is connected to still exists.
    viewer.reset();
    q_delete(silentServer);
}

TEST_F(PcoViewerTest, aServerStateOtherThanTheProtocolsDisconnects)
{
    writeSettings();
    FakeTraceServer server(65);
    int status = -99;
    auto viewer = openViewer(status);
    ASSERT_EQ(status, 0);
    const std::vector<Request> requests = server.waitForRequests(2);
    ASSERT_EQ(requests.size(), 2u);
    // The second request is the disconnect, where a known protocol would have brought the view
    // start. The unknown state is still kept and reported.
    EXPECT_EQ(requests[1].opcode, pco::kDisconnect);
    EXPECT_EQ(viewer->protocolState(), 65);
}

TEST_F(PcoViewerTest, onlyTextTracesThatBeginWithThePrefixAreStored)
{
    writeSettings();
    FakeTraceServer server(pco::kBinaryProtocol);
    auto viewer = connect(server);
    viewer->setFilterPrefix("EM_");
    // A message counts as text with opc 0 or 0x80000801. The neighbours show that both parts
    // matter: 0x801 lacks bit 31, 0x80000802 has it but differs in the low part. "em_lower" shows
    // that case matters.
    const struct {
        std::uint32_t opc;
        const char* text;
    } traces[] = {{0, "EM_plain"},
                  {0, "em_lower"},
                  {0x80000801u, "EM_textOpcode"},
                  {0x1234u, "EM_primitive"},
                  {0x801u, "EM_noBit31"},
                  {0x80000802u, "EM_otherLow"},
                  {0, ""}};
    for (const auto& trace : traces)
        server.sendBinary(trace.text, trace.opc);
    ASSERT_TRUE(waitForHandled(*viewer, std::size(traces)));
    EXPECT_EQ(takeAll(*viewer), (std::vector<std::string>{"EM_plain", "EM_textOpcode"}));

    // An empty prefix stores nothing; it does not mean that everything passes.
    viewer->setFilterPrefix("");
    server.sendBinary("EM_noPrefix");
    ASSERT_TRUE(waitForHandled(*viewer, std::size(traces) + 1));
    EXPECT_TRUE(takeAll(*viewer).empty());
    // Primitives are no text traces: only em_lower, the empty text and EM_noPrefix count.
    const PcoViewer::RingStatistics statistics = viewer->ringStatistics();
    EXPECT_EQ(statistics.filtered, 3u);
    EXPECT_EQ(statistics.ringFull + statistics.tooLong, 0u);
    // The highest fill level stays at 2 although the ring has been emptied since.
    EXPECT_EQ(statistics.highestCount, 2u);
}

TEST_F(PcoViewerTest, aTextPrimitiveWithAnEmTextIsNotStored)
{
    writeSettings();
    FakeTraceServer server(pco::kTextProtocol);
    auto viewer = connect(server);
    viewer->setFilterPrefix("EM_");
    // The length 0014 is hexadecimal: 20 bytes, made of 8 for the sender, 4 for "12ab" and 8 for
    // the text. The text would pass the prefix, so only the kind "P" keeps it out.
    server.sendRecord("P    0014L1      12abEM_12345");
    // 0010 is 16 bytes, of which 8 are the sender. That leaves 8 for the text, so "FXYZ" lies
    // beyond the record's own length and is cut off.
    server.sendRecord("T    0010SYST    EM_ABCDEFXYZ");
    // The ring gives texts out in order of arrival, so a stored primitive would have come out
    // first.
    EXPECT_EQ(nextTrace(*viewer), "EM_ABCDE") << "8 bytes from offset 17";
    EXPECT_EQ(viewer->handledDataMessages(), 2u);
}

TEST_F(PcoViewerTest, aFullRingDropsNewTextsUntilOneIsTaken)
{
    writeSettings();
    FakeTraceServer server(pco::kBinaryProtocol);
    auto viewer = connect(server);
    viewer->setFilterPrefix("EM_");
    char buffer[PcoViewer::kSlotSize];
    std::fill(std::begin(buffer), std::end(buffer), 'z');
    EXPECT_FALSE(viewer->takeTrace(buffer));
    EXPECT_EQ(buffer[0], 'z') << "an empty ring leaves the buffer untouched";

    // The loop sends one text more than there are slots: with 200 slots "EM_0" to "EM_199" fill
    // the ring and "EM_200" finds no place.
    for (int i = 0; i <= PcoViewer::kRingSlots; ++i)
        server.sendBinary("EM_" + std::to_string(i));
    ASSERT_TRUE(waitForHandled(*viewer, PcoViewer::kRingSlots + 1));
    // Taking "EM_0" frees one slot, which "EM_again" then gets. The ring is full again with "EM_1"
    // to "EM_199" and "EM_again", 200 texts.
    ASSERT_TRUE(viewer->takeTrace(buffer));
    EXPECT_STREQ(buffer, "EM_0");
    server.sendBinary("EM_again");
    ASSERT_TRUE(waitForHandled(*viewer, PcoViewer::kRingSlots + 2));

    const std::vector<std::string> texts = takeAll(*viewer);
    ASSERT_EQ(texts.size(), static_cast<std::size_t>(PcoViewer::kRingSlots));
    EXPECT_EQ(texts.front(), "EM_1");
    EXPECT_EQ(texts[texts.size() - 2], "EM_199") << "the 201st text was dropped";
    EXPECT_EQ(texts.back(), "EM_again");
    const PcoViewer::RingStatistics statistics = viewer->ringStatistics();
    // A full ring rejects the newcomer and keeps the older texts, and the loss is counted once.
    EXPECT_EQ(statistics.ringFull, 1u);
    EXPECT_EQ(statistics.filtered + statistics.tooLong, 0u);
    EXPECT_EQ(statistics.highestCount, static_cast<unsigned>(PcoViewer::kRingSlots));
}

TEST_F(PcoViewerTest, textsOf2000CharactersOrMoreAreDropped)
{
    writeSettings();
    FakeTraceServer server(pco::kBinaryProtocol);
    auto viewer = connect(server);
    viewer->setFilterPrefix("EM_");
    // 3 + 1996 characters make 1999, the longest text that is kept. The added "y" makes 2000, and
    // that text is dropped whole, not shortened.
    const std::string longest = "EM_" + std::string(1996, 'x');
    server.sendBinary(longest);
    server.sendBinary(longest + "y");
    // Shows that a text after the dropped one is still stored.
    server.sendBinary("EM_end");
    ASSERT_TRUE(waitForHandled(*viewer, 3));
    const std::vector<std::string> texts = takeAll(*viewer);
    ASSERT_EQ(texts.size(), 2u);
    EXPECT_EQ(texts[0].size(), 1999u);
    EXPECT_EQ(texts[1], "EM_end");
    const PcoViewer::RingStatistics statistics = viewer->ringStatistics();
    EXPECT_EQ(statistics.tooLong, 1u);
    EXPECT_EQ(statistics.filtered + statistics.ringFull, 0u);
}

// The name also becomes part of the test's name, so it may hold only letters, digits and
// underscores.
struct CorruptCase {
    const char* name;
    char state;
    std::vector<std::uint8_t> message; // written to the data queue as it is
};

// GoogleTest finds this by argument-dependent lookup and prints the name in place of the raw
// bytes.
void PrintTo(const CorruptCase& c, std::ostream* out)
{
    *out << c.name;
}

// Builds a valid message and overwrites one 32-bit word, low byte first, so that just this field
// is wrong. Word 1 with 5000 (0x1388) puts 88 13 00 00 at offsets 4 to 7. The word must lie inside
// the message, as nothing checks the index.
std::vector<std::uint8_t> binaryWithWord(std::size_t word, std::uint32_t value)
{
    std::vector<std::uint8_t> message =
        BinaryTraceMessage::build(0, std::string("EM_bad", 7), 1, "RR", "MMI");
    for (std::size_t i = 0; i < 4; ++i)
        message[word * 4 + i] = static_cast<std::uint8_t>(value >> (8 * i));
    return message;
}

// Wraps a record in a valid queue message, so that only the record inside can be at fault. The
// payload points into the caller's string, which is enough because it is encoded before the
// return; the buffer starts at the maximum size and is cut to the encoded length.
std::vector<std::uint8_t> queueMessage(const std::string& record)
{
    PcoMessage message;
    message.sender = "PCOS";
    message.receiver = "PV";
    message.payload = reinterpret_cast<const std::uint8_t*>(record.data());
    message.payloadLength = static_cast<std::uint16_t>(record.size());
    message.opcode = pco::kTrace;
    std::vector<std::uint8_t> bytes(kQueueMessageMax);
    bytes.resize(encodeMessage(message, bytes.data(), bytes.size()));
    return bytes;
}

class CorruptMessageTest : public PcoViewerTest, public testing::WithParamInterface<CorruptCase> {};

TEST_P(CorruptMessageTest, givesTheStatusTextAndReceptionGoesOn)
{
    const CorruptCase& c = GetParam();
    writeSettings();
    FakeTraceServer server(c.state);
    auto viewer = connect(server);
    // "E" lets both the status text "ERROR: ..." and "EM_after" through; with "EM_" the status
    // would be filtered out.
    viewer->setFilterPrefix("E");
    server.sendRaw(c.message);
    if (c.state == pco::kBinaryProtocol) {
        EXPECT_EQ(nextTrace(*viewer), "ERROR: corrupt data received !!");
    } else {
        ASSERT_TRUE(waitForHandled(*viewer, 1)); // the text protocol shows no status
    }
    EXPECT_EQ(viewer->corruptDataMessages(), 1u);
    server.sendTrace(c.state, "EM_after");
    // In the text protocol this also proves that no status was stored, since it would have passed
    // the filter and come out before "EM_after".
    EXPECT_EQ(nextTrace(*viewer), "EM_after");
    EXPECT_TRUE(takeAll(*viewer).empty());
}

// The text records all carry 8 sender bytes and the 8 characters "EM_ABCDE", so 0010 would fit.
// 0011 is 17 and claims one byte too many; 0007 does not even cover the sender. The binary cases
// break the length of the whole message and the position of the trailer.
INSTANTIATE_TEST_SUITE_P(
    Messages, CorruptMessageTest,
    testing::Values(CorruptCase{"binaryShorterThanItsHeader", pco::kBinaryProtocol, {1, 2, 3, 4, 5}},
                    CorruptCase{"binaryTotalPastTheEnd", pco::kBinaryProtocol, binaryWithWord(1, 5000)},
                    CorruptCase{"binaryTrailerPastTheEnd", pco::kBinaryProtocol, binaryWithWord(4, 300)},
                    CorruptCase{"textNoQueueMessage", pco::kTextProtocol, {'T', ' ', '0', '0', '1'}},
                    CorruptCase{"textLengthPastThePayload", pco::kTextProtocol,
                                queueMessage("T    0011SYST    EM_ABCDE")},
                    CorruptCase{"textLengthBelowItsFields", pco::kTextProtocol,
                                queueMessage("T    0007SYST    EM_ABCDE")}),
    [](const testing::TestParamInfo<CorruptCase>& info) { return info.param.name; });

// The payload of an acknowledgement or error starts with the opcode it answers, low byte first; an
// error adds its code as a third byte. ends tells whether the control task must stop after the
// message.
struct EndingCase {
    const char* name;
    std::uint16_t opcode;
    std::string payload;
    bool ends;
};

void PrintTo(const EndingCase& c, std::ostream* out)
{
    *out << c.name;
}

class ReceptionEndTest : public PcoViewerTest, public testing::WithParamInterface<EndingCase> {};

TEST_P(ReceptionEndTest, endsTheControlTaskOnlyForItsReplies)
{
    const EndingCase& c = GetParam();
    writeSettings();
    FakeTraceServer server(pco::kBinaryProtocol);
    auto viewer = connect(server);
    const std::string dataQueue = viewer->dataQueue();
    const std::string controlQueue = viewer->controlQueue();
    server.sendControl(c.opcode, c.payload);
    if (c.ends) {
        // The control task ends on its own here, without the viewer being closed, and takes its
        // queue with it. The end is seen when its name can no longer be opened.
        EXPECT_TRUE(eventually([&] { return p_open(controlQueue.c_str()) == TAVRA_NOT_FOUND; }, kPatience));
        EXPECT_FALSE(viewer->isRunning());
        EXPECT_FALSE(queueExists(controlQueue));
    } else {
        // A later state report is handled after it: the view is started once more.
        server.sendControl(pco::kServerState, std::string(1, pco::kBinaryProtocol));
        // The handshake made three requests, so a fourth can only follow if the control task
        // outlived the message under test.
        EXPECT_GE(server.waitForRequests(4).size(), 4u);
        EXPECT_TRUE(viewer->isRunning());
        EXPECT_TRUE(queueExists(controlQueue));
    }
    // Closing does not wait for the data task's next message.
    auto closing = std::async(std::launch::async, [&] { viewer.reset(); });
    // Closing runs on another thread so that its duration can be limited; it has to work whether
    // the control task has already ended or not.
    ASSERT_EQ(closing.wait_for(kPatience), std::future_status::ready);
    EXPECT_FALSE(queueExists(dataQueue));
    EXPECT_FALSE(queueExists(controlQueue));
    EXPECT_EQ(p_open(dataQueue.c_str()), TAVRA_NOT_FOUND);
}

// "\x02\x1e" is 0x1E02 and ends reception, while "\x16\x1e" is 0x1E16 and does not. The same holds
// for errors: 0x1E01 and 0x1E06 end it, 0x1E03 does not. A single byte is too short to name an
// opcode, and an empty state report holds no state; both leave the task running.
INSTANTIATE_TEST_SUITE_P(
    Replies, ReceptionEndTest,
    testing::Values(EndingCase{"exit", pco::kExit, "", true},
                    EndingCase{"disconnectAcknowledged", pco::kAck, "\x02\x1e", true},
                    EndingCase{"viewStopAcknowledged", pco::kAck, "\x04\x1e", true},
                    EndingCase{"connectRefused", pco::kError, std::string("\x01\x1e\x05", 3), true},
                    EndingCase{"logFileRefused", pco::kError, std::string("\x06\x1e\x01", 3), true},
                    EndingCase{"otherAcknowledgement", pco::kAck, "\x16\x1e", false},
                    EndingCase{"otherError", pco::kError, std::string("\x03\x1e\x01", 3), false},
                    EndingCase{"shortAcknowledgement", pco::kAck, "\x02", false},
                    EndingCase{"emptyStateReport", pco::kServerState, "", false}),
    [](const testing::TestParamInfo<EndingCase>& info) { return info.param.name; });

class Str2IndReceptionTest : public PcoViewerTest, public testing::WithParamInterface<char> {};

TEST_P(Str2IndReceptionTest, announcementsLoadTablesAndCompressedTracesAreExpanded)
{
    const char state = GetParam();
    const std::string tables = std::string(KVT_TEST_DATA) + "/testif/str2ind";
    writeSettings(tables);
    FakeTraceServer server(state);
    auto viewer = connect(server);
    // The filter works on the expanded text: the compressed trace begins with "%" and is still
    // found under "count".
    viewer->setFilterPrefix("count");
    // "&" followed by a number announces a table version. There is no table for 77, which gives
    // the message box below; 100 loads, and the failure before it does no harm.
    server.sendTrace(state, "&77", "SYST");
    server.sendTrace(state, "&100", "SYST");
    // After "%" come two 32-bit numbers, low byte first: 2 and 0x2a, which is the 42 in the
    // result. The length 9 is given because of the zeros between them.
    server.sendTrace(state, std::string("%\x02\0\0\0\x2a\0\0\0", 9));
    EXPECT_EQ(nextTrace(*viewer), "count 42");
    // Needs no wait of its own: both announcements were sent ahead of the trace that has just
    // arrived. Exactly one box also shows that version 100 raised none.
    EXPECT_EQ(channel_.boxes(),
              std::vector<std::string>{"STR2IND: ERROR - no table for version 77 found ;-(\n"
                                       "Possible reason: the Str2IndPath in the pco.ini needs "
                                       "to be an absolute path\n"});
}

INSTANTIATE_TEST_SUITE_P(States, Str2IndReceptionTest,
                         testing::Values(pco::kTextProtocol, pco::kBinaryProtocol),
                         [](const testing::TestParamInfo<char>& info) {
                             return info.param == pco::kTextProtocol ? "text" : "binary";
                         });

TEST_F(PcoViewerTest, aReloadRequestTakesTheTableDirectoryFromTheFileAgain)
{
    // The viewer starts with a directory that holds no tables, so the expansion at the end can
    // only succeed with the path read again.
    writeSettings(folder_.file("none"));
    FakeTraceServer server(pco::kBinaryProtocol);
    auto viewer = connect(server);
    viewer->setFilterPrefix("count");
    // The file has to be changed before the reload request is sent, or the old path could be read
    // once more.
    writeSettings(std::string(KVT_TEST_DATA) + "/testif/str2ind");
    server.sendControl(pco::kReloadConfig);
    // A state report after it is handled after the reload: the view is started once more.
    server.sendControl(pco::kServerState, std::string(1, pco::kBinaryProtocol));
    ASSERT_GE(server.waitForRequests(4).size(), 4u);
    server.sendTrace(pco::kBinaryProtocol, "&100", "SYST");
    server.sendTrace(pco::kBinaryProtocol, std::string("%\x02\0\0\0\x07\0\0\0", 9));
    EXPECT_EQ(nextTrace(*viewer), "count 7");
}

TEST_F(PcoViewerTest, closingSavesTheSettingsWithTheDefaultsThatWereMissing)
{
    // DataSize and DataQueueSize are left out on purpose; the viewer has to supply 2300 and 1000.
    folder_.write("pco.ini", "[General]\nServerName=PCOS\n\n[Viewers]\nStr2IndPath=tables\n");
    FakeTraceServer server(pco::kBinaryProtocol);
    auto viewer = connect(server);
    // The file is read after the reset because closing is what writes it. The given "tables" must
    // survive.
    viewer.reset();
    const std::string saved = folder_.read("pco.ini");
    EXPECT_NE(saved.find("DataSize=2300"), std::string::npos) << saved;
    EXPECT_NE(saved.find("DataQueueSize=1000"), std::string::npos) << saved;
    EXPECT_NE(saved.find("Str2IndPath=tables"), std::string::npos) << saved;
}

TEST_F(PcoViewerTest, withoutSettingsNothingStartsAndNothingIsReceived)
{
    int status = -99;
    auto viewer = openViewer(status, folder_.file("missing.ini"));
    // The constructor reports the failure through the status and still gives an object, which can
    // be asked for traces and destroyed like any other.
    EXPECT_EQ(status, PcoReceiver::kNoSettingsFile);
    EXPECT_FALSE(queueExists("PV" + ownId()));
    EXPECT_FALSE(queueExists("PVc" + ownId()));
    char buffer[PcoViewer::kSlotSize];
    EXPECT_FALSE(viewer->takeTrace(buffer));
}

TEST_F(PcoViewerTest, withoutServerTheConnectFailsAndClosingLeavesNoQueue)
{
    writeSettings();
    int status = -99;
    auto viewer = openViewer(status);
    EXPECT_EQ(status, PcoReceiver::kConnectFailed);
    // The data queue already exists when the connect fails and stays until the viewer is closed,
    // so a caller has to destroy the viewer after a failed start too.
    EXPECT_TRUE(queueExists(viewer->dataQueue()));
    viewer.reset();
    EXPECT_FALSE(queueExists("PV" + ownId()));
    EXPECT_FALSE(queueExists("PVc" + ownId()));
}

// Works without real queues: the function under test gets the creation as a callable. The next try
// is n - n/10 - 1 in whole numbers, so 1000 gives 1000 - 100 - 1 = 899 and 899 gives 899 - 89 - 1
// = 809. Only TAVRA_NO_MEMORY leads to another try; other failures come back after the first.
TEST(DataQueueCreation, triesTenPercentAndOneFewerEntriesAfterEachFailure)
{
    const struct {
        int entries;
        int fitsBelow; // creation succeeds below this many entries
        int failure;   // the result of a failed try
        std::vector<int> tries;
        // 7 is an arbitrary handle. In the first case 476 is the first size below 500, so the
        // eighth try succeeds. Starting from 3, the tries end at 1, since the next size would be
        // 0, and the last failure is the result.
        int result;
    } cases[] = {
        {1000, 500, TAVRA_NO_MEMORY, {1000, 899, 809, 728, 655, 589, 530, 476}, 7},
        {1000, 2000, TAVRA_NO_MEMORY, {1000}, 7},
        {3, 0, TAVRA_NO_MEMORY, {3, 2, 1}, TAVRA_NO_MEMORY},
        {1000, 0, TAVRA_INVALID, {1000}, TAVRA_INVALID},
        {1000, 0, TAVRA_EXISTS, {1000}, TAVRA_EXISTS},
        {1000, 0, TAVRA_SYSTEM, {1000}, TAVRA_SYSTEM},
    };
    for (const auto& c : cases) {
        std::vector<int> tries;
        const int result = PcoReceiver::createWithFewerEntries(
            [&](int entries) {
                // Recorded before the outcome is decided, so failed tries are in the list too.
                tries.push_back(entries);
                return entries < c.fitsBelow ? 7 : c.failure;
            },
            c.entries);
        EXPECT_EQ(tries, c.tries) << c.entries << " " << c.failure;
        EXPECT_EQ(result, c.result);
    }
}

} // namespace
