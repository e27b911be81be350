/*
 * Runs the built program as a child and judges it by exit status, error output and the file it
 * writes its arguments to. Bad command lines must end with status 2 and a usage text, while a good
 * one must keep the program running until a signal asks it to stop. The last test takes command
 * lines through ProcessCommandLine first, to show that the resulting path and arguments really
 * start the program.
 */
#include "../obrin/ObrinPeer.h"

#include "testif/ProcessCommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>

#include <fstream>
#include <sstream>

namespace {

// A file that does not exist yet gives an empty string, which the polling below relies on while
// the program has not written its record.
std::string readFile(const std::string& path)
{
    std::ifstream file(path);
    std::stringstream content;
    content << file.rdbuf();
    return content.str();
}

TEST(DuvikProgramTest, wrongCommandLinesEndWithStatusTwoAndAMessage)
{
    // Apart from the empty line, each entry departs in one place from the accepted "quenlormode
    // com 3 N 115200": a word missing or added, wrong case, a port of 0 or with letters, another
    // parity letter, a speed that is no positive number.
    const std::vector<std::vector<std::string>> lines = {
        {},
        {"quenlormode", "com", "3", "N"},
        {"quenlormode", "com", "3", "N", "115200", "extra"},
        {"quenlor", "com", "3", "N", "115200"},
        {"quenlormode", "COM", "3", "N", "115200"},
        {"quenlormode", "com", "COM3", "N", "115200"},
        {"quenlormode", "com", "0", "N", "115200"},
        {"quenlormode", "com", "3", "E", "115200"},
        {"quenlormode", "com", "3", "N", "fast"},
        {"quenlormode", "com", "3", "N", "-9600"},
    };
    // The process id keeps test runs that share the temporary directory from using the same file.
    const std::string errors = testing::TempDir() + "duvik" + std::to_string(getpid()) + ".err";
    for (const auto& line : lines) {
        ChildProgram program(DUVIK_PROGRAM, line, {}, errors);
        EXPECT_TRUE(exitedWith(program.waitForEnd(std::chrono::seconds(10)), 2)) << line.size();
        EXPECT_NE(readFile(errors).find("Usage:"), std::string::npos);
    }
    std::remove(errors.c_str());
}

TEST(DuvikProgramTest, recordsItsArgumentsAndEndsWithStatusZeroOnSigtermAndSigint)
{
    const std::string record = testing::TempDir() + "duvik" + std::to_string(getpid()) + ".args";
    for (const int signal : {SIGTERM, SIGINT}) {
        // Without this the second round would find the record of the first and pass before its own
        // program had written anything.
        std::remove(record.c_str());
        ChildProgram program(DUVIK_PROGRAM, {"quenlormode", "com", "3", "N", "115200"},
                             {"DUVIK_RECORD=" + record});
        // The result is not checked here because the comparison that follows fails with the actual
        // content if the record never came.
        eventually([&] { return !readFile(record).empty(); }, std::chrono::seconds(5));
        EXPECT_EQ(readFile(record), "quenlormode\ncom\n3\nN\n115200\n");
        EXPECT_FALSE(program.waitForEnd(std::chrono::milliseconds(100))) << "runs until asked to close";
        program.signal(signal);
        EXPECT_TRUE(exitedWith(program.waitForEnd(std::chrono::seconds(10)), 0));
    }
    std::remove(record.c_str());
}

// KVT starts the programs with its PCO_DIR (ending in a backslash) as prefix and the design's
// ".exe" names: both must be found in the one folder they are built into.
TEST(DuvikProgramTest, kvtCommandLinesFindBothProgramsInTheirFolder)
{
    const std::string folder = std::filesystem::path(DUVIK_PROGRAM).parent_path().string();
    EXPECT_EQ(std::filesystem::path(OBRIN_PROGRAM).parent_path().string(), folder);
    const std::string prefix = folder + "\\";
    // The expected result has neither the backslash nor the ".exe": the prefix and name must
    // resolve to the path of the program as built.
    EXPECT_EQ(ProcessCommandLine::arguments(prefix, "obrin.exe"), std::vector<std::string>{OBRIN_PROGRAM});
    const auto bridge = ProcessCommandLine::arguments(prefix, "duvik.exe quenlormode com 3 N 115200");
    // The program path plus its five arguments. The assertion also guards the indexing of bridge
    // below.
    ASSERT_EQ(bridge.size(), 6u);
    EXPECT_EQ(bridge[0], DUVIK_PROGRAM);

    const std::string record = testing::TempDir() + "duvik-kvt" + std::to_string(getpid()) + ".args";
    ChildProgram program(bridge[0], std::vector<std::string>(bridge.begin() + 1, bridge.end()),
                         {"DUVIK_RECORD=" + record});
    eventually([&] { return !readFile(record).empty(); }, std::chrono::seconds(5));
    EXPECT_EQ(readFile(record), "quenlormode\ncom\n3\nN\n115200\n");
    program.signal(SIGTERM);
    EXPECT_TRUE(exitedWith(program.waitForEnd(std::chrono::seconds(10)), 0));
    std::remove(record.c_str());
}

} // namespace
