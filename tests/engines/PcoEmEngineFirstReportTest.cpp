#include "engines/PcoEmEngine.h"
#include "maker/tavra/tavra.h"
#include "platform/ChildProcess.h"
#include "testif/PcoInterface.h"
#include "testif/ProgramLookup.h"
#include "tests/support/EnvironmentTestSupport.h"
#include "tests/support/Eventually.h"
#include "tests/support/TavraScope.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <chrono>
#include <filesystem>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace std::chrono_literals;

const auto* const scope = ::testing::AddGlobalTestEnvironment(new TavraScope);

constexpr const char* kReceived = "PCO-KVT Trace received: ";

// The engine on the real trace server, as the program runs it: the server started before the
// test interface (so the interface starts no program of its own), the viewer's settings in the
// working folder, the examples' STR2IND table below its Str2IndPath. Every report request is
// answered with one trace per class asked for and one "EM_FLOOD: seq: S" trace, S counting the
// requests from 0, so the History tells which request each trace answered.
class PcoEmEngineFirstReportTest : public ::testing::Test {
  protected:
    void SetUp() override
    {
        if (isProgramRunning("obrin") || isProgramRunning("duvik"))
            GTEST_SKIP() << "an obrin or duvik of someone else runs on this machine";
        folder.write("pco.ini", "[General]\nServerName=PCOS\n\n[Viewers]\nStr2IndPath=" KVT_SOURCE_DIR
                                "/examples/pco\n");
        previousDirectory = std::filesystem::current_path();
        std::filesystem::current_path(folder.path());
    }
    void TearDown() override
    {
        engine.reset();
        if (!previousDirectory.empty())
            std::filesystem::current_path(previousDirectory);
    }

    void startEngine(EngineTestChannel& channel)
    {
        const PcoConnectionSettings settings{folder.path().string() + "/", "1", "115200", true};
        engine = std::make_unique<PcoEmEngine>();
        ASSERT_EQ(engine->start(channel, 0,
                                [&channel, settings] {
                                    return std::unique_ptr<EmTraceSource>(
                                        PcoInterface::create(channel, settings));
                                }),
                  std::nullopt);
        const ItemList items{"EM_SC.arfcn", "EM_DED.ber", "EM_FLOOD.seq"};
        pcoItemListHandler(*engine, &items);
    }

    // The texts the engine took, in order, once one answering the request numbered `request`
    // was among them (or after the patience ran out).
    std::vector<std::string> pollUntilFloodTrace(const EngineTestChannel& channel, int request)
    {
        const std::string wanted = "EM_FLOOD: seq: " + std::to_string(request) + " ";
        const auto deadline = std::chrono::steady_clock::now() + 10s;
        std::vector<std::string> texts;
        while (std::chrono::steady_clock::now() < deadline) {
            EXPECT_EQ(engine->poll(), std::nullopt);
            texts = receivedTexts(channel);
            if (std::any_of(texts.begin(), texts.end(),
                            [&](const std::string& text) { return text.rfind(wanted, 0) == 0; }))
                break;
            std::this_thread::sleep_for(20ms);
        }
        return texts;
    }

    static std::vector<std::string> receivedTexts(const EngineTestChannel& channel)
    {
        std::vector<std::string> texts;
        for (const std::string& line : channel.traceLines()) {
            if (line.rfind(kReceived, 0) == 0)
                texts.push_back(line.substr(std::char_traits<char>::length(kReceived)));
        }
        return texts;
    }

    // The server, once its queue is there; null when it did not come up.
    static std::unique_ptr<ChildProcess> startServer(const std::vector<std::string>& options)
    {
        std::vector<std::string> arguments{OBRIN_PROGRAM};
        arguments.insert(arguments.end(), options.begin(), options.end());
        auto server = ChildProcess::start(arguments);
        const bool ready = server && eventually(
                                         [] {
                                             const int queue = q_open("PCOS");
                                             if (queue > 0)
                                                 q_close(queue);
                                             return queue > 0;
                                         },
                                         20s);
        return ready ? std::move(server) : nullptr;
    }

    static std::vector<std::string> prefixes(const std::vector<std::string>& texts, std::size_t count)
    {
        std::vector<std::string> result;
        for (std::size_t i = 0; i < std::min(count, texts.size()); ++i)
            result.push_back(texts[i].substr(0, texts[i].find(':')));
        return result;
    }

    TemporaryFolder folder;
    std::filesystem::path previousDirectory;
    std::unique_ptr<PcoEmEngine> engine;
};

// Creation asks once (request 0), the first poll asks again (1) before its engineering-mode
// request (2), the first one after the filter is set: every trace answering it is taken,
// the compressed ones expanded. A server slow to answer the viewer's connect, as on a loaded
// machine, must not cost those traces.
TEST_F(PcoEmEngineFirstReportTest, firstEngineeringModeRequestIsAnsweredInFullEvenWhenTheHandshakeIsSlow)
{
    for (const char* stateDelayMs : {"", "600"}) {
        SCOPED_TRACE(std::string("server state answered after ") + (*stateDelayMs ? stateDelayMs : "0") +
                     " ms");
        std::vector<std::string> arguments{
            "--table", KVT_SOURCE_DIR "/examples/pco/trace/em_stack.tab", "--compress-every", "2", "--flood",
            "1"};
        if (*stateDelayMs)
            arguments.insert(arguments.end(), {"--state-delay", stateDelayMs});
        const auto server = startServer(arguments);
        ASSERT_TRUE(server);
        EngineTestChannel channel;
        startEngine(channel);

        const std::vector<std::string> texts = pollUntilFloodTrace(channel, 2);
        // The answers to requests 0 and 1 (a class trace and a flood trace each) come before the
        // filter is set, unless a loaded server sends them late: then they are taken too, ahead
        // of request 2's report. That report itself is always there whole and in order.
        const auto floodTwo = std::find_if(texts.begin(), texts.end(), [](const std::string& text) {
            return text.rfind("EM_FLOOD: seq: 2 ", 0) == 0;
        });
        ASSERT_NE(floodTwo, texts.end()) << ::testing::PrintToString(texts);
        const auto reportStart = floodTwo - std::min<std::ptrdiff_t>(floodTwo - texts.begin(), 8);
        const std::vector<std::string> early(texts.begin(), reportStart);
        EXPECT_EQ(prefixes(std::vector<std::string>(reportStart, floodTwo + 1), 9),
                  (std::vector<std::string>{"EM_SC", "EM_DED", "EM_NC", "EM_GPRS", "EM_LOC", "EM_PLMN",
                                            "EM_ID", "EM_RSSI", "EM_FLOOD"}));
        for (const std::string& text : early) {
            EXPECT_TRUE(text.rfind("EM_SC:", 0) == 0 || text.rfind("EM_FLOOD: seq: 0 ", 0) == 0 ||
                        text.rfind("EM_FLOOD: seq: 1 ", 0) == 0)
                << "not an answer to an earlier request: " << text;
        }
        // The poll that took them delivered the first request's own value (a late earlier
        // answer taken in the same poll would come first).
        if (early.empty()) {
            EXPECT_EQ(channel.value("EM_FLOOD.seq").text, " 2");
        }
        for (const std::string& line : channel.traceLines()) {
            EXPECT_EQ(line.rfind(kReceived, 0), 0u) << line;
        }
        EXPECT_TRUE(channel.boxes().empty());
        engine.reset();
    }
}

} // namespace
