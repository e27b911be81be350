// Runs the real pdscope program as a child process and checks its console text, its output
// file and its exit status.
#include "tests/support/Eventually.h"
#include "version/Version.h"

#include <gtest/gtest.h>

#include <chrono>
#include <csignal>
#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <poll.h>
#include <pty.h>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/wait.h>
#include <termios.h>
#include <thread>
#include <unistd.h>
#include <utmp.h>
#include <vector>

namespace {

namespace fs = std::filesystem;
using namespace std::chrono_literals;

// Console text is compared byte for byte, so the blanks before each line feed and the empty line
// after the frame are part of the expected text.
const std::string banner = "  --------------------------------------------------------\n"
                           "   PDTCH condensed trace decoder                          \n"
                           "   Version 0.7 - Quenlor - 28 Nov 01                  \n"
                           "  --------------------------------------------------------\n\n";
// What an output file starts with, ahead of the lines taken from the input.
const std::string outputHeader = "  --------------------------------------------------------\n"
                                 "   L1 trace with PDTCH condensed trace decoded            \n"
                                 "   Decoder version 0.7 - Quenlor               \n"
                                 "  --------------------------------------------------------\n\n";
// The console text for fewer than 1000 lines: the empty line is the row of progress dots with no
// dot in it.
const std::string processed = "> Processing file\n\n> Done.\n";
const std::string ending = "\n[press a key to exit]";

// A missing file gives an empty string just as an empty one does, so tests that need a file to be
// absent ask fs::exists.
std::string readFile(const fs::path& path)
{
    std::ifstream file(path, std::ios::binary);
    std::ostringstream content;
    content << file.rdbuf();
    return content.str();
}

// The unnamed stream is closed at the end of the statement, so the bytes are in the file before a
// child process starts.
void writeFile(const fs::path& path, const std::string& content)
{
    std::ofstream(path, std::ios::binary) << content;
}

// Waits for the child within a bound; a child that does not end is killed and reported.
int waitForExit(pid_t child, rusage* usage = nullptr, std::chrono::milliseconds limit = 10s)
{
    // wait4 with WNOHANG returns 0 while the child still runs, which keeps the polling going. When
    // the child has ended, the same call collects it and fills status and usage.
    int status = 0;
    if (!eventually([&] { return ::wait4(child, &status, WNOHANG, usage) != 0; }, limit)) {
        ::kill(child, SIGKILL);
        ::waitpid(child, &status, 0);
        // A fatal ASSERT cannot be used in a function that returns a value. The -1 returned below
        // counts neither as a normal exit nor as death by a signal, so the callers' checks of the
        // status fail too.
        ADD_FAILURE() << "pdscope did not end in time";
        return -1;
    }
    return status;
}

// status is the raw wait status, to be taken apart with the WIF macros; peakRssKb is in kilobytes,
// the unit Linux uses for ru_maxrss.
struct ProgramRun {
    int status = -1;
    std::string console;
    long peakRssKb = 0;
};

// HeldOpen keeps the write end of stdin open until the child has ended, so the child sees neither
// more input nor an end of input.
enum class Stdin { ClosedAfterText, HeldOpen };

// Gives each test a folder of its own. The child changes into it, so tests pass plain file names
// and look for the results under dir.
class PdscopeProgram : public ::testing::Test {
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/pdscope-program-XXXXXX";
        // mkdtemp fills in the pattern in place. A failure is fatal, and gtest then skips the test
        // body.
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        dir = pattern;
    }
    void TearDown() override { fs::remove_all(dir); }

    void copyFixture(const std::string& name, const std::string& as)
    {
        // The output name follows from the input name, so the copy's new name decides where the
        // result appears, and the fixture folder itself is not written to.
        fs::copy_file(fs::path(KVT_TEST_DATA) / "pdscope" / name, dir / as);
    }

    // Runs pdscope in dir with args; stdin is a pipe that carries stdinText.
    ProgramRun run(const std::vector<std::string>& args, const std::string& stdinText = "",
                   Stdin mode = Stdin::ClosedAfterText)
    {
        // in carries stdinText to the child and out brings its console text back; index 0 is the
        // read end, index 1 the write end.
        int in[2];
        int out[2];
        EXPECT_EQ(::pipe(in), 0);
        EXPECT_EQ(::pipe(out), 0);
        const pid_t child = ::fork();
        // The child drops the parent's ends of both pipes. If it kept in[1], it would hold its own
        // stdin open and never see the end of the input.
        if (child == 0) {
            ::dup2(in[0], STDIN_FILENO);
            ::dup2(out[1], STDOUT_FILENO);
            ::close(in[1]);
            ::close(out[0]);
            // _exit leaves alone the test state and the stream buffers that fork copied; exit
            // would run the parent's cleanup a second time. The status 127 makes expectCleanExit
            // fail.
            if (::chdir(dir.c_str()) != 0)
                ::_exit(127);
            // execv takes pointers to non-const char but does not change the strings, hence the
            // casts. The list must end with a null pointer.
            std::vector<char*> argv{const_cast<char*>(PDSCOPE_EXECUTABLE)};
            for (const std::string& arg : args)
                argv.push_back(const_cast<char*>(arg.c_str()));
            argv.push_back(nullptr);
            ::execv(PDSCOPE_EXECUTABLE, argv.data());
            ::_exit(127);
        }
        ::close(in[0]);
        ::close(out[1]);
        // The parent has closed its copy of out[1], without which the read loop below would never
        // see the end of the output. stdinText is written whole before any output is read, so keep
        // it short enough for the pipe to hold.
        EXPECT_EQ(::write(in[1], stdinText.data(), stdinText.size()), static_cast<ssize_t>(stdinText.size()));
        if (mode == Stdin::ClosedAfterText)
            ::close(in[1]);

        ProgramRun result;
        char buffer[4096];
        pollfd readable{out[0], POLLIN, 0};
        // Each round waits up to 10 seconds for more output. The loop ends when read() reports
        // that the child's end is closed, or when the child stays silent that long; waitForExit
        // then sets its own limit.
        while (::poll(&readable, 1, 10000) == 1) {
            const ssize_t count = ::read(out[0], buffer, sizeof buffer);
            if (count <= 0)
                break;
            result.console.append(buffer, static_cast<std::size_t>(count));
        }
        ::close(out[0]);
        rusage usage{};
        result.status = waitForExit(child, &usage);
        result.peakRssKb = usage.ru_maxrss;
        // Closed only now that the child is gone, so an end of input cannot be what made it
        // finish.
        if (mode == Stdin::HeldOpen)
            ::close(in[1]);
        return result;
    }

    static void expectCleanExit(const ProgramRun& finished)
    {
        // The exit code means something only after a normal exit, so that is checked first. The
        // ASSERT leaves just this helper; the calling test goes on.
        ASSERT_TRUE(WIFEXITED(finished.status)) << "status " << finished.status;
        EXPECT_EQ(WEXITSTATUS(finished.status), 0);
    }

    fs::path dir;
};

TEST_F(PdscopeProgram, decodesSessionGivenOnCommandLine)
{
    // The new name has two dots, and the suffix must go before the last one: session.trace.txt
    // becomes session.trace_d.txt.
    copyFixture("session_trace.txt", "session.trace.txt");
    const ProgramRun result = run({"session.trace.txt"});
    expectCleanExit(result);
    EXPECT_EQ(result.console, banner + processed + ending);
    EXPECT_EQ(readFile(dir / "session.trace_d.txt"),
              readFile(fs::path(KVT_TEST_DATA) / "pdscope" / "session_trace_d.txt"));
}

TEST_F(PdscopeProgram, asksForTheNameWithoutArgument)
{
    copyFixture("session_trace.txt", "trace.txt");
    // One pipe serves both prompts: the first line is the name, whose leading blanks must be
    // dropped, and "k" is there for the closing key prompt.
    const ProgramRun result = run({}, "  trace.txt\nk");
    expectCleanExit(result);
    EXPECT_EQ(result.console, banner + "Enter the trace filename: \n" + processed + ending);
    EXPECT_EQ(readFile(dir / "trace_d.txt"),
              readFile(fs::path(KVT_TEST_DATA) / "pdscope" / "session_trace_d.txt"));
}

// "--help" and "--version" as the first argument answer and end, even beside a file of that
// name; the file is reached with its folder, and a name typed at the prompt is never an option.
TEST_F(PdscopeProgram, answersHelpAndVersionYetDecodesAFileNamedLikeThem)
{
    // With this file in place, a program that took "--help" for a file name would have something
    // to decode and would leave "--help_d" behind.
    writeFile(dir / "--help", "plain line\n");
    const ProgramRun help = run({"--help"});
    expectCleanExit(help);
    // rfind with position 0 can match only at the very start, so this checks how the text begins
    // and leaves the rest of the help open.
    EXPECT_EQ(help.console.rfind("Usage: pdscope [TRACE-FILE]\n", 0), 0u) << help.console;
    const ProgramRun version = run({"--version", "ignored"});
    expectCleanExit(version);
    EXPECT_EQ(version.console, std::string("pdscope ") + KVT_VERSION + " (decoder version 0.7)\n");
    EXPECT_FALSE(fs::exists(dir / "--help_d"));

    const ProgramRun byPath = run({"./--help"});
    expectCleanExit(byPath);
    EXPECT_EQ(byPath.console, banner + processed + ending);
    EXPECT_EQ(readFile(dir / "--help_d"), outputHeader + "plain line\n");

    // Removed so that the check after the next run cannot pass on the file left by this one.
    fs::remove(dir / "--help_d");
    const ProgramRun typed = run({}, "--help\nk");
    expectCleanExit(typed);
    EXPECT_EQ(typed.console, banner + "Enter the trace filename: \n" + processed + ending);
    EXPECT_EQ(readFile(dir / "--help_d"), outputHeader + "plain line\n");
}

TEST_F(PdscopeProgram, nameWithoutDotGetsSuffixAppended)
{
    // The input line ends in CR LF but the expected copy in LF alone: the CR belongs to the line
    // end and is not carried over.
    writeFile(dir / "trace", "no condensed lines\r\n");
    expectCleanExit(run({"trace"}));
    EXPECT_EQ(readFile(dir / "trace_d"), outputHeader + "no condensed lines\n");
}

// Lines other than condensed ones are copied as they are: NUL bytes stay, and a last line
// without a line feed gets none.
TEST_F(PdscopeProgram, copiesNulBytesAndLeavesALastLineWithoutItsLineFeed)
{
    // The explicit length of 8 takes the text past its first NUL, where a plain C string would
    // stop. The last line is "4" and a NUL, with no line feed after it.
    writeFile(dir / "raw.bin", std::string("\x01\x00\xff\n\x00\n4\x00", 8));
    const ProgramRun result = run({"raw.bin"});
    expectCleanExit(result);
    EXPECT_EQ(result.console, banner + processed + ending);
    EXPECT_EQ(readFile(dir / "raw_d.bin"), outputHeader + std::string("\x01\x00\xff\n\x00\n4\x00", 8));
}

TEST_F(PdscopeProgram, lastLineKeepsTheLineFeedItHad)
{
    // The counterpart of a last line without a line feed: here exactly one must follow "last",
    // neither lost nor doubled.
    writeFile(dir / "ended.txt", "first\nlast\n");
    expectCleanExit(run({"ended.txt"}));
    EXPECT_EQ(readFile(dir / "ended_d.txt"), outputHeader + "first\nlast\n");
}

TEST_F(PdscopeProgram, hugeLineIsCopiedWholeInBoundedMemory)
{
    // Written and checked in chunks: the test process must stay small itself, since the
    // child's peak memory includes what it was forked with.
    constexpr std::size_t chunk = 1 << 20;
    // 32 chunks of 1 MiB make one line of a little over 32 MiB, set between two short ones.
    constexpr std::size_t chunks = 32;
    const std::string xs(chunk, 'x');
    {
        std::ofstream file(dir / "huge.txt", std::ios::binary);
        file << "first\nL1 dump ";
        for (std::size_t i = 0; i < chunks; ++i)
            file << xs;
        file << "\r\nlast";
    }
    const ProgramRun result = run({"huge.txt"});
    expectCleanExit(result);
    EXPECT_EQ(result.console, banner + processed + ending);
    // Below the line's own 32 MiB, with room for a sanitizer build's larger baseline.
    EXPECT_LT(result.peakRssKb, 28 * 1024) << "the line was held in memory";

    std::ifstream decoded(dir / "huge_d.txt", std::ios::binary);
    // The file is checked from front to back in the order it was written: header and line start,
    // then the chunks, then whatever is left.
    const std::string start = outputHeader + "first\nL1 dump ";
    std::string text(start.size(), '\0');
    decoded.read(text.data(), static_cast<std::streamsize>(text.size()));
    EXPECT_EQ(text, start);
    // The same string now serves as the buffer for one chunk at a time, so the test holds no more
    // than it needs.
    text.resize(chunk);
    for (std::size_t i = 0; i < chunks; ++i) {
        decoded.read(text.data(), static_cast<std::streamsize>(chunk));
        // A plain true or false comparison, since EXPECT_EQ would print both 1 MiB strings when
        // they differ.
        ASSERT_TRUE(text == xs) << "chunk " << i;
    }
    std::ostringstream end;
    end << decoded.rdbuf();
    EXPECT_EQ(end.str(), "\nlast"); // the last line had no line feed and gets none
}

TEST_F(PdscopeProgram, showsProgressPerThousandLines)
{
    std::string lines;
    // One dot stands for 1000 lines and a row holds ten, so 25000 lines give rows of 10, 10 and 5
    // dots.
    for (int i = 0; i < 25000; ++i)
        lines += "x\n";
    writeFile(dir / "long.txt", lines);
    const ProgramRun result = run({"long.txt"});
    expectCleanExit(result);
    EXPECT_EQ(result.console,
              banner + "> Processing file\n..........\n..........\n.....\n> Done.\n" + ending);
    EXPECT_EQ(readFile(dir / "long_d.txt"), outputHeader + lines);
}

TEST_F(PdscopeProgram, reportsInputThatCannotBeOpened)
{
    // Linux lets a folder be opened for reading, though not read as a file. It must still get the
    // same message as a missing file.
    fs::create_directory(dir / "folder.txt");
    const std::pair<std::string, std::string> cases[] = {
        {"missing.txt", "missing.txt"},
        {"folder.txt", "folder.txt"},
    };
    for (const auto& [name, shown] : cases) {
        const ProgramRun result = run({name});
        // Errors show only in the console text: the program still exits with status 0 and still
        // prints the key prompt.
        expectCleanExit(result);
        EXPECT_EQ(result.console, banner + "..........pbs to open input file: " + shown + "\n" + ending);
    }
    // The input has to be checked before the output is created, or a failed run would leave an
    // empty result behind.
    EXPECT_FALSE(fs::exists(dir / "missing_d.txt"));
    EXPECT_FALSE(fs::exists(dir / "folder_d.txt"));
}

TEST_F(PdscopeProgram, promptAtEndOfInputReportsEmptyName)
{
    // stdin is closed without a byte, so the prompt gets no name; the message then ends right
    // after its colon and blank.
    const ProgramRun result = run({});
    expectCleanExit(result);
    EXPECT_EQ(result.console,
              banner + "Enter the trace filename: \n..........pbs to open input file: \n" + ending);
}

TEST_F(PdscopeProgram, reportsOutputThatCannotBeOpened)
{
    writeFile(dir / "trace.txt", "line\n");
    // A folder at the output's name stops the program from opening it for writing, even when the
    // test runs as root, whom file permissions would not stop.
    fs::create_directory(dir / "trace_d.txt");
    const ProgramRun result = run({"trace.txt"});
    expectCleanExit(result);
    EXPECT_EQ(result.console, banner + "..........pbs to open the output file: trace_d.txt\n" + ending);
}

TEST_F(PdscopeProgram, neverWritesOverItsInputThroughALink)
{
    writeFile(dir / "trace.txt", "precious\n");
    // The link leads the output name back to the input. Opening it with truncation would empty
    // trace.txt before a line was read, so it has to be refused like an output that cannot be
    // opened.
    fs::create_symlink("trace.txt", dir / "trace_d.txt");
    const ProgramRun result = run({"trace.txt"});
    expectCleanExit(result);
    EXPECT_EQ(result.console, banner + "..........pbs to open the output file: trace_d.txt\n" + ending);
    EXPECT_EQ(readFile(dir / "trace.txt"), "precious\n");
}

TEST_F(PdscopeProgram, reportsOutputThatCannotBeWritten)
{
    writeFile(dir / "trace.txt", "line\n");
    // /dev/full can be opened, but writes to it fail as on a full disk. The error therefore comes
    // after "> Processing file" and takes the place of "> Done.".
    fs::create_symlink("/dev/full", dir / "trace_d.txt");
    const ProgramRun result = run({"trace.txt"});
    expectCleanExit(result);
    EXPECT_EQ(result.console,
              banner + "> Processing file\n..........pbs to write the output file: trace_d.txt\n" + ending);
}

TEST_F(PdscopeProgram, doesNotWaitOnAnOpenPipeWithoutKey)
{
    writeFile(dir / "trace.txt", "line\n");
    // Nothing is written and the pipe stays open, so a program that waited for a key here would
    // block until the time limit killed it, and the test would fail.
    const ProgramRun result = run({"trace.txt"}, "", Stdin::HeldOpen);
    expectCleanExit(result);
    EXPECT_EQ(result.console, banner + processed + ending);
}

// pdscope on a pseudo-terminal, as a user at a console sees it.
class PdscopeOnTerminal : public PdscopeProgram {
  protected:
    void SetUp() override
    {
        PdscopeProgram::SetUp();
        // Written before the fork, since the child starts reading it right away.
        writeFile(dir / "trace.txt", "line\n");
        // The test keeps the slave side open as well, so it can still read the terminal's
        // settings, and what is left on the master, after the child has ended.
        ASSERT_EQ(::openpty(&master, &slave, nullptr, nullptr, nullptr), 0);
        child = ::fork();
        if (child == 0) {
            ::close(master);
            // login_tty starts a new session with the slave as its controlling terminal and as
            // stdin, stdout and stderr. Without a controlling terminal, Ctrl-C would not be turned
            // into a signal for the child.
            if (::login_tty(slave) != 0 || ::chdir(dir.c_str()) != 0)
                ::_exit(127);
            ::execl(PDSCOPE_EXECUTABLE, PDSCOPE_EXECUTABLE, "trace.txt", static_cast<char*>(nullptr));
            ::_exit(127);
        }
    }

    void TearDown() override
    {
        ::close(master);
        ::close(slave);
        PdscopeProgram::TearDown();
    }

    // Reads the terminal until text has appeared, within a bound.
    bool readUntil(const std::string& text)
    {
        char buffer[1024];
        pollfd readable{master, POLLIN, 0};
        // screen keeps all that was read so far, so a text split over two reads is found, and one
        // that came with an earlier read is found at once.
        while (screen.find(text) == std::string::npos) {
            if (::poll(&readable, 1, 10000) != 1)
                return false;
            const ssize_t count = ::read(master, buffer, sizeof buffer);
            if (count <= 0)
                return false;
            screen.append(buffer, static_cast<std::size_t>(count));
        }
        return true;
    }

    bool terminalIsRaw() const
    {
        termios settings{};
        ::tcgetattr(slave, &settings);
        // Raw here means that line input and echo are both off. ISIG is left out, so this says
        // nothing about whether Ctrl-C still raises a signal.
        return (settings.c_lflag & (ICANON | ECHO)) == 0;
    }

    // The prompt is printed just before raw mode is set, so wait for the mode itself.
    bool waitUntilRaw() const
    {
        return eventually([this] { return terminalIsRaw(); }, 10s);
    }

    bool terminalIsRestored() const
    {
        termios settings{};
        ::tcgetattr(slave, &settings);
        // Compared with the whole mask, as all three flags must be back; a test for non-zero would
        // accept any one of them.
        return (settings.c_lflag & (ICANON | ECHO | ISIG)) == (ICANON | ECHO | ISIG);
    }

    // master is the user's side of the terminal, where the test types and reads; slave is the side
    // the program runs on.
    int master = -1;
    int slave = -1;
    pid_t child = -1;
    std::string screen;
};

TEST_F(PdscopeOnTerminal, waitsForOneKeyWithoutEchoThenRestoresTerminal)
{
    ASSERT_TRUE(readUntil("[press a key to exit]"));
    ASSERT_TRUE(waitUntilRaw());
    // Gives a program that does not wait for a key the time to end, so that the next check can
    // catch it.
    std::this_thread::sleep_for(50ms);
    // waitpid returns 0 only while the child is still running.
    EXPECT_EQ(::waitpid(child, nullptr, WNOHANG), 0) << "pdscope ended without a key";

    // No line feed follows the "q": it reaches the program only because line input is off.
    ASSERT_EQ(::write(master, "q", 1), 1);
    const int status = waitForExit(child);
    ASSERT_TRUE(WIFEXITED(status));
    EXPECT_EQ(WEXITSTATUS(status), 0);
    EXPECT_TRUE(terminalIsRestored());

    pollfd readable{master, POLLIN, 0};
    char buffer[256];
    // Collects what is still to come until the terminal has been quiet for 100 ms; an echoed key
    // would turn up here.
    while (::poll(&readable, 1, 100) == 1) {
        const ssize_t count = ::read(master, buffer, sizeof buffer);
        if (count <= 0)
            break;
        screen.append(buffer, static_cast<std::size_t>(count));
    }
    // Nothing may follow the prompt: an echo would make the rest of the screen "[press a key to
    // exit]q".
    EXPECT_EQ(screen.substr(screen.find("[press a key to exit]")), "[press a key to exit]")
        << "key was echoed";
    EXPECT_EQ(readFile(dir / "trace_d.txt"), outputHeader + "line\n");
}

TEST_F(PdscopeOnTerminal, ctrlCEndsTheWaitAndRestoresTerminal)
{
    ASSERT_TRUE(readUntil("[press a key to exit]"));
    ASSERT_TRUE(waitUntilRaw());

    // Byte 3 is what a terminal sends for Ctrl-C.
    ASSERT_EQ(::write(master, "\x03", 1), 1);
    const int status = waitForExit(child);
    // The child must die of SIGINT itself, not exit with a code, and still have put the terminal
    // back before that.
    ASSERT_TRUE(WIFSIGNALED(status)) << "status " << status;
    EXPECT_EQ(WTERMSIG(status), SIGINT);
    EXPECT_TRUE(terminalIsRestored());
}

} // namespace
