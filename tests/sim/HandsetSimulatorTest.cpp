/*
 * Runs the handset simulator as a separate process and talks to it through its terminal device,
 * comparing answers byte by byte or as parsed numbers. Most tests pass command-line options, call
 * startUp(), send commands from em() and put the replies through emLines() and shapeOf(), so a
 * broken frame shows up as an empty shape. Tests about echo, links or reopening call openDevice()
 * themselves. Misbehaviours are rows of one table, each pairing options with a check, run by one
 * parameterised test. Timed checks rely on the gaps in the options being clearly longer or shorter
 * than the reading pauses, so change the two together.
 */
#include "SimulatorPeer.h"
#include "version/Version.h"

#include <gtest/gtest.h>

#include <fcntl.h>
#include <poll.h>
#include <signal.h>
#include <sys/ioctl.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <termios.h>
#include <unistd.h>

#include <charconv>
#include <chrono>
#include <functional>
#include <set>
#include <string>
#include <thread>
#include <vector>

namespace {

using namespace simtest;
using Handset = SimulatorPeer;
using Lines = std::vector<std::vector<long long>>;

// Carries no carriage return: request() takes the command as it is, while callers of send() append
// "\r" themselves.
std::string em(int emClass)
{
    return "AT%EM=2," + std::to_string(emClass);
}

// The numbers of an AT%EM answer, line by line; an empty result when the frame is wrong. A
// line may end in "," (the hopping list does).
Lines emLines(const std::string& answer)
{
    // The prefix stands once, before the first line; further lines hold bare numbers, and the
    // frame closes with OK.
    const std::string head = "\r\n%EM: ";
    const std::string tail = "\r\nOK\r\n";
    if (answer.rfind(head, 0) != 0 || !endsWith(answer, tail)) {
        return {};
    }
    Lines lines(1);
    // The last line lost its line end with the tail. Putting one back lets every line end the same
    // way and guarantees that the search below finds a stop: "1,2\r\n3" becomes {{1,2},{3}}.
    std::string body = answer.substr(head.size(), answer.size() - head.size() - tail.size()) + "\r\n";
    for (size_t at = 0; at < body.size();) {
        const size_t stop = body.find_first_of(",\r", at);
        long long number = 0;
        // A leading minus is part of the number, so a negative value is one field. Spaces, letters
        // and an empty token do not parse completely and fail.
        const auto [end, failure] = std::from_chars(body.data() + at, body.data() + stop, number);
        // An empty token passes only at the end of a line that already has a number and whose last
        // character is a comma: "12,45,\r\n" gives {12,45}, while "12,,45" is refused. The check
        // for a non-empty line also keeps body[at - 1] within the text.
        if (stop == at && body[stop] == '\r' && !lines.back().empty() && body[at - 1] == ',') {
            // trailing comma of a list
        } else if (failure != std::errc() || end != body.data() + stop) {
            return {};
        } else {
            lines.back().push_back(number);
        }
        // A carriage return without its line feed matches neither branch and rejects the whole
        // answer.
        if (body.compare(stop, 2, "\r\n") == 0) {
            at = stop + 2;
            // A row is opened only when more text follows, otherwise each answer would end in an
            // empty row.
            if (at < body.size()) {
                lines.emplace_back();
            }
        } else if (body[stop] == ',') {
            at = stop + 1;
        } else {
            return {};
        }
    }
    return lines;
}

// Numbers per line, the quickest test of an answer's layout. A frame that emLines() refused gives
// no counts at all and so never equals an expected shape that has lines.
std::vector<size_t> shapeOf(const Lines& lines)
{
    std::vector<size_t> counts;
    for (const auto& line : lines) {
        counts.push_back(line.size());
    }
    return counts;
}

TEST(HandsetSimulator, startUpDialogueEchoesUntilEchoIsOffThenAnswersLikeAHandset)
{
    Handset handset({});
    ASSERT_FALSE(handset.path().empty());
    ASSERT_TRUE(handset.openDevice());
    // Echo is still on while this command arrives, so it comes back with its own "\r" before the
    // "\r\nOK\r\n".
    EXPECT_EQ(handset.request("ate0"), "ate0\r\r\nOK\r\n");
    // With echo off the reply to ate0 is exactly the six bytes a reader throws away.
    EXPECT_EQ(handset.request("ate0"), "\r\nOK\r\n");
    EXPECT_EQ(handset.request("at+creg?"), "\r\n+CREG: 0,1\r\n\r\nOK\r\n");
    EXPECT_EQ(handset.request("AT"), "\r\nOK\r\n");
    // Class numbers just outside 1 to 8, a wrong first argument, a missing class and an
    // unsupported command.
    for (const char* wrong : {"AT%EM=2,9", "AT%EM=2,0", "AT%EM=1,1", "AT%EM=2", "AT+COPS?"}) {
        EXPECT_EQ(handset.request(wrong), "\r\nERROR\r\n") << wrong;
    }
}

TEST(HandsetSimulator, everyClassAnswersWithItsFieldCountsAndPlausibleValues)
{
    // Indexed by class number. Classes start at 1, so entry 0 is an empty filler.
    const std::vector<std::vector<size_t>> shapes = {
        {},  {17},      {10},     {1, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6, 6},
        {9}, // the tenth token is the sign of the TMSI
        {5}, {1, 5, 2}, {12, 18}, {20, 20, 1},
    };
    Handset handset({"--speed", "300"});
    handset.startUp();
    for (int cycle = 0; cycle < 6; ++cycle) {
        for (int emClass = 1; emClass <= 8; ++emClass) {
            const std::string answer = handset.request(em(emClass));
            const Lines lines = emLines(answer);
            // Must stop the test on a mismatch, because the checks below index into the lines
            // without looking at their lengths.
            ASSERT_EQ(shapeOf(lines), shapes[emClass]) << "class " << emClass << ": " << answer;
            if (emClass == 1) {
                EXPECT_LE(lines[0][3], 63) << "RxLev";
                EXPECT_GE(lines[0][3], 0) << "RxLev";
                EXPECT_LE(lines[0][11], 63) << "timing advance";
                EXPECT_LE(lines[0][12], 7) << "RX quality";
            }
            // The first line is the number of neighbours; each of the other eleven has six
            // columns, one per cell. With a count of 4, columns 4 and 5 must be zero in all eleven
            // lines and columns 0 to 3 of the ARFCN line positive.
            if (emClass == 3) {
                const long long count = lines[0][0];
                ASSERT_LE(count, 6);
                for (size_t field = 1; field < lines.size(); ++field) {
                    for (long long cell = count; cell < 6; ++cell) {
                        EXPECT_EQ(lines[field][size_t(cell)], 0) << "field " << field << " cell " << cell;
                    }
                }
                for (long long cell = 0; cell < count; ++cell) {
                    EXPECT_GT(lines[1][size_t(cell)], 0) << "neighbour ARFCN";
                }
            }
            if (emClass == 4) {
                EXPECT_LT(lines[0][8], 0) << "TMSI";
                EXPECT_EQ(lines[0][8], emLines(handset.request(em(8)))[2][0]) << "same TMSI in class 8";
            }
            if (emClass == 6) {
                // The search starts at 8, past the seven characters of "\r\n%EM: " and the first
                // digit of the count, so it finds the end of the first line. Adding 2 steps over
                // that line end to the start of the hopping list, whose length is then measured up
                // to its own line end.
                const size_t line = answer.find("\r\n", 8) + 2;
                EXPECT_LE(answer.find("\r\n", line) - line, 33u) << "hopping list fits a 33-character text";
            }
        }
    }
}

TEST(HandsetSimulator, valuesDriftLikeADriveWithHandOversAndChangingNeighbours)
{
    // The fixed seed keeps the lower limits at the end from depending on chance.
    Handset handset({"--speed", "3000", "--seed", "11"});
    handset.startUp();
    std::set<long long> servingCells, levels, neighbourCounts;
    int handOvers = 0;
    long long previousArfcn = -1;
    for (int cycle = 0; cycle < 150; ++cycle) {
        const Lines serving = emLines(handset.request(em(1)));
        const Lines neighbours = emLines(handset.request(em(3)));
        ASSERT_FALSE(serving.empty());
        ASSERT_FALSE(neighbours.empty());
        // The comparison adds 0 or 1. The starting value of -1 keeps the first cycle from counting
        // as a hand-over.
        handOvers += previousArfcn >= 0 && serving[0][0] != previousArfcn;
        previousArfcn = serving[0][0];
        servingCells.insert(serving[0][0]);
        levels.insert(serving[0][3]);
        neighbourCounts.insert(neighbours[0][0]);
    }
    EXPECT_GE(handOvers, 2);
    EXPECT_GE(servingCells.size(), 2u);
    EXPECT_GE(levels.size(), 8u);
    EXPECT_GE(neighbourCounts.size(), 2u);
}

// Polls all eight classes per cycle from a fresh simulator. The answer for a class stands at index
// cycle * 8 + class - 1, which lets two runs be compared position by position.
std::vector<std::string> cycleAnswers(std::vector<std::string> options, int cycles)
{
    Handset handset(std::move(options));
    handset.startUp();
    std::vector<std::string> answers;
    for (int cycle = 0; cycle < cycles; ++cycle) {
        for (int emClass = 1; emClass <= 8; ++emClass) {
            answers.push_back(handset.request(em(emClass)));
        }
    }
    return answers;
}

TEST(HandsetSimulator, sameSeedGivesSameAnswersAndRandomFaultsLeaveTheDriveAlone)
{
    const auto first = cycleAnswers({"--seed", "42"}, 4);
    EXPECT_EQ(cycleAnswers({"--seed", "42"}, 4), first);
    EXPECT_NE(cycleAnswers({"--seed", "43"}, 4), first);

    // An error may take the place of an answer but must not shift the ones after it, so each of
    // the remaining answers has to equal the fault-free one at the same index. Four cycles make 32
    // answers; at least one must fail and one survive, or the comparison would prove nothing.
    const auto faulty = cycleAnswers({"--seed", "42", "--error-rate", "50"}, 4);
    int errors = 0;
    for (size_t i = 0; i < faulty.size(); ++i) {
        if (faulty[i] == "\r\nERROR\r\n") {
            ++errors;
        } else {
            EXPECT_EQ(faulty[i], first[i]) << "answer " << i;
        }
    }
    EXPECT_GT(errors, 0);
    EXPECT_LT(errors, int(faulty.size()));
}

TEST(HandsetSimulator, deviceClosedEvenMidAnswerIsAnsweredAgainWhenReopened)
{
    Handset handset({"--late-end", "3", "--read-gap-ms", "1000"});
    handset.startUp();
    handset.send(em(1) + "\r");
    ASSERT_FALSE(handset.pausedRead().empty());
    handset.closeDevice(); // with two thirds of the answer still to come, which must not reach the next peer
    // Time for the simulator to notice the close, yet far below the 1000 ms gap, so the rest of
    // the answer is still due when the device is opened again.
    std::this_thread::sleep_for(std::chrono::milliseconds(100));
    for (int round = 0; round < 2; ++round) {
        ASSERT_TRUE(handset.openDevice());
        EXPECT_EQ(handset.request("ate0"), "\r\nOK\r\n") << "echo stays off; no leftovers";
        EXPECT_EQ(shapeOf(emLines(handset.answer(0) + handset.request(em(5)))), std::vector<size_t>{5});
        handset.closeDevice();
    }
    // Losing its peer must not end the simulator.
    EXPECT_FALSE(handset.process().hasExited());
}

TEST(HandsetSimulator, peerThatLockedTheDeviceOpensItAgainThroughTheLink)
{
    // mkdtemp() writes the final name into this array, so it cannot be a string literal.
    char folder[] = "/tmp/handset-sim-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string link = std::string(folder) + "/handset";
    {
        // Lives in an inner block so that the simulator ends, and its link goes, before rmdir(),
        // which removes only an empty folder.
        Handset handset({"--symlink", link});
        for (int round = 0; round < 2; ++round) {
            // Opened through the link rather than path(), since the device behind it may be a
            // different one in the next round.
            ASSERT_TRUE(handset.openDevice(link)) << "round " << round;
            ASSERT_TRUE(handset.lockExclusive());
            handset.request("ate0");
            EXPECT_EQ(shapeOf(emLines(handset.request(em(5)))), std::vector<size_t>{5});
            handset.closeDevice();
            std::this_thread::sleep_for(std::chrono::milliseconds(200));
        }
        // The lock ended with its holder: lifted where the simulator may, else a fresh device.
        ASSERT_TRUE(handset.openDevice(link));
        EXPECT_FALSE(handset.lockedExclusive());
        EXPECT_EQ(handset.request("AT"), "\r\nOK\r\n");
    }
    rmdir(folder);
}

TEST(HandsetSimulator, symlinkNamesTheDeviceUntilTheSimulatorEnds)
{
    char folder[] = "/tmp/handset-sim-XXXXXX";
    ASSERT_TRUE(mkdtemp(folder));
    const std::string link = std::string(folder) + "/handset";
    {
        Handset handset({"--symlink", link});
        char target[256] = {};
        // readlink() adds no terminating zero; the zeroed buffer and the size less one supply it.
        ASSERT_GT(readlink(link.c_str(), target, sizeof target - 1), 0);
        EXPECT_EQ(handset.path(), target);
        ASSERT_TRUE(handset.openDevice(link));
        EXPECT_EQ(handset.request("ate0"), "ate0\r\r\nOK\r\n");
        handset.closeDevice();
        ASSERT_TRUE(handset.process().signal(SIGTERM));
        ASSERT_TRUE(handset.process().waitForExit(5000));
        // Shows that SIGTERM led to an orderly exit and did not simply kill the process.
        EXPECT_TRUE(WIFEXITED(handset.process().exitStatus()));
        EXPECT_EQ(WEXITSTATUS(handset.process().exitStatus()), 0);
        struct stat gone {};
        // lstat() looks at the link itself. stat() would follow it and also fail on a link left
        // dangling, hiding the leftover.
        EXPECT_NE(lstat(link.c_str(), &gone), 0);
    }
    {
        // Any other file at that path is left alone and the simulator does not start.
        const int file = ::open(link.c_str(), O_CREAT | O_WRONLY, 0600);
        ASSERT_GE(file, 0);
        ::close(file);
        Handset refused({"--symlink", link});
        ASSERT_TRUE(refused.process().waitForExit(5000));
        EXPECT_EQ(WEXITSTATUS(refused.process().exitStatus()), 1);
        struct stat kept {};
        ASSERT_EQ(lstat(link.c_str(), &kept), 0);
        EXPECT_TRUE(S_ISREG(kept.st_mode));
        // The file belongs to the test, not to the simulator, and has to go before rmdir() can
        // succeed.
        unlink(link.c_str());
    }
    rmdir(folder);
}

TEST(HandsetSimulator, lineNoiseFromThePeerDoesNotDisturbTheNextCommand)
{
    Handset handset({});
    handset.startUp();
    std::string noise;
    // A linear congruential generator with a fixed start, relying on unsigned wrap-around: the
    // same 5000 bytes, control characters included, in each run.
    unsigned state = 12345;
    for (int i = 0; i < 5000; ++i) {
        state = state * 1103515245u + 12345u;
        noise += static_cast<char>(state >> 16);
    }
    // The closing "\r" ends whatever command the noise left half written, so that "AT" starts on a
    // clean line.
    handset.send(noise + "\r");
    handset.chunks(300); // whatever the noise made it say (ERROR, or nothing)
    EXPECT_EQ(handset.request("AT"), "\r\nOK\r\n");
    EXPECT_EQ(shapeOf(emLines(handset.request(em(5)))), std::vector<size_t>{5});
}

TEST(HandsetSimulator, helpAndWrongOptions)
{
    Handset help({"--help"});
    // No device is offered here, so path() holds the first line the program printed.
    EXPECT_EQ(help.path().rfind("Usage: ", 0), 0u) << help.path();
    ASSERT_TRUE(help.process().waitForExit(5000));
    EXPECT_EQ(WEXITSTATUS(help.process().exitStatus()), 0);
    Handset version({"--version"});
    EXPECT_EQ(version.path(), "kvt-handset-sim " KVT_VERSION);
    ASSERT_TRUE(version.process().waitForExit(5000));
    EXPECT_EQ(WEXITSTATUS(version.process().exitStatus()), 0);
    // Two values out of range, an unknown option, a missing value and a value for a switch that
    // takes none. All exit with 2, unlike the 1 for a link path already in use.
    for (std::vector<std::string> wrong : {std::vector<std::string>{"--late-end", "0"},
                                           {"--error-class", "9"},
                                           {"--bogus"},
                                           {"--seed"},
                                           {"--verbose=1"}}) {
        Handset refused(wrong);
        ASSERT_TRUE(refused.process().waitForExit(5000)) << wrong[0];
        EXPECT_EQ(WEXITSTATUS(refused.process().exitStatus()), 2) << wrong[0];
    }
}

// One row of the table. The name becomes part of the test's name, so it must be unique and made of
// letters, digits or underscores; the check receives a handset on which startUp() has already run.
struct Misbehaviour {
    const char* name;
    std::vector<std::string> options;
    std::function<void(Handset&)> check;
};

// GoogleTest finds this by argument-dependent lookup, so it must stay in the namespace of the
// type. Without it a failing row would be printed as raw bytes.
void PrintTo(const Misbehaviour& row, std::ostream* out)
{
    *out << row.name;
}

const Misbehaviour misbehaviours[] = {
    {"errorForOneClass",
     {"--error-class", "3"},
     [](Handset& h) {
         // Asked before and after another class, to show that the fault stays with class 3 and
         // does not wear off.
         EXPECT_EQ(h.request(em(3)), "\r\nERROR\r\n");
         EXPECT_FALSE(emLines(h.request(em(1))).empty());
         EXPECT_EQ(h.request(em(3)), "\r\nERROR\r\n");
     }},
    {"errorAtRandom",
     {"--error-rate", "50", "--seed", "5"},
     [](Handset& h) {
         int errors = 0, good = 0;
         for (int i = 0; i < 30; ++i) {
             const std::string answer = h.request(em(1));
             errors += answer == "\r\nERROR\r\n";
             good += !emLines(answer).empty();
         }
         // Rules out a third outcome, such as a damaged answer that is neither an error nor a
         // valid frame.
         EXPECT_EQ(errors + good, 30);
         EXPECT_GE(errors, 5);
         EXPECT_GE(good, 5);
     }},
    {"notRegistered",
     {"--not-registered"},
     [](Handset& h) { EXPECT_EQ(h.request("at+creg?"), "\r\n+CREG: 0,0\r\n\r\nOK\r\n"); }},
    {"roaming",
     {"--creg-status", "5"},
     [](Handset& h) { EXPECT_EQ(h.request("at+creg?"), "\r\n+CREG: 0,5\r\n\r\nOK\r\n"); }},
    {"fragments",
     {"--fragments", "4", "--fragment-gap-ms", "60"},
     [](Handset& h) {
         h.send(em(1) + "\r");
         // The pause of 150 ms outlasts the 60 ms between fragments, so reading does not stop in
         // the middle of the answer.
         const auto pieces = h.chunks(150);
         EXPECT_GE(pieces.size(), 4u);
         std::string whole;
         for (const auto& piece : pieces) {
             whole += piece;
         }
         EXPECT_EQ(shapeOf(emLines(whole)), std::vector<size_t>{17});
         h.send(em(2) + "\r");
         EXPECT_EQ(shapeOf(emLines(h.pausedRead())), std::vector<size_t>{10})
             << "one read with a 200 ms pause";
     }},
    {"endWithTheThirdRead",
     {"--late-end", "3", "--read-gap-ms", "600"},
     [](Handset& h) {
         // The 600 ms gap is longer than the pause that ends a pausedRead(), so each read gets one
         // part of the answer.
         h.send(em(3) + "\r");
         const std::string first = h.pausedRead();
         const std::string second = h.pausedRead();
         const std::string third = h.pausedRead();
         EXPECT_FALSE(first.empty());
         EXPECT_FALSE(second.empty());
         EXPECT_EQ((first + second).find("\nOK\r"), std::string::npos);
         EXPECT_TRUE(endsWith(third, "\r\nOK\r\n"));
         EXPECT_EQ(shapeOf(emLines(first + second + third)).size(), 12u);
     }},
    {"slowBytes",
     {"--slow-bytes", "40"},
     [](Handset& h) {
         const auto start = Clock::now();
         h.send(em(5) + "\r");
         const auto pieces = h.chunks(300);
         std::string whole;
         for (const auto& piece : pieces) {
             whole += piece;
         }
         ASSERT_EQ(shapeOf(emLines(whole)), std::vector<size_t>{5}) << whole;
         // How many pieces the reader sees depends on scheduling; the pace does not.
         EXPECT_GE(pieces.size(), 2u);
         // A reply of n bytes has n - 1 gaps: 31 bytes need at least 30 * 40 = 1200 ms.
         EXPECT_GE(msSince(start), int(whole.size() - 1) * 40);
     }},
    {"garbage",
     {"--garbage-rate", "100"},
     [](Handset& h) {
         h.send(em(1) + "\r");
         const std::string noise = h.pausedRead();
         EXPECT_FALSE(noise.empty());
         // Without a line feed the noise cannot hold a complete answer frame. Even at a rate of
         // 100, the plain AT that follows is answered normally.
         EXPECT_EQ(noise.find('\n'), std::string::npos);
         EXPECT_EQ(h.request("AT"), "\r\nOK\r\n");
     }},
    {"silenceForAPeriod",
     {"--silence-after", "1", "--silence-ms", "1000"},
     [](Handset& h) {
         const auto start = Clock::now();
         EXPECT_FALSE(emLines(h.request(em(1))).empty());
         h.send(em(2) + "\r");
         EXPECT_EQ(h.pausedRead(200, 500), "");
         // Waits until 1100 ms after the start, a little beyond the silence. If the steps so far
         // took 700 ms, it sleeps for 400; max() keeps the time from going negative.
         std::this_thread::sleep_for(std::chrono::milliseconds(std::max(0, 1100 - msSince(start))));
         EXPECT_EQ(shapeOf(emLines(h.request(em(2)))), std::vector<size_t>{10});
     }},
    {"hangUpMidAnswer",
     {"--hangup-after", "2"},
     [](Handset& h) {
         EXPECT_FALSE(emLines(h.request(em(1))).empty());
         h.send(em(1) + "\r");
         std::string cut;
         bool ended = false;
         // Reads until the device reports its end; the 3000 ms limit keeps a simulator that never
         // hangs up from blocking the test.
         for (const auto start = Clock::now(); !ended && msSince(start) < 3000;) {
             cut += h.readOnce(500, &ended);
         }
         EXPECT_TRUE(ended);
         EXPECT_EQ(cut.rfind("\r\n%EM: ", 0), 0u);
         EXPECT_EQ(cut.find("OK"), std::string::npos);
         std::string newPath;
         // After hanging up the simulator prints the path of a new device. Echo is on again there,
         // whereas a peer that merely closes the device finds it still off.
         ASSERT_TRUE(h.process().readLine(newPath, 5000));
         ASSERT_TRUE(h.openDevice(newPath));
         EXPECT_EQ(h.request("ate0"), "ate0\r\r\nOK\r\n") << "a handset that hung up starts afresh";
         EXPECT_FALSE(emLines(h.request(em(1))).empty());
     }},
};

class HandsetMisbehaviour : public ::testing::TestWithParam<Misbehaviour> {};

TEST_P(HandsetMisbehaviour, switchChangesTheAnswersAsDocumented)
{
    Handset handset(GetParam().options);
    handset.startUp();
    GetParam().check(handset);
}

INSTANTIATE_TEST_SUITE_P(Switches, HandsetMisbehaviour, ::testing::ValuesIn(misbehaviours),
                         [](const auto& info) { return std::string(info.param.name); });

} // namespace
