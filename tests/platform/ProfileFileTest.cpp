/*
 * Checks the reading and editing of INI text, in memory and on disk. A ProfileFile is built from
 * the whole text; value() looks up a key, setValue() changes or adds a line, and text() gives the
 * result for a byte-for-byte comparison. The static readString, writeString and sectionNames work
 * on a path instead. For these, ProfileFileOnDisk provides a fresh folder for each test and a path
 * in it.
 */
#include "platform/ProfileFile.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <filesystem>
#include <fstream>
#include <sstream>

namespace {

class ProfileFileOnDisk : public testing::Test {
  protected:
    void SetUp() override
    {
        char pattern[] = "/tmp/profileXXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        folder_ = pattern;
        // Only the path is set here. The file does not exist until a test writes it, which the
        // missing-file checks rely on.
        path_ = (folder_ / "KVT_Env.ini").string();
    }
    void TearDown() override { std::filesystem::remove_all(folder_); }

    // Opening for output empties the file first, so each call replaces the earlier content.
    void write(const std::string& text) { std::ofstream(path_, std::ios::binary) << text; }
    std::string content() const
    {
        std::ifstream file(path_, std::ios::binary);
        std::ostringstream text;
        text << file.rdbuf();
        return text.str();
    }

    std::filesystem::path folder_;
    std::string path_;
};

TEST(ProfileFile, readsSectionsAndKeysIgnoringCaseBlanksAndQuotes)
{
    // The text holds one trap per line. Of a repeated key the first counts, so "AT" wins over
    // "second". Quotes are removed only as a pair and protect the blanks inside them, while a
    // single one, as in Half, stays part of the value.
    const ProfileFile file("stray=before any section\r\n"
                           "[Kvt]\r\n"
                           "; Kvt_Interface=commented\r\n"
                           "  kvt_interface =  AT  \r\n"
                           "KVT_INTERFACE=second\r\n"
                           "Quoted=\"  two words \"\r\n"
                           "Half=\"open\r\n"
                           "Empty=\r\n"
                           "[ ComPort ]\r\n"
                           "BAUDRATE=115200\r\n"
                           "[KVT]\r\n"
                           "LATE=in the second KVT section\r\n"
                           "LastLine=no break");
    // Names keep their spelling but lose the blanks inside the brackets, and a section that occurs
    // twice is listed twice.
    EXPECT_EQ(file.sectionNames(), (std::vector<std::string>{"Kvt", "ComPort", "KVT"}));
    EXPECT_EQ(file.value("KVT", "KVT_INTERFACE"), "AT");
    EXPECT_EQ(file.value("kvt", "quoted"), "  two words ");
    EXPECT_EQ(file.value("KVT", "Half"), "\"open");
    // A key with nothing after "=" has an empty value, which differs from a key that is not there
    // and gives nullopt.
    EXPECT_EQ(file.value("KVT", "Empty"), "");
    EXPECT_EQ(file.value("comport", "baudrate"), "115200");
    // Only the first section of a name counts, and nothing outside a section is a key.
    EXPECT_EQ(file.value("KVT", "LATE"), std::nullopt);
    EXPECT_EQ(file.value("KVT", "stray"), std::nullopt);
    EXPECT_EQ(file.value("KVT", "; Kvt_Interface"), std::nullopt);
    EXPECT_EQ(file.value("PCO", "PCO_DIR"), std::nullopt);
}

TEST(ProfileFile, changingAKeyKeepsEveryOtherByte)
{
    const std::string before =
        "; settings\r\n[KVT]\r\n  Interval = 5 ; note\r\nOther=x\r\n\r\n[PCO]\r\nA=1\r\n";
    ProfileFile file(before);
    // The line is written anew: "  Interval = 5 ; note" becomes "Interval=250". Indent, blanks and
    // note go, but the file's spelling of the key and its line break stay.
    ASSERT_TRUE(file.setValue("kvt", "INTERVAL", "250"));
    EXPECT_EQ(file.text(), "; settings\r\n[KVT]\r\nInterval=250\r\nOther=x\r\n\r\n[PCO]\r\nA=1\r\n");

    ProfileFile unchanged(before);
    ASSERT_TRUE(unchanged.setValue("KVT", "OTHER", "x"));
    EXPECT_EQ(unchanged.text(), before) << "an equal value leaves its line alone";
}

TEST(ProfileFile, addsKeysAtTheEndOfTheirSectionAndNewSectionsAtTheEnd)
{
    // NEW goes after A=1 and before the empty line, so the gap between the sections is kept. B=2
    // has no line break at the end of the file, so it needs one before C=3 can follow.
    ProfileFile file("[KVT]\nA=1\n\n[PCO]\nB=2");
    ASSERT_TRUE(file.setValue("KVT", "NEW", ""));
    ASSERT_TRUE(file.setValue("pco", "C", "3"));
    ASSERT_TRUE(file.setValue("COMPORT", "BAUDRATE", ""));
    EXPECT_EQ(file.text(), "[KVT]\nA=1\nNEW=\n\n[PCO]\nB=2\nC=3\n[COMPORT]\nBAUDRATE=\n");

    ProfileFile windows("[KVT]\r\nA=1\r\n");
    ASSERT_TRUE(windows.setValue("PCO", "PCO_DIR", ""));
    EXPECT_EQ(windows.text(), "[KVT]\r\nA=1\r\n[PCO]\r\nPCO_DIR=\r\n")
        << "new lines follow the file's breaks";
}

TEST(ProfileFile, refusesWhatALineCannotHold)
{
    const std::string before = "[KVT]\nA=1\n";
    ProfileFile file(before);
    // Each of these would read back as something else. A line break splits the value, "A=B" would
    // be key A, a leading ";" or "[" makes a comment or a section, "]" ends the section name
    // early, and a blank before a key is dropped on reading.
    for (auto [section, key, value] : {std::tuple{"KVT", "A", "two\nlines"},
                                       {"KVT", "A=B", "x"},
                                       {"KVT", ";A", "x"},
                                       {"KVT", "[A", "x"},
                                       {"K]VT", "A", "x"},
                                       {"", "A", "x"},
                                       {"KVT", "", "x"},
                                       {"KVT", " A", "x"},
                                       {"KVT", "A", "cr\rin it"}})
        EXPECT_FALSE(file.setValue(section, key, value)) << section << "/" << key;
    EXPECT_EQ(file.text(), before);
}

// Settings written with a comment after the value: the comment begins at a ';' after a blank.
TEST(ProfileFile, aTrailingCommentIsCutFromAValue)
{
    // In "a;b ;c" the first ";" follows a letter and stays, while the second follows a blank and
    // starts the comment. A ";" at the very start counts as a comment too, and blanks around the
    // remaining value are cut.
    for (auto [value, wanted] : {std::pair{"/dev/ttyUSB2      ; the AT port", "/dev/ttyUSB2"},
                                 {"115200\t; the rate", "115200"},
                                 {"  AUTO  ", "AUTO"},
                                 {"; only a comment", ""},
                                 {"a;b ;c", "a;b"},
                                 {"", ""}})
        EXPECT_EQ(ProfileFile::withoutTrailingComment(value), wanted) << value;
}

TEST_F(ProfileFileOnDisk, profileFunctionsReadAndWriteTheFile)
{
    // Nothing has been written yet, so a missing file reads as one without sections, and a lookup
    // in it gives the default.
    EXPECT_TRUE(ProfileFile::sectionNames(path_).empty()) << "missing file";
    EXPECT_EQ(ProfileFile::readString(path_, "KVT", "KVT_INTERFACE", "DEFAULT"), "DEFAULT");

    write("no section here\n");
    EXPECT_TRUE(ProfileFile::sectionNames(path_).empty());

    write("# keep\n[KVT]\nKVT_INTERFACE=AT\n");
    ASSERT_TRUE(ProfileFile::writeString(path_, "COMPORT", "BAUDRATE", ""));
    EXPECT_EQ(content(), "# keep\n[KVT]\nKVT_INTERFACE=AT\n[COMPORT]\nBAUDRATE=\n");
    // The key exists with an empty value, so the default must not step in.
    EXPECT_EQ(ProfileFile::readString(path_, "COMPORT", "BAUDRATE", "DEFAULT"), "");
    EXPECT_EQ(ProfileFile::readString(path_, "kvt", "kvt_interface", "DEFAULT"), "AT");

    std::filesystem::remove(path_);
    ASSERT_TRUE(ProfileFile::writeString(path_, "PCO", "PCO_DIR", "C:\\tools"));
    EXPECT_EQ(content(), "[PCO]\nPCO_DIR=C:\\tools\n") << "a missing file is created";
    // Counts the entries of the folder: only the settings file may be there, so a helper file used
    // while writing must be gone.
    EXPECT_EQ(std::distance(std::filesystem::directory_iterator(folder_), {}), 1) << "no temporary file left";
}

// A shared environment file reached through a link gets the key; the link stays a link.
TEST_F(ProfileFileOnDisk, writingThroughASymbolicLinkChangesItsTargetAndKeepsTheLink)
{
    std::filesystem::create_directory(folder_ / "shared");
    const std::filesystem::path target = folder_ / "shared" / "env.ini";
    std::ofstream(target) << "[KVT]\nKVT_INTERFACE=AT\n";
    // path_ is now the link, so writeString is given the link and content() reads the target
    // through it.
    std::filesystem::create_symlink(target, path_);
    ASSERT_TRUE(ProfileFile::writeString(path_, "COMPORT", "BAUDRATE", ""));
    // Putting a new file in place under path_ would replace the link and leave the shared file
    // unchanged.
    EXPECT_TRUE(std::filesystem::is_symlink(path_));
    EXPECT_EQ(content(), "[KVT]\nKVT_INTERFACE=AT\n[COMPORT]\nBAUDRATE=\n");
}

TEST_F(ProfileFileOnDisk, aFileThatCannotBeWrittenStaysAsItWas)
{
    write("[KVT]\nA=1\n");
    // The folder does not exist, so the write must fail rather than create it.
    const std::string inMissingFolder = (folder_ / "missing" / "KVT_Env.ini").string();
    EXPECT_FALSE(ProfileFile::writeString(inMissingFolder, "KVT", "A", "2"));
    EXPECT_FALSE(std::filesystem::exists(inMissingFolder));
    // The file of the same name in the existing folder must not have received the value instead.
    EXPECT_EQ(content(), "[KVT]\nA=1\n");
}

} // namespace
