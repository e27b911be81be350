/*
 * Checks how a prefix and a command become one command string, a lower-case registry name, a path
 * on disk and an argument list. The table cases are pure string work, while the ProgramPath tests
 * put small executable files into a temporary directory, because the path result depends on what
 * exists there. The last test also changes PATH and the current directory, which the whole process
 * shares, so it must set them back before it ends.
 */
#include "testif/ProcessCommandLine.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <string>
#include <unistd.h>
#include <vector>

namespace fs = std::filesystem;

struct BuildCase {
    const char* label;
    const char* prefix;
    const char* command;
    const char* expected;
};

class CommandLineBuild : public ::testing::TestWithParam<BuildCase> {};

TEST_P(CommandLineBuild, prefixGetsOneBackslashAndLosesQuotes)
{
    EXPECT_EQ(ProcessCommandLine::build(GetParam().prefix, GetParam().command), GetParam().expected);
}

// A forward slash does not count as the closing separator: "/opt/pco/" still gets a backslash,
// giving "/opt/pco/\duvik.exe". Clean-up of quotes and repeated backslashes stops at the prefix,
// and an empty prefix adds no separator at all.
INSTANTIATE_TEST_SUITE_P(
    Cases, CommandLineBuild,
    ::testing::Values(
        BuildCase{"prefixEndingInBackslash", "C:\\pco\\", "obrin.exe", "C:\\pco\\obrin.exe"},
        BuildCase{"prefixWithoutBackslash", "C:\\pco", "obrin.exe", "C:\\pco\\obrin.exe"},
        BuildCase{"runsOfBackslashesCollapse", "C:\\\\\\pco\\\\\\", "obrin.exe", "C:\\pco\\obrin.exe"},
        BuildCase{"quotesLeaveThePrefixOnly", "\"C:\\my pco\"", "obrin.exe -i \"a b.ini\"",
                  "C:\\my pco\\obrin.exe -i \"a b.ini\""},
        BuildCase{"commandBackslashesStay", "/opt/pco/", "duvik.exe a\\\\b", "/opt/pco/\\duvik.exe a\\\\b"},
        BuildCase{"emptyPrefixKeepsCommand", "", "duvik.exe quenlormode com 3 N 115200",
                  "duvik.exe quenlormode com 3 N 115200"}),
    [](const auto& info) { return std::string(info.param.label); });

TEST(CommandLineRegistryName, isTheProgramWordInLowerCase)
{
    EXPECT_EQ(ProcessCommandLine::registryName("DUVIK.EXE quenlormode com 3"), "duvik.exe");
    EXPECT_EQ(ProcessCommandLine::registryName("Obrin.exe"), "obrin.exe");
}

class ProgramPath : public ::testing::Test {
  protected:
    void SetUp() override
    {
        directory = fs::temp_directory_path() / ("kvt-path-" + std::to_string(getpid()));
        fs::create_directories(directory);
    }
    void TearDown() override { fs::remove_all(directory); }

    void makeProgram(const std::string& name)
    {
        // The unnamed stream closes at the end of the statement, so the file is complete before
        // its mode changes. The mode supplies the execute bit that a new file lacks.
        std::ofstream(directory / name) << "#!/bin/sh\n";
        fs::permissions(directory / name, fs::perms::owner_all);
    }

    fs::path directory;
};

TEST_F(ProgramPath, exeNameRunsTheProgramWithoutExeWhenOnlyThatExists)
{
    makeProgram("obrin");
    const std::string prefix = directory.string();
    EXPECT_EQ(ProcessCommandLine::programPath(prefix, "obrin.exe"), (directory / "obrin").string());
    EXPECT_EQ(ProcessCommandLine::programPath(prefix + "/", "obrin.EXE"), (directory / "obrin").string());

    // With both files present the exact name wins over the one without ".exe".
    makeProgram("obrin.exe");
    EXPECT_EQ(ProcessCommandLine::programPath(prefix, "obrin.exe"), (directory / "obrin.exe").string());
    EXPECT_EQ(ProcessCommandLine::programPath(prefix, "duvik.exe"), (directory / "duvik.exe").string())
        << "a missing program keeps its name and fails to start";
}

TEST_F(ProgramPath, windowsSeparatorsAndQuotedPrefixWithBlanksStayOnePath)
{
    const fs::path spaced = directory / "my pco";
    fs::create_directories(spaced);
    std::ofstream(spaced / "duvik") << "#!/bin/sh\n";
    fs::permissions(spaced / "duvik", fs::perms::owner_all);

    // The backslash before the closing quote has to become a path separator, and the blank in "my
    // pco" must not split the first argument.
    const std::vector<std::string> arguments =
        ProcessCommandLine::arguments("\"" + spaced.string() + "\\\"", "duvik.exe com 3");
    ASSERT_EQ(arguments.size(), 3u);
    EXPECT_EQ(arguments[0], (spaced / "duvik").string());
    EXPECT_EQ(arguments[1], "com");
}

TEST_F(ProgramPath, bareNameIsSearchedAlongPathButNeverInTheCurrentDirectory)
{
    makeProgram("kvt_path_probe");
    const char* oldPath = std::getenv("PATH");
    // Copied before setenv, which may invalidate the pointer from getenv.
    const std::string saved = oldPath != nullptr ? oldPath : "";
    // The double colon makes an empty PATH entry, which by convention means the current directory.
    // The search has to get past it to the real directory behind it.
    setenv("PATH", ("/nonexistent::" + directory.string()).c_str(), 1);
    EXPECT_EQ(ProcessCommandLine::programPath("", "kvt_path_probe.exe"),
              (directory / "kvt_path_probe").string());

    const fs::path here = fs::current_path();
    fs::current_path(directory);
    setenv("PATH", "/nonexistent", 1);
    EXPECT_EQ(ProcessCommandLine::programPath("", "kvt_path_probe"), "");
    // Leave the directory before TearDown deletes it.
    fs::current_path(here);
    setenv("PATH", saved.c_str(), 1);
}
