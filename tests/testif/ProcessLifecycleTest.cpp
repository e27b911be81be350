/*
 * Runs a real child program to check how processes are started, found by name, closed and reaped.
 * ProcessRunner starts a child and enters it in the ProcessRegistry, and the lookup and close
 * functions then find it by program name, with or without ".exe". One test bypasses the runner, so
 * that the close has only the running process to go by. The helpers read /proc directly, which
 * lets tests wait for a kernel state instead of sleeping for a guessed time.
 */
#include "platform/ChildProcess.h"
#include "testif/ProcessRegistry.h"
#include "testif/ProcessRunner.h"
#include "testif/ProgramCloser.h"
#include "testif/ProgramLookup.h"
#include "tests/support/Eventually.h"

#include <gtest/gtest.h>

#include <signal.h>
#include <unistd.h>

#include <algorithm>
#include <cctype>
#include <chrono>
#include <filesystem>
#include <fstream>
#include <string>
#include <thread>

namespace fs = std::filesystem;

namespace {

std::string upperCase(std::string text)
{
    // The lambda takes unsigned char because toupper is undefined for negative char values.
    std::transform(text.begin(), text.end(), text.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return text;
}

// Gives the state letter from /proc, or an empty string once the process is gone. In "12 (peer9) S
// 1" the letter stands two characters after the closing parenthesis. The last parenthesis is
// searched for because the program name may itself contain some.
std::string stateOf(pid_t pid)
{
    std::ifstream stat("/proc/" + std::to_string(pid) + "/stat");
    std::string line;
    std::getline(stat, line);
    const size_t close = line.rfind(')');
    return close == std::string::npos || close + 2 >= line.size() ? "" : line.substr(close + 2, 1);
}

// True once the process has set SIGTERM to be ignored (its SigIgn mask in /proc).
bool ignoresTermination(pid_t pid)
{
    std::ifstream status("/proc/" + std::to_string(pid) + "/status");
    for (std::string line; std::getline(status, line);) {
        if (line.rfind("SigIgn:", 0) == 0) {
            // Signal n is bit n-1 of the hexadecimal mask, so SIGTERM, number 15 on Linux, is bit
            // 14, or 0x4000. The 7 skips "SigIgn:", and stoull skips the blank space after it.
            return (std::stoull(line.substr(7), nullptr, 16) & (1ull << (SIGTERM - 1))) != 0;
        }
    }
    return false;
}

} // namespace

// Each test runs its own copy of the child program under a name no other process has, so
// tests running side by side never find each other's children.
class ProcessLifecycle : public ::testing::Test {
  protected:
    void SetUp() override
    {
        directory = fs::temp_directory_path() / ("kvt-proc-" + std::to_string(getpid()));
        fs::create_directories(directory);
        program = "peer" + std::to_string(getpid());
        fs::copy_file(KVT_BINARY_DIR "/tests/maker/program_peer", directory / program,
                      fs::copy_options::overwrite_existing);
        fs::permissions(directory / program, fs::perms::owner_all);
    }
    void TearDown() override
    {
        // Forced, so that a child left over from a failed assertion does not outlive the test. The
        // result is ignored because often nothing is left to close.
        closeProgram(program, true);
        fs::remove_all(directory);
    }

    fs::path directory;
    std::string program;
};

TEST_F(ProcessLifecycle, startedWithPrefixFoundInAnyCaseAndClosedPolitely)
{
    ProcessRunner runner;
    // The file on disk has neither a backslash nor ".exe" in its name, so start has to translate
    // both, while commandLine keeps the text as it was put together.
    const ProcessHandle child = runner.start(directory.string() + "\\", program + ".exe wait", 4, 0);
    ASSERT_GT(child, 0);
    EXPECT_EQ(runner.commandLine(), directory.string() + "\\" + program + ".exe wait");
    EXPECT_TRUE(runner.alive());

    EXPECT_EQ(findProcessByName(upperCase(program) + ".EXE"), child);
    EXPECT_TRUE(isProgramRunning(program + ".exe"));
    const auto record = ProcessRegistry::instance().findRegistered(program + ".exe");
    ASSERT_TRUE(record.has_value());
    EXPECT_EQ(record->processId, child);

    // A successful close also takes the program out of the registry, which the next line checks.
    EXPECT_TRUE(closeProgram(program + ".exe", false));
    EXPECT_FALSE(ProcessRegistry::instance().findRegistered(program + ".exe").has_value());
    EXPECT_FALSE(isProgramRunning(program + ".exe"));
    // The runner may notice the end of its child a little later than closeProgram does, hence the
    // polling.
    EXPECT_TRUE(eventually([&] { return !runner.alive(); }));
}

TEST_F(ProcessLifecycle, programIgnoringTerminationIsReportedWithinTheBound)
{
    ProcessRunner runner;
    const ProcessHandle child = runner.start(directory.string(), program + " ignore-term", 0, 0);
    ASSERT_GT(child, 0);
    // Without this wait SIGTERM could arrive before the child ignores it. The child would then end
    // and the polite close would succeed.
    ASSERT_TRUE(eventually([&] { return ignoresTermination(child); }));

    constexpr int kShortTimeoutMs = 300;
    const auto before = std::chrono::steady_clock::now();
    EXPECT_FALSE(closeProgram(program, false, kShortTimeoutMs));
    // The limit is 3300 ms: the 300 ms timeout plus slack for a busy machine. The point is that
    // the call returns at all, not that it is exact.
    EXPECT_LT(std::chrono::steady_clock::now() - before, std::chrono::milliseconds(kShortTimeoutMs + 3000));
    EXPECT_TRUE(isProgramRunning(program));
    // A failed close must leave the entry in place, since the program still runs.
    EXPECT_TRUE(ProcessRegistry::instance().findRegistered(program).has_value());

    EXPECT_TRUE(closeProgram(program, true));
    EXPECT_FALSE(isProgramRunning(program));
}

TEST_F(ProcessLifecycle, programNotStartedHereIsClosedThroughItsProcess)
{
    auto outsider = ChildProcess::start({(directory / program).string(), "wait"});
    ASSERT_TRUE(outsider);
    std::string ready;
    // A line from the child proves that it runs its own program by now. Before that, /proc could
    // still show the name of the test process.
    ASSERT_TRUE(outsider->readLine(ready, 10000));
    ASSERT_FALSE(ProcessRegistry::instance().findRegistered(program).has_value());

    EXPECT_EQ(findProcessByName(program), outsider->pid());
    EXPECT_TRUE(closeProgram(program, false));
    EXPECT_TRUE(outsider->waitForExit(1000));
    EXPECT_FALSE(closeProgram(program, false)) << "nothing of that name runs any more";
}

TEST_F(ProcessLifecycle, zombieIsNotRunning)
{
    auto ended = ChildProcess::start({(directory / program).string(), "exit"});
    ASSERT_TRUE(ended);
    // An ended child that nobody has waited for keeps its entry and name in /proc, so a lookup by
    // name alone would still find it.
    ASSERT_TRUE(eventually([&] { return stateOf(ended->pid()) == "Z"; }));
    EXPECT_EQ(findProcessByName(program), 0);
    EXPECT_FALSE(isProgramRunning(program));
}

TEST_F(ProcessLifecycle, talkativeChildIsDrainedUntilItEnds)
{
    ProcessRunner runner;
    const ProcessHandle child = runner.start(directory.string(), program + " chatty 1048576", 0, 0);
    ASSERT_GT(child, 0);
    // A pipe holds 64 KiB: without the worker reading, the child would block for ever.
    EXPECT_TRUE(eventually([&] { return !runner.alive(); }));
    EXPECT_EQ(stateOf(child), "") << "reaped, not left a zombie";
}

TEST_F(ProcessLifecycle, missingProgramDoesNotStartAndIsNotRegistered)
{
    ProcessRunner runner;
    EXPECT_EQ(runner.start(directory.string(), "absent.exe wait", 0, 0), 0);
    // A command of blanks holds no program word and gives the same 0 as a missing file.
    EXPECT_EQ(runner.start(directory.string(), "   ", 0, 0), 0);
    EXPECT_FALSE(ProcessRegistry::instance().findRegistered("absent.exe").has_value());
    EXPECT_FALSE(closeProgram("absent.exe", false));
}
