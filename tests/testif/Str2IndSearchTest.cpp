/*
 * Checks the search for a table file of a given version in a directory tree. Each test builds its
 * tree in a fresh temporary directory, then runs either one walk with an optional directory filter
 * or the two-pass search, which tries trace directories first and everything afterwards. Both
 * forms take the same atomic flag, which lets a caller stop them.
 */
#include "testif/Str2IndSearch.h"

#include <gtest/gtest.h>

#include <atomic>
#include <filesystem>
#include <fstream>
#include <string>

namespace {

namespace fs = std::filesystem;

class Str2IndSearchTest : public testing::Test {
  protected:
    void SetUp() override
    {
        // A writable array, because mkdtemp replaces the X characters in place with the name it
        // created.
        char pattern[] = "/tmp/str2ind-search-XXXXXX";
        ASSERT_NE(::mkdtemp(pattern), nullptr);
        root_ = pattern;
    }
    void TearDown() override { fs::remove_all(root_); }

    std::string table(const std::string& relative, unsigned version)
    {
        const fs::path path = root_ / relative;
        fs::create_directories(path.parent_path());
        // The version is the first line; the rest is one fixed entry. The unnamed stream closes at
        // once, so the search sees a complete file.
        std::ofstream(path) << version << "\n1\n1,,text\n";
        return path.string();
    }

    bool find(const std::string& directory, unsigned version, std::string& path, const char* filter)
    {
        return Str2IndSearch::findTable(allowed_, directory, version, path, filter);
    }

    fs::path root_;
    std::atomic<bool> allowed_{true};
};

TEST_F(Str2IndSearchTest, theFirstPassPrefersTraceDirectories)
{
    // Both files have version 100 and this one is what an unfiltered walk returns, so only the
    // filter can explain the other result.
    table("aaa/early.tab", 100);
    const std::string inTrace = table("stack/trace/v100.tab", 100);
    std::string path;
    ASSERT_TRUE(Str2IndSearch::findTableTwoPasses(allowed_, root_.string(), 100, path));
    EXPECT_EQ(path, inTrace);
    ASSERT_TRUE(find(root_.string(), 100, path, nullptr));
    EXPECT_EQ(path, root_.string() + "/aaa/early.tab");
}

TEST_F(Str2IndSearchTest, theSecondPassFindsTablesOutsideTraceDirectories)
{
    // The upper-case suffix must count as well, and the table of version 6 on the way must be
    // passed over.
    const std::string deep = table("x/y/z/deep.TAB", 5);
    table("x/y/other.tab", 6);
    std::string path = "untouched";
    // A failed search leaves the caller's path as it was.
    EXPECT_FALSE(find(root_.string(), 5, path, Str2IndSearch::kTraceDirectoryFilter));
    EXPECT_EQ(path, "untouched");
    ASSERT_TRUE(Str2IndSearch::findTableTwoPasses(allowed_, root_.string(), 5, path));
    EXPECT_EQ(path, deep);
}

TEST_F(Str2IndSearchTest, aStartDirectoryNamedTraceIsReadInTheFirstPass)
{
    const std::string inTrace = table("trace/t.tab", 8);
    std::string path;
    // Here the start directory itself matches the filter, though nothing below it does.
    ASSERT_TRUE(find((root_ / "trace").string(), 8, path, Str2IndSearch::kTraceDirectoryFilter));
    EXPECT_EQ(path, inTrace);
}

TEST_F(Str2IndSearchTest, onlyTableFilesOfTheVersionAreTaken)
{
    // Right version but wrong suffix; the next file is the reverse, and its 70 would match 7 if
    // only the beginning were compared.
    table("notes.txt", 7);
    table("other.tab", 70);
    fs::create_directories(root_ / "folder.tab");
    std::string path;
    EXPECT_FALSE(find(root_.string(), 7, path, nullptr));
    EXPECT_FALSE(find((root_ / "missing").string(), 70, path, nullptr));
    EXPECT_TRUE(find(root_.string(), 70, path, nullptr));
}

TEST_F(Str2IndSearchTest, symbolicLinksAreFollowedButNeverLoop)
{
    fs::create_directories(root_ / "a" / "b");
    // This link leads back to the root and the next one to its own parent. No table has version 3
    // yet, so the search has to walk everything and still come to an end.
    fs::create_directory_symlink(root_, root_ / "a" / "b" / "up");
    fs::create_directory_symlink(root_ / "a", root_ / "a" / "self");
    std::string path;
    EXPECT_FALSE(find(root_.string(), 3, path, nullptr));

    char elsewhere[] = "/tmp/str2ind-linked-XXXXXX";
    ASSERT_NE(::mkdtemp(elsewhere), nullptr);
    std::ofstream(std::string(elsewhere) + "/linked.tab") << "3\n1\n1,,x\n";
    fs::create_directory_symlink(elsewhere, root_ / "a" / "tables");
    EXPECT_TRUE(find(root_.string(), 3, path, nullptr));
    // The result names the way through the link, not the directory it points to.
    EXPECT_EQ(path, root_.string() + "/a/tables/linked.tab");
    // This directory lies outside root_, and TearDown would remove only the link to it.
    fs::remove_all(elsewhere);
}

TEST_F(Str2IndSearchTest, aClearedFlagEndsTheSearch)
{
    table("t.tab", 9);
    // A matching table exists, so only the flag can make the search fail.
    allowed_ = false;
    std::string path;
    EXPECT_FALSE(Str2IndSearch::findTableTwoPasses(allowed_, root_.string(), 9, path));
}

} // namespace
