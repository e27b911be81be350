/*
 * Checks how the AT command channel opens its port, sends requests, filters replies and reports
 * trouble, with a scripted handset on the other end of a pseudo-terminal. A test writes an
 * environment file to a temporary folder, reads it back and builds the channel from it. It then
 * compares the returned answer with the commands the handset saw and with the message boxes and
 * trace lines the channel produced. Opening comes before requests, except in simulated mode, which
 * uses no port.
 */
#include "tests/support/EnvironmentTestSupport.h"
#include "tests/support/PortHolder.h"
#include "tests/support/SerialHandsetPeer.h"

#include "engines/AtCommandChannel.h"
#include "engines/EnvironmentFile.h"
#include "platform/SerialPort.h"

#include <sys/file.h>
#include <sys/wait.h>

#include <gmock/gmock.h>

#include <cstring>

namespace {

using Reply = SerialHandsetPeer::Reply;

// Holds what each test shares: the folder for the environment file, the recorder for boxes and
// traces, and the scripted handset. The channels built here report into the recorder, so they must
// not outlive the fixture; the tests keep them as locals.
class AtCommandChannelTest : public testing::Test {
  protected:
    // A channel on the given environment, its port opened in the real mode.
    std::unique_ptr<AtCommandChannel> channelOn(const EnvironmentEntries& entries, bool opened = true)
    {
        folder_.write("KVT_Env.ini", entries.text());
        const OrFatal<EnvironmentFile> environment = EnvironmentFile::read(folder_.file("KVT_Env.ini"));
        EXPECT_TRUE(environment.has_value());
        auto commands = std::make_unique<AtCommandChannel>(channel_, *environment, false);
        // Records the outcome instead of asserting it, because some tests expect the opening to
        // fail. When opening is not requested, open() is not called and the flag is simply true.
        opened_ = !opened || commands->open();
        return commands;
    }
    // The usual setup: a channel opened on the handset's own port at 57600 baud, with the
    // remaining entries left at the defaults of EnvironmentEntries.
    std::unique_ptr<AtCommandChannel> channelOnHandset()
    {
        EnvironmentEntries entries;
        entries.quenlorPort = handset_.path();
        entries.baudRate = "57600";
        return channelOn(entries);
    }

    TemporaryFolder folder_;
    EngineTestChannel channel_;
    SerialHandsetPeer handset_;
    bool opened_ = false;
};

TEST_F(AtCommandChannelTest, startUpSetsTheLineAndSwitchesTheEchoOff)
{
    const auto commands = channelOnHandset();
    EXPECT_TRUE(opened_);
    // Opening the port sends this one command and nothing else, and a handset that answers
    // properly causes no message box.
    EXPECT_EQ(handset_.commands(), std::vector<std::string>{"ate0"});
    EXPECT_EQ(handset_.settings().c_ospeed, 57600u);
    EXPECT_TRUE(channel_.boxes().empty());
}

TEST_F(AtCommandChannelTest, requestGivesTheAnswerFromItsSeventhByte)
{
    const auto commands = channelOnHandset();
    // Drops the echo command sent while opening. The "ate0" expected below therefore belongs to
    // the request itself, which repeats it before the actual query.
    handset_.clearCommands();
    const char* answer = commands->request(2, 1);
    ASSERT_NE(answer, nullptr);
    EXPECT_STREQ(answer, AtCommandChannel::cannedAnswer(1));
    EXPECT_EQ(handset_.commands(), (std::vector<std::string>{"ate0", "AT%EM=2,1"}));
    EXPECT_TRUE(channel_.traceLines().empty()) << "LOG_AT_COMMANDS is not TRUE";
}

// Pairs the number of pieces an answer is split into with whether the channel should still accept
// it.
struct PieceCase {
    int pieces;
    bool accepted;
};

class AnswerInPieces : public AtCommandChannelTest, public testing::WithParamInterface<PieceCase> {};

// Each piece arrives after the interval time-out ended the read before it: one read each.
TEST_P(AnswerInPieces, atMostThreeReadsGatherOneAnswer)
{
    const auto commands = channelOnHandset();
    // The handset sends its answer to class 5 in the given number of pieces. A split answer must
    // come back whole or not at all, never as a fragment.
    handset_.setReply(5, Reply::Answer, GetParam().pieces);
    const char* answer = commands->request(2, 5);
    if (GetParam().accepted)
        EXPECT_STREQ(answer, AtCommandChannel::cannedAnswer(5));
    else
        EXPECT_EQ(answer, nullptr);
}

// Covers both sides of the limit: three pieces still fit in three reads, the fourth does not. The
// generator gives names such as "2_pieces", because test names may hold only letters, digits and
// underscores.
INSTANTIATE_TEST_SUITE_P(Reads, AnswerInPieces,
                         testing::Values(PieceCase{2, true}, PieceCase{3, true}, PieceCase{4, false}),
                         [](const auto& info) { return std::to_string(info.param.pieces) + "_pieces"; });

TEST_F(AtCommandChannelTest, anErrorReplyOrASilentHandsetGivesNoAnswer)
{
    const auto commands = channelOnHandset();
    // All three requests use the same open channel, so bytes left over from the error or the
    // silence would spoil the last answer. Neither failure raises a message box.
    handset_.setReply(1, Reply::Error);
    EXPECT_EQ(commands->request(2, 1), nullptr);
    handset_.setReply(1, Reply::Silent);
    EXPECT_EQ(commands->request(2, 1), nullptr);
    handset_.setReply(1, Reply::Answer);
    EXPECT_STREQ(commands->request(2, 1), AtCommandChannel::cannedAnswer(1)) << "nothing stale is left over";
    EXPECT_TRUE(channel_.boxes().empty());
}

TEST_F(AtCommandChannelTest, classSixIsAskedOnlyWhileTheHandsetIsRegistered)
{
    const auto commands = channelOnHandset();
    // Only states 1 and 5 let the query through. In the others the channel stops after the status
    // question, so the handset never sees the class 6 command.
    for (auto [status, asked] : {std::pair{0, false}, {2, false}, {3, false}, {1, true}, {5, true}}) {
        handset_.setRegistration(status);
        // Cleared in each round, because the expected list describes a single request.
        handset_.clearCommands();
        const char* answer = commands->request(2, 6);
        EXPECT_EQ(answer != nullptr, asked) << "status " << status;
        const std::vector<std::string> expected =
            asked ? std::vector<std::string>{"ate0", "at+creg?", "AT%EM=2,6"}
                  : std::vector<std::string>{"ate0", "at+creg?"};
        EXPECT_EQ(handset_.commands(), expected) << "status " << status;
    }
}

TEST_F(AtCommandChannelTest, goodAnswersAreLoggedOnlyWhenTheSettingIsExactlyTrue)
{
    for (const char* setting : {"TRUE", "true", "FALSE"}) {
        // A new recorder per round, so the trace lines compared at the end come from one setting
        // only.
        EngineTestChannel log;
        EnvironmentEntries entries;
        entries.quenlorPort = handset_.path();
        entries.logAtCommands = setting;
        folder_.write("KVT_Env.ini", entries.text());
        const auto environment = EnvironmentFile::read(folder_.file("KVT_Env.ini"));
        ASSERT_TRUE(environment.has_value());
        AtCommandChannel commands(log, *environment, false);
        ASSERT_TRUE(commands.open());
        ASSERT_NE(commands.request(2, 4), nullptr);
        // The failed request checks that only good answers are logged: even with "TRUE" the trace
        // holds just the class 4 line. The reply is set back afterwards because the handset is
        // shared by all three rounds.
        handset_.setReply(1, Reply::Error);
        EXPECT_EQ(commands.request(2, 1), nullptr);
        handset_.setReply(1, Reply::Answer);
        // Only the exact capital spelling turns logging on. "true" must give an empty trace, just
        // like "FALSE".
        const std::vector<std::string> expected =
            std::strcmp(setting, "TRUE") == 0
                ? std::vector<std::string>{std::string("COMport received (upon at%em=2,4): ") +
                                           AtCommandChannel::cannedAnswer(4)}
                : std::vector<std::string>{};
        EXPECT_EQ(log.traceLines(), expected) << setting;
    }
}

TEST_F(AtCommandChannelTest, simulatedModeServesTheFixedAnswersWithoutAPort)
{
    EnvironmentEntries entries;
    entries.interfaceKind = "AT_SIMU";
    entries.logAtCommands = "TRUE";
    // The handset's port is named on purpose, so that there is a real port the simulated mode
    // could have taken.
    entries.quenlorPort = handset_.path();
    const auto commands = channelOn(entries, false);
    EXPECT_EQ(commands->mode(), AtCommandChannel::Mode::Simulated);
    EXPECT_STREQ(commands->request(2, 3), AtCommandChannel::cannedAnswer(3));
    EXPECT_STREQ(commands->request(2, 6), AtCommandChannel::cannedAnswer(6)) << "no registration check";
    // There is no fixed answer for class 9, so the request yields null instead of falling back to
    // another class.
    EXPECT_EQ(commands->request(2, 9), nullptr);
    // The simulated trace line has no space after the colon, unlike the line logged in real mode.
    // The two texts must be kept apart.
    EXPECT_EQ(channel_.traceLines().front(),
              std::string("COMport received (upon at%em=2,3):") + AtCommandChannel::cannedAnswer(3));
    // Opened while the simulated channel still exists, so success means that channel is not
    // holding the port.
    SerialPort port(handset_.path());
    EXPECT_TRUE(port.isOpen()) << "the simulated mode leaves the port alone";
    EXPECT_TRUE(handset_.commands().empty());

    entries.interfaceKind = "PCO";
    // An interface kind that selects neither mode leaves the channel idle: requests return null
    // and no port is needed.
    const auto neither = channelOn(entries, false);
    EXPECT_EQ(neither->mode(), AtCommandChannel::Mode::None);
    EXPECT_EQ(neither->request(2, 1), nullptr);
}

TEST_F(AtCommandChannelTest, portsThatCannotBeOpenedAreReported)
{
    struct Case {
        std::string port;
        std::string message;
    };
    // Each kind of bad name has its own text. COM0 is refused as invalid, while the other two
    // report the system's "no such file" error. The message for COM99 names COM9, since only one
    // digit of the number is used.
    for (const Case& unusable :
         {Case{"COM0", "COM0 is not a valid port.\n Is the KVT_Env.ini File correctly set??"},
          Case{"COM99", "\tCOM9 ERROR: error code = 2, message = No such file or directory\n"},
          Case{"/dev/kvt-no-such-port",
               "\t/dev/kvt-no-such-port ERROR: error code = 2, message = No such file or directory\n"}}) {
        EngineTestChannel messages;
        EnvironmentEntries entries;
        entries.quenlorPort = unusable.port;
        folder_.write("KVT_Env.ini", entries.text());
        const auto environment = EnvironmentFile::read(folder_.file("KVT_Env.ini"));
        AtCommandChannel commands(messages, *environment, false);
        EXPECT_FALSE(commands.open());
        EXPECT_EQ(messages.boxes(), std::vector<std::string>{unusable.message});
        // After a failed opening the channel object can still be called; requests just give no
        // answer.
        EXPECT_EQ(commands.request(2, 1), nullptr);
    }
}

TEST_F(AtCommandChannelTest, aPortThatAnotherProgramHoldsGivesAccessDenied)
{
    // The port must be taken before channelOn runs, because that helper opens it straight away.
    const PortHolder holder(handset_.path());
    ASSERT_TRUE(holder.held());
    EnvironmentEntries entries;
    entries.quenlorPort = handset_.path();
    const auto commands = channelOn(entries);
    EXPECT_FALSE(opened_);
    EXPECT_EQ(channel_.boxes(),
              std::vector<std::string>{"\tComPortError: ERROR_ACCESS_DENIED on " + handset_.path()});
    EXPECT_TRUE(handset_.commands().empty()) << "nothing was sent to the held port";
}

TEST_F(AtCommandChannelTest, aHandsetThatTakesNoDataIsReportedAndLaterAnswersAgain)
{
    EnvironmentEntries entries;
    entries.quenlorPort = handset_.path();
    // With software flow control on the line, the handset can hold back what the channel sends,
    // which is what the stall below relies on.
    entries.flowControl = "XONXOFF";
    const auto commands = channelOn(entries);
    ASSERT_TRUE(opened_);
    ASSERT_TRUE(handset_.stall());
    EXPECT_EQ(commands->request(2, 1), nullptr);
    EXPECT_EQ(channel_.boxes(),
              std::vector<std::string>{"No answer from " + handset_.path() +
                                       ".\nIs the phone correctly connected and switched ON?"});
    // The same channel recovers without being reopened, so a write that timed out is reported but
    // does not shut the channel down.
    ASSERT_TRUE(handset_.resume());
    EXPECT_STREQ(commands->request(2, 1), AtCommandChannel::cannedAnswer(1));
}

TEST_F(AtCommandChannelTest, aHangUpMidAnswerGivesNoAnswerAndAnErrorReportButNoEnd)
{
    const auto commands = channelOnHandset();
    handset_.setReply(1, Reply::HangUpHalfway);
    EXPECT_EQ(commands->request(2, 1), nullptr);
    EXPECT_TRUE(channel_.boxes().empty());
    // The hang-up in the middle of an answer only counts as a missing answer. It takes the next
    // request, made on the dead line, to bring up the error box.
    EXPECT_EQ(commands->request(2, 1), nullptr);
    EXPECT_EQ(channel_.boxes(),
              std::vector<std::string>{"\t" + handset_.path() +
                                       " ERROR: error code = 1117, message = Input/output error\n"});
}

// Access denied while in use is fatal: the channel keeps the outcome (shown by the channel
// thread, which then ends the process with code 0), shows nothing itself and asks no more.
TEST_F(AtCommandChannelTest, accessDeniedDuringUseIsFatalWithCodeZeroAndEndsAllRequests)
{
    const auto commands = channelOnHandset();
    ASSERT_TRUE(opened_);
    commands->reportPortError(0);
    EXPECT_FALSE(commands->fatalOutcome().has_value()) << "code 0 is no error";
    EXPECT_TRUE(channel_.boxes().empty());

    commands->reportPortError(SerialPort::kErrorAccessDenied);
    // This text has spaces in "ERROR ACCESS DENIED", while the one shown when opening fails has
    // underscores. The 0 is the exit code stored with it.
    EXPECT_EQ(commands->fatalOutcome(),
              (FatalOutcome{"\tComPortError: ERROR ACCESS DENIED on " + handset_.path(), 0}));
    EXPECT_THAT(handset_.path(), testing::StartsWith("/dev/pts/"));
    EXPECT_TRUE(channel_.boxes().empty());
    // Emptied first, so the final check proves that nothing more is sent, not even the echo
    // command that otherwise precedes a request.
    handset_.clearCommands();
    EXPECT_EQ(commands->request(2, 1), nullptr);
    EXPECT_TRUE(handset_.commands().empty());
}

} // namespace
