/*
 * Runs TraceViewerConfig against real ini files and checks which file open() picks, what the
 * getters return and the exact bytes save() writes back. The search uses relative names, so the
 * fixture moves the whole process into a scratch directory; two of these tests must therefore not
 * run at the same time in one process. A typical test writes work/pco.ini, opens it with stdout
 * captured because open() reports there, sometimes rewrites the file behind the object's back, and
 * then compares.
 */
#include "pcowire/TraceViewerConfig.h"

#include <gtest/gtest.h>

#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>

namespace {

namespace fs = std::filesystem;

// A scratch tree with a working directory "work" beside "cfg"; the process runs in "work".
class TraceViewerConfigTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // mkdtemp() replaces the X characters in place, so the name has to be a writable array and
        // not a pointer to the literal.
        char pattern[] = "/tmp/trace-viewer-config-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
        fs::create_directories(root_ / "work");
        fs::create_directories(root_ / "cfg");
        // Must be taken before the change of directory below, since TearDown() returns to it.
        previous_ = fs::current_path();
        fs::current_path(root_ / "work");
    }
    void TearDown() override
    {
        // Leaves the scratch tree before deleting it; otherwise the process would be left in a
        // removed directory.
        fs::current_path(previous_);
        fs::remove_all(root_);
    }

    void write(const std::string& relative, const std::string& content)
    {
        // SetUp() makes just work and cfg; other parents, such as tvx/cfg for the system file, are
        // created here on first use.
        fs::create_directories((root_ / relative).parent_path());
        // The temporary stream truncates an old file and is closed at the end of this statement,
        // so a following open() or reload() finds the complete content.
        std::ofstream(root_ / relative) << content;
    }
    // Returns the whole content unchanged, or an empty string when the file cannot be opened.
    std::string read(const std::string& relative)
    {
        std::ifstream in(root_ / relative);
        std::stringstream content;
        content << in.rdbuf();
        return content.str();
    }
    // SetUp() does not create this file, so the name given to the constructor points to nothing
    // unless a case lists "system".
    std::string systemFile() const { return (root_ / "tvx/cfg/pco.ini").string(); }

    fs::path root_;
    fs::path previous_;
};

struct SearchCase {
    const char* name;
    std::vector<std::string> present; // relative to the scratch root
    const char* given;
    int status;
    std::string used; // the file name kept for saving; "system" for the last place
};

// Test names in ctest show the case name rather than the bytes of the row.
void PrintTo(const SearchCase& c, std::ostream* out)
{
    *out << c.name;
}

class TraceViewerConfigSearchTest : public TraceViewerConfigTest,
                                    public testing::WithParamInterface<SearchCase> {};

TEST_P(TraceViewerConfigSearchTest, usesTheFirstPlaceThatHasTheFile)
{
    const SearchCase& c = GetParam();
    // The files of a case share one content: the server name proves that a file was read, and the
    // kept file name tells which one.
    for (const std::string& file : c.present)
        write(file == "system" ? "tvx/cfg/pco.ini" : file, "[General]\nServerName=FOUND\n");
    TraceViewerConfig config(systemFile());
    testing::internal::CaptureStdout();
    EXPECT_EQ(config.open(c.given), c.status);
    const std::string printed = testing::internal::GetCapturedStdout();
    // A failed search still leaves a usable object, with the built-in server name; there is no
    // file name to compare, so the test ends here.
    if (c.status != 0) {
        EXPECT_EQ(printed, "error while opening default ini-file ;-(\n");
        EXPECT_EQ(config.serverName(), "PCOS");
        return;
    }
    // The scratch root gets its name at run time, so the table can hold just a marker for the
    // system file.
    const std::string used = c.used == "system" ? systemFile() : c.used;
    EXPECT_EQ(config.file().fileName(), used);
    EXPECT_EQ(printed, "sourcing " + used + " ...\n");
    EXPECT_EQ(config.serverName(), "FOUND");
}

// Names are relative to work, so cfg is reached as ../cfg. The name .\pco.ini becomes
// ../cfg/./pco.ini, with the backslash turned into a slash. A pco.ini.default in cfg is enough to
// win over the system file, yet the name kept for saving lacks the .default ending. The last row
// fails with -3 because cfg holds other.ini and not the requested pco.ini.
INSTANTIATE_TEST_SUITE_P(
    Places, TraceViewerConfigSearchTest,
    testing::Values(
        SearchCase{"currentDirectoryFirst", {"work/pco.ini", "cfg/pco.ini"}, nullptr, 0, "pco.ini"},
        SearchCase{"emptyNameMeansPcoIni", {"work/pco.ini"}, "", 0, "pco.ini"},
        SearchCase{"givenNameUnderCfg", {"cfg/pco.ini"}, ".\\pco.ini", 0, "../cfg/./pco.ini"},
        SearchCase{"defaultFileCounts", {"cfg/pco.ini.default", "system"}, "pco.ini", 0, "../cfg/pco.ini"},
        SearchCase{"systemFileLast", {"system"}, "other.ini", 0, "system"},
        SearchCase{"nowhere", {"cfg/other.ini"}, "pco.ini", -3, ""}),
    [](const testing::TestParamInfo<SearchCase>& info) { return info.param.name; });

// The two numbers are what the getters give after open(); saved is the complete file after save(),
// blank lines included.
struct SettingsCase {
    const char* name;
    std::string content;
    int dataSize;
    int dataQueueSize;
    std::string saved;
};

// Test names in ctest show the case name rather than the bytes of the row.
void PrintTo(const SettingsCase& c, std::ostream* out)
{
    *out << c.name;
}

class TraceViewerConfigSettingsTest : public TraceViewerConfigTest,
                                      public testing::WithParamInterface<SettingsCase> {};

TEST_P(TraceViewerConfigSettingsTest, replacesInvalidSizesAndSavesTheDefaults)
{
    const SettingsCase& c = GetParam();
    write("work/pco.ini", c.content);
    TraceViewerConfig config(systemFile());
    testing::internal::CaptureStdout();
    ASSERT_EQ(config.open(nullptr), 0);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(config.dataSize(), c.dataSize);
    EXPECT_EQ(config.dataQueueSize(), c.dataQueueSize);
    ASSERT_TRUE(config.save());
    EXPECT_EQ(read("work/pco.ini"), c.saved);
}

// For DataSize, 65535 is accepted, while 65536, 0 and a number too long to convert give 2300. For
// DataQueueSize, -7 and x9 give 1000. The value " 12abc" counts as 12, and since it is valid its
// line is saved unchanged, blank and letters included. Sections that are absent are appended at
// the end, General before Viewers.
INSTANTIATE_TEST_SUITE_P(
    Sizes, TraceViewerConfigSettingsTest,
    testing::Values(
        SettingsCase{"validSizesStay", "[General]\nDataSize=65535\n[Viewers]\nDataQueueSize=50\n", 65535, 50,
                     "[General]\nDataSize=65535\n\n[Viewers]\nDataQueueSize=50\n\n"},
        SettingsCase{"dataSizeTooLarge", "[General]\nDataSize=65536\n[Viewers]\nDataQueueSize=50\n", 2300, 50,
                     "[General]\nDataSize=2300\n\n[Viewers]\nDataQueueSize=50\n\n"},
        SettingsCase{"zeroAndNegative", "[General]\nDataSize=0\n[Viewers]\nDataQueueSize=-7\n", 2300, 1000,
                     "[General]\nDataSize=2300\n\n[Viewers]\nDataQueueSize=1000\n\n"},
        SettingsCase{"leadingDigitsOnly", "[General]\nDataSize= 12abc\n[Viewers]\nDataQueueSize=x9\n", 12,
                     1000, "[General]\nDataSize= 12abc\n\n[Viewers]\nDataQueueSize=1000\n\n"},
        SettingsCase{"overflowingDigits",
                     "[General]\nDataSize=99999999999999999999\n[Viewers]\nDataQueueSize=5\n", 2300, 5,
                     "[General]\nDataSize=2300\n\n[Viewers]\nDataQueueSize=5\n\n"},
        SettingsCase{"missingKeysAreAdded", "[Other]\nk=v\n", 2300, 1000,
                     "[Other]\nk=v\n\n[General]\nDataSize=2300\n\n[Viewers]\nDataQueueSize=1000\n\n"}),
    [](const testing::TestParamInfo<SettingsCase>& info) { return info.param.name; });

TEST_F(TraceViewerConfigTest, aDefaultReplacedAtStartIsKeptWhenOthersChangeTheFile)
{
    write("work/pco.ini", "[General]\nDataSize=0\n");
    TraceViewerConfig config(systemFile());
    testing::internal::CaptureStdout();
    ASSERT_EQ(config.open(nullptr), 0);
    testing::internal::GetCapturedStdout();
    // The file now differs from what open() read. save() has to merge: the replaced size 2300 wins
    // over the new 7, while ServerName=NEW, which the object never set, survives.
    write("work/pco.ini", "[General]\nDataSize=7\nServerName=NEW\n");
    ASSERT_TRUE(config.save());
    EXPECT_EQ(read("work/pco.ini"),
              "[General]\nDataSize=2300\nServerName=NEW\n\n[Viewers]\nDataQueueSize=1000\n\n");
}

TEST_F(TraceViewerConfigTest, longServerNamesAreCutToTheQueueNameLength)
{
    write("work/pco.ini", "[General]\nServerName=" + std::string(60, 'S') + "\n");
    TraceViewerConfig config(systemFile());
    testing::internal::CaptureStdout();
    ASSERT_EQ(config.open(nullptr), 0);
    testing::internal::GetCapturedStdout();
    // 60 characters go in and the first 50 come out.
    EXPECT_EQ(config.serverName(), std::string(50, 'S'));
}

TEST_F(TraceViewerConfigTest, anEmptyTableDirectoryIsTheCurrentOneAndSavedAsDot)
{
    write("work/pco.ini", "[Viewers]\nDataQueueSize=10\n");
    TraceViewerConfig config(systemFile());
    testing::internal::CaptureStdout();
    ASSERT_EQ(config.open(nullptr), 0);
    testing::internal::GetCapturedStdout();
    const std::string path = config.str2indPath();
    EXPECT_EQ(path, ".");
    config.keepStr2IndPath(path);
    ASSERT_TRUE(config.save());
    // A key added to an existing section goes directly below its heading, before DataQueueSize,
    // whereas the absent General section goes to the end.
    EXPECT_EQ(read("work/pco.ini"),
              "[Viewers]\nStr2IndPath=.\nDataQueueSize=10\n\n[General]\nDataSize=2300\n\n");
}

TEST_F(TraceViewerConfigTest, reloadingTakesTheFilesTableDirectoryOverTheProgramsOwn)
{
    write("work/pco.ini", "[General]\nDataSize=100\n[Viewers]\nDataQueueSize=10\nStr2IndPath=/first\n");
    TraceViewerConfig config(systemFile());
    testing::internal::CaptureStdout();
    ASSERT_EQ(config.open(nullptr), 0);
    EXPECT_EQ(config.str2indPath(), "/first");
    // From here the object holds a value of its own that differs from both the old and the new
    // file, so the checks below can tell the three apart.
    config.keepStr2IndPath("/mine");
    write("work/pco.ini", "[Viewers]\nStr2IndPath=/second\nDataQueueSize=20\n");
    EXPECT_TRUE(config.reload());
    EXPECT_EQ(config.str2indPath(), "/mine") << "a plain reload keeps the program's value";
    EXPECT_EQ(config.reloadStr2IndPath(), "/second");
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sourcing pco.ini ...\n") << "reloads print nothing";

    write("work/pco.ini", "[Viewers]\nStr2IndPath=" + std::string(600, 'p') + "\n");
    // The directory is cut as well: 499 of the 600 characters remain.
    EXPECT_EQ(config.reloadStr2IndPath(), std::string(499, 'p'));
}

} // namespace
