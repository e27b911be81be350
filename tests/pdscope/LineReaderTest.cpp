/*
 * Checks that LineReader cuts the bytes of a file descriptor into lines. InputFile supplies a
 * descriptor for exact bytes, readAll joins the pieces that next() hands out back into whole
 * lines, and the tests compare those with the expected ones. The same content runs through several
 * buffer sizes, so that a line or its end can fall across two reads. The last test uses a
 * descriptor that opens but cannot be read.
 */
#include "pdscope/LineReader.h"

#include <gtest/gtest.h>

#include <cstdlib>
#include <fcntl.h>
#include <string>
#include <unistd.h>
#include <utility>
#include <vector>

namespace {

// A temporary file holding the given bytes, opened for reading.
class InputFile {
  public:
    explicit InputFile(const std::string& content)
    {
        char path[] = "/tmp/pdscope-linereader-XXXXXX";
        // mkstemp writes the chosen name into path, hence the writable array. The name is unlinked
        // at once; the open descriptor keeps the bytes alive until the destructor closes it.
        fd = ::mkstemp(path);
        ::unlink(path);
        EXPECT_EQ(::write(fd, content.data(), content.size()), static_cast<ssize_t>(content.size()));
        ::lseek(fd, 0, SEEK_SET);
    }
    ~InputFile() { ::close(fd); }
    int get() const { return fd; }

  private:
    int fd = -1;
};

std::vector<std::string> readAll(int fd, std::size_t capacity)
{
    LineReader reader(fd, capacity);
    std::vector<std::string> lines;
    std::string current;
    std::string_view piece;
    bool lineEnds = false;
    while (reader.next(piece, lineEnds)) {
        EXPECT_LE(piece.size(), capacity);
        current.append(piece);
        // A piece without lineEnds is only part of a line, so it stays in current until the end
        // arrives; exchange then leaves current empty for the next line.
        if (lineEnds)
            lines.push_back(std::exchange(current, {}));
    }
    // Text after the last line feed must still be reported with lineEnds set, or it would be left
    // over here.
    EXPECT_TRUE(current.empty()) << "last line never ended";
    EXPECT_FALSE(reader.failed());
    return lines;
}

struct SplitCase {
    const char* name;
    std::string content;
    std::vector<std::string> lines;
};

class LineSplitting : public ::testing::TestWithParam<SplitCase> {};

TEST_P(LineSplitting, givesLinesWithoutTheirEnds)
{
    // Small buffers cut lines into pieces anywhere, also between a CR and its LF.
    for (std::size_t capacity : {std::size_t{2}, std::size_t{3}, std::size_t{65536}}) {
        InputFile file(GetParam().content);
        EXPECT_EQ(readAll(file.get(), capacity), GetParam().lines) << "capacity " << capacity;
    }
}

INSTANTIATE_TEST_SUITE_P(
    Endings, LineSplitting,
    ::testing::Values(SplitCase{"empty", "", {}},
                      SplitCase{"lfAndCrLfMixed", "a\r\nbc\nd\r\n", {"a", "bc", "d"}},
                      SplitCase{"lastLineWithoutEnd", "a\nlast", {"a", "last"}},
                      SplitCase{"emptyLines", "\n\r\n\n", {"", "", ""}},
                      SplitCase{"onlyTheCrBeforeLfBelongsToTheEnd", "x\r\r\n\ry\r\n", {"x\r", "\ry"}},
                      SplitCase{"loneCrAtEndStays", "a\nz\r", {"a", "z\r"}},
                      SplitCase{"nulBytesKept",
                                std::string("a\0b\n\0\n", 6),
                                {std::string("a\0b", 3), std::string("\0", 1)}}),
    [](const auto& info) { return std::string(info.param.name); });

TEST(LineReader, longLineComesInPiecesNoLargerThanTheBuffer)
{
    // At 1024 bytes a piece, 300000 bytes need at least 293 calls of next().
    const std::string longLine(300000, 'x');
    InputFile file("short\n" + longLine + "\r\nafter\r");
    EXPECT_EQ(readAll(file.get(), 1024), (std::vector<std::string>{"short", longLine, "after\r"}));
}

TEST(LineReader, readErrorIsReported)
{
    // A directory can be opened but read() on it fails. next() returns false as it does at the end
    // of a file, so only failed() tells the two apart.
    const int directory = ::open("/tmp", O_RDONLY | O_DIRECTORY);
    ASSERT_GE(directory, 0);
    LineReader reader(directory);
    std::string_view piece;
    bool lineEnds = false;
    EXPECT_FALSE(reader.next(piece, lineEnds));
    EXPECT_TRUE(reader.failed());
    ::close(directory);
}

} // namespace
