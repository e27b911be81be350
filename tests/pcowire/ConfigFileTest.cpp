/*
 * Checks ConfigFile against real files on disk, from parsing and lookup through pinning and
 * merging to saving. Tests with files build a TempDirectory first, point the ConfigFile at a path
 * inside it and compare formatted() or the bytes read back with exact text. The parameterized
 * suites take a row naming the input and the expected result, while the merge tests rewrite the
 * file between load and save to play a second writer. LoweredLimit makes a save fail for real, so
 * that the old file, the leftovers and a retry can be checked.
 */
#include "pcowire/ConfigFile.h"

#include <gtest/gtest.h>

#include <csignal>
#include <filesystem>
#include <fstream>
#include <ostream>
#include <sstream>
#include <string>
#include <sys/resource.h>
#include <sys/stat.h>

namespace {

namespace fs = std::filesystem;

class TempDirectory {
  public:
    // mkdtemp replaces the X characters in the array itself, so pattern has to be a writable array
    // and holds the real directory name afterwards.
    TempDirectory()
    {
        char pattern[] = "/tmp/config-file-XXXXXX";
        if (::mkdtemp(pattern) != nullptr)
            path_ = pattern;
    }
    ~TempDirectory() { fs::remove_all(path_); }
    std::string file(const std::string& name) const { return (path_ / name).string(); }
    // Counts direct entries of the directory, so the save tests can detect a temporary file left
    // behind.
    std::size_t entryCount() const
    {
        return static_cast<std::size_t>(std::distance(fs::directory_iterator(path_), {}));
    }

  private:
    fs::path path_;
};

void writeFile(const std::string& path, const std::string& content)
{
    // The stream is a temporary that is destroyed at the end of this statement, so the content is
    // flushed and closed before the function returns. An existing file is truncated first.
    std::ofstream(path, std::ios::binary) << content;
}

std::string readFile(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::stringstream content;
    content << in.rdbuf();
    return content.str();
}

// The content is written to a file and loaded, and held is compared with formatted(), which ends a
// section with an empty line.
struct ReadCase {
    const char* name;
    std::string content;
    std::string held; // what save would write
};

// Test names in ctest show the case name rather than the bytes of the row.
void PrintTo(const ReadCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConfigFileReadTest : public testing::TestWithParam<ReadCase> {};

TEST_P(ConfigFileReadTest, holdsWhatTheLinesSay)
{
    TempDirectory directory;
    writeFile(directory.file("x.ini"), GetParam().content);
    ConfigFile config;
    config.setFileName(directory.file("x.ini"));
    ASSERT_TRUE(config.load(true));
    EXPECT_EQ(config.formatted(), GetParam().held);
}

// A repeated entry moves to the end: k=1, j=0, k=2 gives j=0, k=2. A reopened section gains
// entries in its first place, so m=2 joins x=1 under [B] ahead of [A]. Entries under [] are
// dropped and leave the k=1 of [A] alone. In the long line, 2047 filler characters precede "y=z",
// and that tail must not be read as an entry of its own. A value of 623 characters is kept and one
// of 624 is dropped without harming its neighbours.
INSTANTIATE_TEST_SUITE_P(
    Lines, ConfigFileReadTest,
    testing::Values(
        ReadCase{"blanksInsideBrackets", "[  Viewers  ]\nStr2IndPath=/t\n", "[Viewers]\nStr2IndPath=/t\n\n"},
        ReadCase{"blanksAroundEqualsStay", "[Viewers]\nStr2IndPath = /t\n",
                 "[Viewers]\nStr2IndPath = /t\n\n"},
        ReadCase{"furtherEqualsInValue", "[A]\nk=a=b=c\n", "[A]\nk=a=b=c\n\n"},
        ReadCase{"entriesBeforeFirstSection", "k=v\n[A]\nj=w\n", "[A]\nj=w\n\n"},
        ReadCase{"emptyNameOrValue", "[A]\n=v\nk=\nj=1\n", "[A]\nj=1\n\n"},
        ReadCase{"commentWithEqualsIsAnEntry", "[A]\n; note=x\n# plain comment\n", "[A]\n; note=x\n\n"},
        ReadCase{"laterDuplicateWinsAtTheEnd", "[A]\nk=1\nj=0\nk=2\n", "[A]\nj=0\nk=2\n\n"},
        ReadCase{"carriageReturns", "[A]\r\nk=v\r\n", "[A]\nk=v\n\n"},
        ReadCase{"emptyAndPlainLines", "\n\n[A]\n\njunk\nk=v", "[A]\nk=v\n\n"},
        ReadCase{"sectionsInOrderOfFirstEntry", "[Empty]\n[B]\nx=1\n[A]\nk=v\n[B]\nm=2\n",
                 "[B]\nx=1\nm=2\n\n[A]\nk=v\n\n"},
        ReadCase{"emptySectionName", "[A]\nk=1\n[]\nk=2\n", "[A]\nk=1\n\n"},
        ReadCase{"restOfALongLineIsNoLine", "[A]\n" + std::string(2047, 'x') + "y=z\nk=v\n", "[A]\nk=v\n\n"},
        ReadCase{"valueLengthLimit",
                 "[A]\nk=" + std::string(623, 'v') + "\nj=" + std::string(624, 'v') + "\n",
                 "[A]\nk=" + std::string(623, 'v') + "\n\n"}),
    [](const testing::TestParamInfo<ReadCase>& info) { return info.param.name; });

TEST(ConfigFileLookupTest, failedLookupsSayWhatIsMissing)
{
    ConfigFile config;
    // The trailing blank belongs to the entry name, so the lookup without it in the next line has
    // to miss.
    ASSERT_TRUE(config.setValue("Viewers", "Str2IndPath ", "/t", true));
    EXPECT_EQ(config.getValue("Viewers", "Str2IndPath"), "");
    // A missing entry in a known section reports "value", whereas an unknown section reports
    // "key", as the wrongly cased "viewers" does below.
    EXPECT_EQ(config.errorText(), "Unable to locate specified value.");
    EXPECT_EQ(config.getValue("viewers", "Str2IndPath "), "") << "names are case-sensitive";
    EXPECT_EQ(config.errorText(), "Unable to locate specified key.");
    EXPECT_FALSE(config.isPinned("Viewers", "other"));
    EXPECT_EQ(config.errorText(), "Unable to locate specified value.");
    EXPECT_FALSE(config.setPinned("Other", "x", true));
    EXPECT_EQ(config.errorText(), "Unable to locate specified key.");
    EXPECT_FALSE(config.removeValue("Viewers", "other"));
    EXPECT_EQ(config.findSection("Viewers"), 0);
    EXPECT_EQ(config.findEntry(0, "Str2IndPath "), 0);
    // With a single section, index 0 is the valid one. The indexes -1 and 1 lie just outside on
    // either side and must give -1 instead of reading out of bounds.
    EXPECT_EQ(config.findEntry(-1, "Str2IndPath "), -1);
    EXPECT_EQ(config.findEntry(1, "Str2IndPath "), -1);
}

// The flag create is passed on to setValue, and stored is the result expected from it.
struct SetCase {
    const char* name;
    std::string section;
    std::string entry;
    std::string value;
    bool create;
    bool stored;
};

// Test names in ctest show the case name rather than the bytes of the row.
void PrintTo(const SetCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConfigFileSetTest : public testing::TestWithParam<SetCase> {};

TEST_P(ConfigFileSetTest, storesOnlyValidTextsAndChangesNothingOtherwise)
{
    ConfigFile config;
    ASSERT_TRUE(config.setValue("A", "k", "v", true));
    // Taken after A/k=v is in place, so a refused call can be shown to leave the whole content
    // unchanged, not merely the entry it named.
    const std::string before = config.formatted();
    const SetCase& c = GetParam();
    EXPECT_EQ(config.setValue(c.section, c.entry, c.value, c.create), c.stored);
    if (c.stored) {
        EXPECT_EQ(config.getValue(c.section, c.entry), c.value);
    } else {
        EXPECT_EQ(config.formatted(), before);
    }
}

// Names share the 623-character limit that the read cases show for values. Without create, a
// missing section or entry is refused, but an existing entry may still be overwritten, as k=w
// shows.
INSTANTIATE_TEST_SUITE_P(Values, ConfigFileSetTest,
                         testing::Values(SetCase{"emptyValue", "A", "k", "", true, false},
                                         SetCase{"emptySection", "", "k", "v", true, false},
                                         SetCase{"nameOf624", "A", std::string(624, 'n'), "v", true, false},
                                         SetCase{"nameOf623", "A", std::string(623, 'n'), "v", true, true},
                                         SetCase{"sectionNeedsCreate", "B", "k", "v", false, false},
                                         SetCase{"entryNeedsCreate", "A", "j", "v", false, false},
                                         SetCase{"existingEntryWithoutCreate", "A", "k", "w", false, true},
                                         SetCase{"newSection", "B", "k", "v", true, true}),
                         [](const testing::TestParamInfo<SetCase>& info) { return info.param.name; });

// Creating an entry leaves it unpinned, and overwriting it pins it. The integer setter follows the
// same rule and stores decimal text, so -42 reads back as "-42".
TEST(ConfigFilePinTest, onlyOverwritingPins)
{
    ConfigFile config;
    ASSERT_TRUE(config.setValue("A", "k", "1", true));
    EXPECT_FALSE(config.isPinned("A", "k"));
    ASSERT_TRUE(config.setIntValue("A", "k", -42, false));
    EXPECT_TRUE(config.isPinned("A", "k"));
    EXPECT_EQ(config.getValue("A", "k"), "-42");
    ASSERT_TRUE(config.setPinned("A", "k", false));
    EXPECT_FALSE(config.isPinned("A", "k"));
}

TEST(ConfigFileMergeTest, savingKeepsPinnedValuesAndTakesOverTheRest)
{
    TempDirectory directory;
    const std::string path = directory.file("pco.ini");
    writeFile(path, "[A]\nk=file\nm=file\n");
    ConfigFile config;
    config.setFileName(path);
    ASSERT_TRUE(config.load(false));
    // Overwriting the loaded k pins it, while m stays unpinned. This difference decides which of
    // the two survives the save below.
    ASSERT_TRUE(config.setValue("A", "k", "program", false));

    // Plays another program changing the file after it was loaded. The save has to read it again:
    // pinned k stays "program", unpinned m becomes "other", and the new n and [B] are taken over.
    writeFile(path, "[A]\nk=other\nm=other\nn=new\n[B]\nb=1\n");
    ASSERT_TRUE(config.save());
    EXPECT_EQ(readFile(path), "[A]\nk=program\nm=other\nn=new\n\n[B]\nb=1\n\n");

    writeFile(path, "[A]\nk=third\n");
    // Without the pin, the next load is free to replace "program" with the value from the file.
    ASSERT_TRUE(config.setPinned("A", "k", false));
    ASSERT_TRUE(config.load(true));
    EXPECT_EQ(config.getValue("A", "k"), "third");
}

TEST(ConfigFileMergeTest, aSectionWhoseEntriesWereRemovedIsNotWritten)
{
    TempDirectory directory;
    const std::string path = directory.file("pco.ini");
    writeFile(path, "[A]\nk=1\n[B]\nx=1\ny=2\nz=3\n");
    ConfigFile config;
    config.setFileName(path);
    ASSERT_TRUE(config.load(true));
    // Saving takes over entries it finds in the file, so the file is emptied first. Otherwise the
    // removed k and y could come back from it.
    writeFile(path, "");
    ASSERT_TRUE(config.removeValue("A", "k"));
    // Removes an entry from the middle, so that x and z must keep their order, while [A] loses its
    // last entry and disappears from the output.
    ASSERT_TRUE(config.removeValue("B", "y"));
    ASSERT_TRUE(config.save());
    EXPECT_EQ(readFile(path), "[B]\nx=1\nz=3\n\n");
}

TEST(ConfigFileDefaultTest, readsTheDefaultFileAndSavesUnderTheConfiguredName)
{
    TempDirectory directory;
    const std::string path = directory.file("x.ini");
    // The file exists solely under the ".default" name, which forces the load to fall back to it.
    writeFile(path + ".default", "[A]\nk=d\n");
    ConfigFile config;
    config.setFileName(path);
    testing::internal::CaptureStdout();
    ASSERT_TRUE(config.load(false));
    ASSERT_TRUE(config.load(true));
    // The two loads differ in their flag, and together they must print a single line. It names the
    // configured path, not the default file that was actually read.
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "sourcing " + path + " ...\n");
    EXPECT_EQ(config.getValue("A", "k"), "d");

    ASSERT_TRUE(config.setValue("A", "k", "mine", false));
    ASSERT_TRUE(config.save());
    // The save creates the configured file and must leave the default file as it was.
    EXPECT_EQ(readFile(path), "[A]\nk=mine\n\n");
    EXPECT_EQ(readFile(path + ".default"), "[A]\nk=d\n");
}

TEST(ConfigFileDefaultTest, withoutAnyFileLoadingFails)
{
    TempDirectory directory;
    ConfigFile config;
    EXPECT_FALSE(config.load(false)) << "no file name";
    config.setFileName(directory.file("absent.ini"));
    EXPECT_FALSE(config.load(false));
    EXPECT_EQ(config.errorText(), "Unable to open ini file.");
    // An empty name yields the directory path itself. Opening a directory for reading can succeed
    // on Linux, so a successful open alone does not prove there is a file to load.
    config.setFileName(directory.file(""));
    EXPECT_FALSE(config.load(false)) << "a directory is no configuration file";
}

TEST(ConfigFileSaveTest, replacesTheFileKeepingItsModeAndLinks)
{
    TempDirectory directory;
    const std::string target = directory.file("real.ini");
    writeFile(target, "[A]\nk=1\n");
    ::chmod(target.c_str(), 0640);
    // The configuration is reached through a link. Replacing the link itself with a regular file
    // would leave real.ini with its old content.
    fs::create_symlink(target, directory.file("pco.ini"));
    ConfigFile config;
    config.setFileName(directory.file("pco.ini"));
    ASSERT_TRUE(config.load(true));
    ASSERT_TRUE(config.setValue("A", "k", "2", false));
    ASSERT_TRUE(config.save());
    EXPECT_TRUE(fs::is_symlink(directory.file("pco.ini")));
    EXPECT_EQ(readFile(target), "[A]\nk=2\n\n");
    struct stat info {};
    ASSERT_EQ(::stat(target.c_str(), &info), 0);
    // stat follows links and is given the target here. The mask drops the file type bits, leaving
    // the permissions set by chmod above.
    EXPECT_EQ(info.st_mode & 0777, 0640u);
    // The two entries are real.ini and the link to it.
    EXPECT_EQ(directory.entryCount(), 2u) << "no new file left beside the old one";
}

// Lowers one resource limit of this process for the life of the object. The limits make
// real system calls fail: file writes beyond a size, and opening any new descriptor.
class LoweredLimit {
  public:
    LoweredLimit(int resource, rlim_t value) : resource_(resource)
    {
        ::getrlimit(resource_, &saved_);
        rlimit lowered = saved_;
        // Lowers the soft limit and keeps the hard one, so the destructor can raise it again
        // without privileges.
        lowered.rlim_cur = value;
        ::setrlimit(resource_, &lowered);
        // Exceeding RLIMIT_FSIZE raises SIGXFSZ, which ends the process by default. With the
        // signal ignored, the write fails with an error that save can report.
        previousHandler_ = std::signal(SIGXFSZ, SIG_IGN);
    }
    ~LoweredLimit()
    {
        ::setrlimit(resource_, &saved_);
        std::signal(SIGXFSZ, previousHandler_);
    }

  private:
    int resource_;
    rlimit saved_{};
    void (*previousHandler_)(int);
};

struct FailedSaveCase {
    const char* name;
    int resource;
    rlim_t limit;
};

// Test names in ctest show the case name rather than the bytes of the row.
void PrintTo(const FailedSaveCase& c, std::ostream* out)
{
    *out << c.name;
}

class ConfigFileFailedSaveTest : public testing::TestWithParam<FailedSaveCase> {};

TEST_P(ConfigFileFailedSaveTest, leavesTheOldFileAsItWas)
{
    TempDirectory directory;
    const std::string path = directory.file("pco.ini");
    const std::string old = "[General]\nServerName=PCOS\n[Viewers]\nStr2IndPath=/tables\n";
    writeFile(path, old);
    ConfigFile config;
    config.setFileName(path);
    ASSERT_TRUE(config.load(true));
    // The twenty entries add 970 bytes of text, well past the 100-byte limit, so the write breaks
    // off partway instead of fitting.
    for (int i = 0; i < 20; ++i)
        ASSERT_TRUE(config.setValue("Viewers", "Entry" + std::to_string(i), std::string(40, 'v'), true));

    bool saved = true;
    {
        // The inner block ends the limit before the checks below, which need to open files
        // themselves. With a descriptor limit of 0 even reading the old file would fail.
        LoweredLimit limit(GetParam().resource, GetParam().limit);
        saved = config.save();
    }
    EXPECT_FALSE(saved);
    EXPECT_EQ(readFile(path), old);
    EXPECT_EQ(directory.entryCount(), 1u) << "the unfinished new file is removed";

    // The failed save must keep the changes in memory, so that a retry under normal limits writes
    // them.
    EXPECT_TRUE(config.save()) << "the next save succeeds";
    EXPECT_EQ(readFile(path), config.formatted());
}

// RLIMIT_FSIZE lets the new file be created but stops its growth at 100 bytes. RLIMIT_NOFILE at 0
// refuses new descriptors while those already open stay usable.
INSTANTIATE_TEST_SUITE_P(Faults, ConfigFileFailedSaveTest,
                         testing::Values(FailedSaveCase{"writeFailsHalfway", RLIMIT_FSIZE, 100},
                                         FailedSaveCase{"newFileRefused", RLIMIT_NOFILE, 0}),
                         [](const testing::TestParamInfo<FailedSaveCase>& info) { return info.param.name; });

} // namespace
