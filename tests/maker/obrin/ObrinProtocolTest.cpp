/*
 * Runs the server as a child process and checks its answers, traces and shutdown as a connected
 * viewer sees them. The parameterised tests run once in state 35 (binary) and once in state 30
 * (text): startViewing brings up server and viewer, and requestEm sends a class mask, takes the
 * acknowledgement and collects the decoded traces. The ObrinControlTest cases start their own
 * servers to look at raw layouts, refusals, signals and options. Queue names are shared between
 * tests, so a server and its viewer must be gone before the next pair starts.
 */
#include "ObrinPeer.h"
#include "tests/support/TavraScope.h"

#include "testif/Str2IndTable.h"
#include "testif/Str2IndTraceHandler.h"

#include <gtest/gtest.h>

#include <cctype>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <map>
#include <set>

namespace {

// The constant exists to make the call run during static initialisation, before the tests start.
// GoogleTest takes ownership of the environment object.
const auto* const scope = ::testing::AddGlobalTestEnvironment(new TavraScope);
const std::string kExampleTable = std::string(KVT_SOURCE_DIR) + "/examples/pco/trace/em_stack.tab";
// 2^19 - 1, so bits 0 to 18 are set. The tests expect eight traces for it, so not every set bit
// stands for a trace.
constexpr std::uint32_t kAllClasses = 524287;

// The field names of an engineering-mode text in order, with a check that every value holds
// no letter (a reader ends a value at the first letter).
std::vector<std::string> fieldNames(const std::string& text)
{
    std::vector<std::string> names;
    // Cuts off the prefix but keeps the blank after it: "EM_SC: arfcn: 999" leaves " arfcn: 999".
    // The loop depends on standing on the blank before a word.
    std::string rest = text.substr(text.find(':') + 1);
    std::size_t at = 0;
    while (at < rest.size()) {
        // The search starts behind the current blank, otherwise it would find that same blank
        // again and never move on.
        const std::size_t end = rest.find(' ', at + 1);
        const std::string word =
            rest.substr(at + 1, end == std::string::npos ? std::string::npos : end - at - 1);
        // A word ending in a colon is a name, anything else a value. In " arfcn: 999 rxlev: 99"
        // the names are arfcn and rxlev, while 999 and 99 go through the letter check. An empty
        // word between two blanks passes it.
        if (!word.empty() && word.back() == ':')
            names.push_back(word.substr(0, word.size() - 1));
        else
            EXPECT_TRUE(
                std::none_of(word.begin(), word.end(), [](unsigned char c) { return std::isalpha(c); }))
                << "value with a letter in " << text;
        at = end == std::string::npos ? rest.size() : end;
    }
    return names;
}

// Without a colon, find gives npos and the whole text comes back, so a malformed trace shows up in
// full in the failed comparison.
std::string prefixOf(const std::string& text)
{
    return text.substr(0, text.find(':'));
}

class ObrinProtocolTest : public testing::TestWithParam<int> {
  protected:
    int state() const { return GetParam(); }

    // A server in the parameter's state with a viewer that finished the handshake.
    void startViewing(std::vector<std::string> arguments = {})
    {
        arguments.insert(arguments.end(), {"--state", std::to_string(state())});
        // emplace destroys a server left from an earlier call before it starts the new one.
        server_.emplace(arguments);
        ASSERT_TRUE(server_->waitReady());
        // Created after the server's queue is there, since the handshake sends to that queue at
        // once.
        viewer_.emplace();
        ASSERT_TRUE(viewer_->ready());
        viewer_->handshake(state());
    }

    // Stops at the first timeout or undecodable trace, so a short result means that traces were
    // missing; check the size before indexing. With expected 0 it takes the acknowledgement and
    // leaves the data queue untouched for the caller to probe.
    std::vector<ReceivedTrace> requestEm(std::uint32_t mask, std::size_t expected)
    {
        EXPECT_EQ(viewer_->sendPrimitive("MMI", "CONFIG AT%EM=3," + std::to_string(mask)), 0);
        viewer_->expectAck(pco::kSendPrim);
        std::vector<ReceivedTrace> traces;
        while (traces.size() < expected) {
            auto trace = viewer_->readTrace(state());
            if (!trace)
                break;
            traces.push_back(*trace);
        }
        return traces;
    }

    // Members are destroyed in reverse order, so at the end of a test the viewer goes before the
    // server.
    std::optional<ObrinProcess> server_;
    std::optional<TestViewer> viewer_;
};

INSTANTIATE_TEST_SUITE_P(BothEncodings, ObrinProtocolTest, testing::Values(35, 30),
                         [](const auto& info) { return info.param == 35 ? "binary" : "text"; });

TEST_P(ObrinProtocolTest, emRequestSendsOneTracePerClassOfTheMaskWithRepeatedNeighbourFields)
{
    startViewing();
    // Bits 0 and 2 are set, which asks for the first and the third class of the list below.
    const auto two = requestEm(0b101, 2);
    ASSERT_EQ(two.size(), 2u);
    EXPECT_EQ(prefixOf(two[0].text()), "EM_SC");
    EXPECT_EQ(prefixOf(two[1].text()), "EM_NC");
    // Traces go out in a burst, so one too many would turn up within this short wait.
    EXPECT_FALSE(viewer_->readData(300)) << "more traces than classes in the mask";

    const auto all = requestEm(kAllClasses, 8);
    ASSERT_EQ(all.size(), 8u);
    // The order follows the mask bits: EM_SC is bit 0 and EM_RSSI bit 7, which is why the layout
    // tests ask for mask 128.
    const std::vector<std::string> prefixes{"EM_SC",  "EM_DED",  "EM_NC", "EM_GPRS",
                                            "EM_LOC", "EM_PLMN", "EM_ID", "EM_RSSI"};
    for (std::size_t i = 0; i < all.size(); ++i) {
        EXPECT_EQ(prefixOf(all[i].text()), prefixes[i]);
        EXPECT_EQ(all[i].opc, 0u);
        EXPECT_EQ(all[i].data.back(), '\0') << "the text is sent with its NUL";
        // Called for its check on letters in values; the names are not needed here.
        fieldNames(all[i].text());
    }
    EXPECT_EQ(fieldNames(all[0].text()),
              (std::vector<std::string>{"arfcn", "bsic", "rxlev", "c1", "c2", "lac", "cell_id"}));
    // Neighbour fields repeat under the same name, so they are counted instead of compared as a
    // list. One num is followed by at least three cells, and equal counts show that each arfcn
    // comes with an rxlev.
    std::map<std::string, int> neighbourFields;
    for (const auto& name : fieldNames(all[2].text()))
        ++neighbourFields[name];
    EXPECT_EQ(neighbourFields["num"], 1);
    EXPECT_GE(neighbourFields["arfcn"], 3);
    EXPECT_EQ(neighbourFields["arfcn"], neighbourFields["rxlev"]);
    EXPECT_TRUE(fieldNames(all[7].text()).empty())
        << "the level trace carries a single value: " << all[7].text();
}

// A set drops equal texts, so a size above one proves that at least one of the six reports
// differed. Two neighbouring reports may well be the same.
TEST_P(ObrinProtocolTest, valuesDriftFromReportToReport)
{
    startViewing();
    std::set<std::string> serving;
    for (int i = 0; i < 6; ++i) {
        const auto traces = requestEm(1, 1);
        ASSERT_EQ(traces.size(), 1u);
        serving.insert(traces[0].text());
    }
    EXPECT_GT(serving.size(), 1u);
}

TEST_P(ObrinProtocolTest, versionRequestIsAnsweredFromSyst)
{
    struct Case {
        std::vector<std::string> arguments;
        std::string announcement;
    };
    // No table announces 0, the example table announces its own version, and the option sets the
    // number without a table.
    const Case cases[] = {
        {{}, "&0"}, {{"--table", kExampleTable}, "&4711"}, {{"--announce-version", "77"}, "&77"}};
    for (const Case& c : cases) {
        startViewing(c.arguments);
        ASSERT_EQ(viewer_->sendPrimitive("TST", "STR2INDVERSION"), 0);
        viewer_->expectAck(pco::kSendPrim);
        const auto trace = viewer_->readTrace(state());
        ASSERT_TRUE(trace);
        EXPECT_EQ(trace->sender, "SYST");
        EXPECT_EQ(trace->text(), c.announcement);
        // The viewer goes first, then the server is asked to end and its exit is awaited. The next
        // round needs the same queue names free again.
        viewer_.reset();
        server_->program().signal(SIGTERM);
        ASSERT_TRUE(exitedWith(server_->program().waitForEnd(std::chrono::seconds(10)), 0));
        server_.reset();
    }
}

// The viewer's STR2IND handling, fed with the server's announcement and compressed traces,
// must give the very texts a server without a table sends for the same seed.
TEST_P(ObrinProtocolTest, compressedTracesExpandToTheTextsOfAnUncompressedRun)
{
    // One complete run of 4 rounds with 8 traces, so 32 texts. With a handler, compressed traces
    // are expanded and their prefixes noted; with nullptr the texts are taken as sent. Both runs
    // make the same trace requests, so their lists can be compared entry by entry.
    const auto collect = [this](std::vector<std::string> arguments, Str2IndTraceHandler* handler,
                                std::set<std::string>& compressed) {
        startViewing(arguments);
        std::vector<std::string> texts;
        if (handler != nullptr) {
            EXPECT_EQ(viewer_->sendPrimitive("TST", "STR2INDVERSION"), 0);
            viewer_->expectAck(pco::kSendPrim);
            const auto announcement = viewer_->readTrace(state());
            // The announcement has to reach the handler before the first compressed trace, because
            // it makes the handler load the matching table.
            EXPECT_TRUE(announcement && handler->onVersionAnnouncement(announcement->data));
            EXPECT_EQ(handler->tableState(), Str2IndTraceHandler::kLoadedState) << handler->statusText();
        }
        for (int round = 0; round < 4; ++round) {
            for (const auto& trace : requestEm(kAllClasses, 8)) {
                // A leading '%' marks a compressed trace; the others arrive as plain text even in
                // the run with a table.
                if (handler != nullptr && trace.data[0] == '%') {
                    handler->onCompressedTrace(trace.data);
                    // The expanded text is taken from the handler's status, so it must be read
                    // before the next trace is handed over.
                    texts.push_back(handler->statusText());
                    compressed.insert(prefixOf(texts.back()));
                } else {
                    texts.push_back(trace.text());
                }
            }
        }
        // Frees the queue names for the second run, since both runs use the same ones.
        viewer_.reset();
        server_.reset();
        return texts;
    };
    // Does nothing with what the handler posts, which is why collect sends the version request
    // itself.
    struct Viewer : Str2IndViewer {
        void showStatus(const std::string&) override {}
        int postPrimitive(const std::string&, const std::string&) override { return 0; }
    } viewer;
    // The pid in the name keeps test processes running in parallel out of each other's tables.
    const std::filesystem::path tables =
        std::filesystem::path(testing::TempDir()) / ("tables" + std::to_string(getpid()));
    std::filesystem::create_directories(tables / "trace");
    // The handler gets the root directory, and the table lies below it in trace.
    std::filesystem::copy_file(kExampleTable, tables / "trace" / "em_stack.tab",
                               std::filesystem::copy_options::overwrite_existing);
    Str2IndTable table;
    Str2IndTraceHandler handler(viewer, table);
    handler.setStr2IndPath(tables.string());

    std::set<std::string> none;
    std::set<std::string> compressed;
    // Values drift from report to report, so both runs need the same seed to produce equal texts.
    const auto plain = collect({"--seed", "9"}, nullptr, none);
    const auto expanded =
        collect({"--seed", "9", "--table", kExampleTable, "--compress-every", "3"}, &handler, compressed);
    // 3 and 8 share no factor, so compression moves through all classes. Starting with the third
    // trace it hits positions 3, 6, 1, 4, 7, 2, 5 and 8, done after 24 traces, within the 32
    // requested.
    EXPECT_EQ(compressed.size(), 8u) << "every third trace goes compressed: over the rounds each class once";
    EXPECT_EQ(expanded, plain);
    std::filesystem::remove_all(tables);
}

TEST_P(ObrinProtocolTest, viewStopEndsDeliveryAndExitEndsTheServerAndItsQueue)
{
    startViewing();
    ASSERT_EQ(viewer_->send(pco::kViewStop), 0);
    viewer_->expectAck(pco::kViewStop);
    // The request is still acknowledged after the stop. Asking for no traces leaves the silence to
    // be checked by the next line.
    EXPECT_TRUE(requestEm(1, 0).empty());
    EXPECT_FALSE(viewer_->readData(300));

    ASSERT_EQ(viewer_->send(pco::kExit), 0);
    viewer_->expectAck(pco::kExit);
    // The acknowledgement and the exit notice are two messages on the control queue, with the same
    // opcode in the payload of the first and in the header of the second.
    const auto exitNotice = viewer_->readControl();
    ASSERT_TRUE(exitNotice);
    EXPECT_EQ(exitNotice->opcode, pco::kExit) << "a viewer still connected is told the server has gone";
    // The process must have ended before the queue is looked up, or the check could come ahead of
    // the cleanup.
    EXPECT_TRUE(exitedWith(server_->program().waitForEnd(std::chrono::seconds(10)), 0));
    EXPECT_FALSE(queueExists(pco::kDefaultServerQueue));
}

// Goes one step further than stopping the view: the viewer has left, yet its requests are still
// acknowledged on the control queue while no trace follows.
TEST_P(ObrinProtocolTest, disconnectedViewerGetsNothingMore)
{
    startViewing();
    ASSERT_EQ(viewer_->send(pco::kDisconnect), 0);
    viewer_->expectAck(pco::kDisconnect);
    EXPECT_TRUE(requestEm(kAllClasses, 0).empty());
    EXPECT_FALSE(viewer_->readData(300));
}

TEST(ObrinControlTest, sessionRequestsAndCommandsAreAcknowledgedAndMalformedOnesRefused)
{
    ObrinProcess server({});
    ASSERT_TRUE(server.waitReady());
    // This client never connects, which shows that these requests are answered without a
    // handshake.
    TestViewer client;
    ASSERT_TRUE(client.ready());
    for (const std::uint16_t opcode : {pco::kStopTestSession, pco::kStartTestSession, pco::kSetSessionPath}) {
        ASSERT_EQ(client.send(opcode), 0);
        client.expectAck(opcode);
    }
    // The entity is RR for all three, so a command is acknowledged even when it is addressed to
    // another entity than MMI.
    for (const char* text : {"TRACECLASS 00800000", "DUPLICATE RR PCO", "CONFIG AT%EM=3,1"}) {
        ASSERT_EQ(client.sendPrimitive("RR", text), 0);
        client.expectAck(pco::kSendPrim);
    }
    // The explicit length of 10 keeps the embedded NUL and leaves off the final one, so the second
    // string has no end.
    ASSERT_EQ(client.send(pco::kSendPrim, std::string("MMI\0no end", 10)), 0);
    const auto refusal = client.readControl();
    ASSERT_TRUE(refusal);
    EXPECT_EQ(refusal->opcode, pco::kError);
    // A refusal carries the refused opcode in two bytes and a one-byte code after it.
    ASSERT_EQ(refusal->payload.size(), 3u);
    EXPECT_EQ(refusal->u16(0), pco::kSendPrim);
    EXPECT_EQ(refusal->payload[2], 1);
}

TEST(ObrinControlTest, binaryMessageLayoutWordByWord)
{
    ObrinProcess server({"--state", "35"});
    ASSERT_TRUE(server.waitReady());
    TestViewer viewer;
    viewer.handshake(35);
    ASSERT_EQ(viewer.sendPrimitive("MMI", "CONFIG AT%EM=3,128"), 0);
    viewer.expectAck(pco::kSendPrim);
    const auto bytes = viewer.readData();
    ASSERT_TRUE(bytes);
    // Reads from the end of the 24-byte header up to the NUL that the server sends with the text.
    const std::string text(reinterpret_cast<const char*>(bytes->data()) + 24);
    ASSERT_EQ(text.rfind("EM_RSSI: -", 0), 0u) << text;
    const std::uint32_t dataLength = static_cast<std::uint32_t>(text.size() + 1);
    // A 12-character text such as "EM_RSSI: -73" has dataLength 13, so n is (13 + 27) / 4 = 10 and
    // the message (10 + 8) * 4 = 72 bytes. The second formula below gives the same: 72 / 4 * 4.
    const std::uint32_t n = (dataLength + 24 + 3) / 4;
    ASSERT_EQ(bytes->size(), (n + 8) * 4);
    ASSERT_EQ(bytes->size(), (dataLength + 59) / 4 * 4);
    EXPECT_EQ(wordAt(*bytes, 0), 0u);
    EXPECT_EQ(wordAt(*bytes, 4), dataLength + 24);
    EXPECT_EQ(wordAt(*bytes, 8), 1u);
    EXPECT_EQ(wordAt(*bytes, 12), 0u);
    EXPECT_EQ(wordAt(*bytes, 16), n);
    EXPECT_EQ(wordAt(*bytes, 20), 1u);
    // Begins at the text's own NUL and runs to the word boundary: bytes 36 to 39 for a dataLength
    // of 13.
    for (std::size_t i = 24 + dataLength - 1; i < n * 4; ++i)
        EXPECT_EQ((*bytes)[i], 0) << "NUL and padding at byte " << i;
    EXPECT_EQ(wordAt(*bytes, n * 4), 0u);
    std::time_t now = std::time(nullptr);
    std::tm local{};
    localtime_r(&now, &local);
    // 01:00:05 gives 3605 seconds and so 3605000. The tolerance below covers the time between
    // sending the trace and reading the clock here.
    const std::int64_t midnightMs = ((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000LL;
    const std::int64_t sentMs = wordAt(*bytes, (n + 1) * 4);
    EXPECT_LT(sentMs, 86400000);
    EXPECT_LE(std::llabs(sentMs - midnightMs), 5000) << "milliseconds since local midnight";
    // Takes the full 8 bytes at a word index, so the NUL padding is compared too.
    const auto name = [&](std::uint32_t word) {
        return std::string(reinterpret_cast<const char*>(bytes->data()) + word * 4, 8);
    };
    // The trailer holds two single words and then three names of two words each, which makes the
    // eight words counted in the size.
    EXPECT_EQ(name(n + 2), std::string("L1\0\0\0\0\0\0", 8));
    EXPECT_EQ(name(n + 4), std::string("PCO\0\0\0\0\0", 8));
    EXPECT_EQ(name(n + 6), std::string("PCO\0\0\0\0\0", 8));
}

TEST(ObrinControlTest, textRecordLayoutByteByByte)
{
    // With noise, the single class asked for is followed by two more traces, one as a T record and
    // one as a P record, so three messages are read.
    ObrinProcess server({"--state", "30", "--noise"});
    ASSERT_TRUE(server.waitReady());
    TestViewer viewer;
    viewer.handshake(30);
    ASSERT_EQ(viewer.sendPrimitive("MMI", "CONFIG AT%EM=3,128"), 0);
    viewer.expectAck(pco::kSendPrim);
    std::vector<std::vector<std::uint8_t>> payloads;
    for (int i = 0; i < 3; ++i) {
        const auto bytes = viewer.readData();
        ASSERT_TRUE(bytes);
        PcoMessage message;
        // Each text record travels inside an ordinary queue message, whose sender is the server
        // and not the entity that the trace came from.
        ASSERT_EQ(parseMessage(&message, bytes->data(), static_cast<std::uint16_t>(bytes->size())), 0);
        EXPECT_EQ(message.opcode, pco::kTrace);
        EXPECT_STREQ(message.sender, "PCOS");
        EXPECT_STREQ(message.receiver, TestViewer::kData);
        payloads.emplace_back(message.payload, message.payload + message.payloadLength);
    }
    const auto record = [](const std::vector<std::uint8_t>& p) { return std::string(p.begin(), p.end()); };
    const std::string em = record(payloads[0]);
    // 17 bytes of head in front and one NUL behind, hence 18 taken from the size.
    const std::string text = em.substr(17, em.size() - 18);
    ASSERT_EQ(text.rfind("EM_RSSI: -", 0), 0u) << text;
    char length[5];
    // Counts what follows the length digits. A 12-character text makes a payload of 17 + 13 = 30
    // bytes, so the field reads 0015.
    std::snprintf(length, sizeof length, "%04X", static_cast<unsigned>(em.size() - 9));
    // The explicit length keeps the NULs inside the name field, where a plain literal would stop
    // after L1.
    EXPECT_EQ(em.substr(0, 17), std::string("T    ") + length + std::string("L1\0\0\0   ", 8));
    EXPECT_EQ(em.back(), '\0');
    EXPECT_EQ(text.find('\0'), std::string::npos);

    // 0025 is 37: 8 bytes of name field and 29 of text with its NUL.
    EXPECT_EQ(record(payloads[1]).substr(0, 17), std::string("T    0025RR\0\0\0   ", 17))
        << "a text trace whose opcode marks it as text is a T record";
    const std::string primitive = record(payloads[2]);
    char primitiveLength[5];
    std::snprintf(primitiveLength, sizeof primitiveLength, "%04X",
                  static_cast<unsigned>(primitive.size() - 9));
    // A P record puts four opcode digits behind the name field, so its data starts at byte 21
    // instead of 17.
    EXPECT_EQ(primitive.substr(0, 21),
              std::string("P    ") + primitiveLength + std::string("RR\0\0\0   1234", 12));
    EXPECT_EQ(primitive.substr(21), std::string("EM_SC: arfcn: 999 rxlev: 99") + '\0');
}

// An exit code of 0 shows that the server handles the signal itself; a default death by signal
// would fail exitedWith. The server object lives inside the loop, so the second round starts
// afresh.
TEST(ObrinControlTest, signalsEndTheServerAndDeleteItsQueue)
{
    for (const int signal : {SIGTERM, SIGINT}) {
        ObrinProcess server({});
        ASSERT_TRUE(server.waitReady());
        server.program().signal(signal);
        EXPECT_TRUE(exitedWith(server.program().waitForEnd(std::chrono::seconds(10)), 0));
        EXPECT_FALSE(queueExists(pco::kDefaultServerQueue));
    }
}

TEST(ObrinControlTest, queueNameComesFromOptionsSettingsFileAndEnvironment)
{
    const std::string settings = testing::TempDir() + "pco" + std::to_string(getpid()) + ".ini";
    // The temporary stream closes at the end of this statement, so the file is complete before a
    // server reads it.
    std::ofstream(settings) << "[General]\nServerName=PCOX\n";
    {
        // Each block ends its server before the next one starts. The queue name to wait for is
        // passed separately, because ObrinProcess does not read it out of the arguments.
        ObrinProcess server({"-i", settings}, {}, "PCOX");
        EXPECT_TRUE(server.waitReady());
    }
    {
        ObrinProcess server({"-i", settings, "--queue", "PCOY"}, {}, "PCOY");
        EXPECT_TRUE(server.waitReady()) << "the option beats the settings file";
    }
    {
        // No arguments at all, so queue and state must both come from the environment; the
        // handshake in state 30 proves the second.
        ObrinProcess server({}, {"OBRIN_OPTIONS=--queue PCOZ --state 30"}, "PCOZ");
        ASSERT_TRUE(server.waitReady());
        TestViewer viewer("PCOZ");
        viewer.handshake(30);
    }
    {
        // The two sources disagree, and the handshake shows that the command line wins over the
        // environment.
        ObrinProcess server({"--state", "35"}, {"OBRIN_OPTIONS=--state 30"});
        ASSERT_TRUE(server.waitReady());
        TestViewer viewer;
        viewer.handshake(35);
    }
    std::remove(settings.c_str());
}

TEST(ObrinControlTest, reloadOptionSendsReloadRequestsToConnectedViewers)
{
    ObrinProcess server({"--reload-every", "100"});
    ASSERT_TRUE(server.waitReady());
    TestViewer viewer;
    // No state is given to this server, so the handshake also pins 35 as its default.
    viewer.handshake(35);
    // Nothing is requested in between, and a second message shows that the reload repeats.
    for (int i = 0; i < 2; ++i) {
        const auto reload = viewer.readControl(2000);
        ASSERT_TRUE(reload);
        EXPECT_EQ(reload->opcode, pco::kReloadConfig);
        EXPECT_TRUE(reload->payload.empty());
    }
}

} // namespace
