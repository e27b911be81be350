/*
 * Feeds a byte stream to the splitter in various pieces and compares the lines and notes it hands
 * back. Input goes in through feed(), complete lines come out through takeLines() and complaints
 * about overlong lines through takeNotes(). The splitter keeps an unfinished line between calls
 * until its end arrives or reset() drops it.
 */
#include "position/GpsdLineSplitter.h"

#include <gtest/gtest.h>

#include <cstring>
#include <string>
#include <vector>

namespace {

using Lines = std::vector<std::string>;

const std::string tpv = R"({"class":"TPV","device":"/dev/pts/4","mode":3,"lat":52.52,"lon":13.405})";
const std::string sky = R"({"class":"SKY","uSat":7})";

Lines feedInPieces(const std::string& stream, std::size_t pieceSize)
{
    GpsdLineSplitter splitter;
    Lines lines;
    // substr() shortens the last piece by itself when the stream length is no multiple of the
    // piece size. Lines are taken after each feed, so the order across calls is checked too.
    for (std::size_t at = 0; at < stream.size(); at += pieceSize) {
        splitter.feed(std::string_view(stream).substr(at, pieceSize));
        for (std::string& line : splitter.takeLines())
            lines.push_back(std::move(line));
    }
    EXPECT_TRUE(splitter.takeNotes().empty());
    return lines;
}

TEST(GpsdLineSplitter, GivesTheSameLinesWhateverTheReadsAre)
{
    // Mixes both line ends, an empty line that must vanish and an unfinished line that must not be
    // delivered. Pieces of one byte also separate a carriage return from its line feed.
    const std::string stream = tpv + "\r\n" + sky + "\r\n\r\n" + tpv + "\n" + sky + "\r\n" + "{\"class\":";
    for (std::size_t pieceSize : {std::size_t{1}, std::size_t{2}, std::size_t{7}, stream.size()})
        EXPECT_EQ(feedInPieces(stream, pieceSize), (Lines{tpv, sky, tpv, sky})) << "pieces of " << pieceSize;
}

TEST(GpsdLineSplitter, DiscardsAnOverlongLineWholeWithOneNote)
{
    GpsdLineSplitter splitter;
    splitter.feed(tpv + "\n{\"class\":\"TPV\",\"junk\":\"");
    // Ten times the limit without a line end, in reads of 4 KiB.
    const std::string noise(4096, 'x');
    for (int i = 0; i < 160; ++i)
        splitter.feed(noise);
    // The first two characters still belong to the overlong line and go with it; reading resumes
    // after its line feed.
    splitter.feed("\"}\r\n" + sky + "\n");
    EXPECT_EQ(splitter.takeLines(), (Lines{tpv, sky}));
    const Lines notes = splitter.takeNotes();
    ASSERT_EQ(notes.size(), 1u);
    EXPECT_NE(notes.front().find("longer than 65536"), std::string::npos) << notes.front();
}

TEST(GpsdLineSplitter, KeepsALineOfExactlyTheLimitAndRefusesOneByteMore)
{
    for (const char* lineEnd : {"\n", "\r\n"}) {
        GpsdLineSplitter splitter;
        // The limit does not count the line end: with a carriage return, 65537 bytes precede the
        // line feed and the line is still kept.
        const std::string longest(GpsdLineSplitter::kMaxLineLength, 'a');
        splitter.feed(longest + lineEnd + longest + "b" + lineEnd + sky + lineEnd);
        EXPECT_EQ(splitter.takeLines(), (Lines{longest, sky})) << "line end of " << std::strlen(lineEnd);
        EXPECT_EQ(splitter.takeNotes().size(), 1u);
    }
}

TEST(GpsdLineSplitter, ResetForgetsThePartialLine)
{
    GpsdLineSplitter splitter;
    splitter.feed("{\"class\":\"TP");
    splitter.reset();
    splitter.feed(sky + "\n");
    EXPECT_EQ(splitter.takeLines(), (Lines{sky}));

    // A reset inside an overlong line ends the discarding as well.
    splitter.feed(std::string(GpsdLineSplitter::kMaxLineLength + 10, 'x'));
    splitter.reset();
    splitter.feed(tpv + "\n");
    EXPECT_EQ(splitter.takeLines(), (Lines{tpv}));
}

} // namespace
