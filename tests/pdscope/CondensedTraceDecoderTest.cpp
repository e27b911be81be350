/*
 * Feeds trace lines to CondensedTraceDecoder and compares the complete report. A condensed line
 * starts with a hex block digit, followed by downlink digits, a blank and uplink digits; other
 * lines are copied through. The decoder carries state from line to line, namely the last block,
 * the polls awaiting an answer, a pending TBF change and whether decoding is on, so the order of
 * the lines matters. The early suites look at single lines, the later ones at sequences in which a
 * downlink poll must be answered in a later uplink block.
 */
#include "pdscope/CondensedTraceDecoder.h"

#include <gtest/gtest.h>

#include <string>
#include <string_view>
#include <vector>

namespace {

const std::string sep = std::string(69, '-') + "\n";

// Starts with a new decoder each time, so no poll or block number leaks from one case into
// another.
std::string decode(const std::vector<std::string_view>& lines)
{
    CondensedTraceDecoder decoder;
    OutputSink out;
    for (std::string_view line : lines)
        decoder.processLine(line, out);
    return out.text();
}

// The line is a view, so a case can contain NUL bytes by giving its size; the views refer to
// string literals, which outlive the table.
struct LineCase {
    const char* name;
    std::string_view line;
    std::string expected;
};

void PrintTo(const LineCase& c, std::ostream* os)
{
    *os << c.name;
}

class SingleLine : public ::testing::TestWithParam<LineCase> {};

TEST_P(SingleLine, decodesToReport)
{
    EXPECT_EQ(decode({GetParam().line}), GetParam().expected);
}

// The downlink entry belongs to the block before the digit: 1 gives block 0, c gives 11, and 0
// wraps to 11. In these rows the upper two bits of a byte choose the payload and the next two the
// destination, so 60 is CTRL OPT for MS. The value 2 in the low digit asks for a poll, with the
// two bits above it as offset: 0e in block 10 polls 10 + 3 + 3 = 16, which is block 4 in a cycle
// of 12.
INSTANTIATE_TEST_SUITE_P(
    DownlinkBits, SingleLine,
    ::testing::Values(
        LineCase{"plainDataBlock", "100 ",
                 sep + "DL  0 | DESTINATION=NO FILT | POLL FOR BLOCK=NONE  | PAYLOAD=DATA        \n" + sep},
        LineCase{"notMsReservedBlockC", "cf4",
                 sep + "DL 11 | DESTINATION=NOT MS  | POLL FOR BLOCK=NONE  | PAYLOAD=RESERVED    \n" + sep},
        LineCase{"digitZeroIsBlock11", "060",
                 sep + "DL 11 | DESTINATION=MS      | POLL FOR BLOCK=NONE  | PAYLOAD=CTRL OPT    \n" + sep},
        LineCase{"unknownCtrlNoOpt", "590",
                 sep + "DL  4 | DESTINATION=UNKNOWN | POLL FOR BLOCK=NONE  | PAYLOAD=CTRL NO OPT \n" + sep},
        LineCase{"crcErrorHidesOtherBits", "2ff", sep + "DL  1 | CRC=ERROR\n" + sep},
        LineCase{"pollAnnouncesBlockWithOffset", "b0e",
                 sep + "DL 10 | DESTINATION=NO FILT | POLL FOR BLOCK=  4   | PAYLOAD=DATA        \n" + sep},
        LineCase{"twoEntriesInOrder", "3a0ff",
                 sep + "DL  2 | DESTINATION=MS      | POLL FOR BLOCK=NONE  | PAYLOAD=CTRL NO OPT \n" + sep +
                     "DL  2 | CRC=ERROR\n" + sep}),
    [](const auto& info) { return std::string(info.param.name); });

// The uplink entry belongs to the digit's own block, with c as block 0. The first digit of a pair
// selects the coding scheme text, and 9 has none. In the second digit the low two bits give the
// payload, and 0 there prints no entry; 4 means transmission allowed and 8 rejected. So 04 yields
// just a warning, and 0208 ignores the rejection in its second pair. Messages come after the
// entries, with the error before the warnings.
INSTANTIATE_TEST_SUITE_P(
    UplinkBitsAndChecks, SingleLine,
    ::testing::Values(
        LineCase{"dataNotAllowed", "1 22",
                 sep + "UL  1 | CS_TYPE=CS1 DATA    | TRANSMIT=NOT ALLOWED | PAYLOAD=DATA        \n" + sep},
        LineCase{"notApplicablePrach11", "1 87",
                 sep + "UL  1 | CS_TYPE=PRACH 11BIT | TRANSMIT=ALLOWED     | PAYLOAD=N/A         \n" + sep},
        LineCase{"codingSchemeWithoutText", "1 96",
                 sep + "UL  1 | TRANSMIT=ALLOWED     | PAYLOAD=DATA        \n" + sep},
        LineCase{"allowedButNotGrantedIsOnlyWarned", "1 04",
                 sep + "WARNING: block 1  TRANSMIT ALLOWED, NO BLOCK GRANTED BY RLC\n"},
        LineCase{"firstEntryRejected", "1 0a",
                 sep + "UL  1 | CS_TYPE=NONE        | TRANSMIT=NOT ALLOWED | PAYLOAD=DATA        \n" + sep +
                     "WARNING: block 1  POLLING REJECTED\n"},
        LineCase{"onlyFirstEntryRejectionCounts", "1 0208",
                 sep + "UL  1 | CS_TYPE=NONE        | TRANSMIT=NOT ALLOWED | PAYLOAD=DATA        \n" + sep},
        LineCase{"responseWithoutPollThenRejectedThenAllowed", "1 090c",
                 sep + "UL  1 | CS_TYPE=NONE        | TRANSMIT=NOT ALLOWED | PAYLOAD=POLL RESP   \n" + sep +
                     "ERROR:   block 1  POLL BLOCK GRANTED BY RLC WHILE NO POLL REQUEST\n"
                     "WARNING: block 1  POLLING REJECTED\n"
                     "WARNING: block 1  TRANSMIT ALLOWED, NO BLOCK GRANTED BY RLC\n"},
        LineCase{"uplinkOfBlock11IsBlock0", "c 31",
                 sep + "UL  0 | CS_TYPE=CS1 POLL    | TRANSMIT=NOT ALLOWED | PAYLOAD=POLL RESP   \n" + sep +
                     "ERROR:   block 0  POLL BLOCK GRANTED BY RLC WHILE NO POLL REQUEST\n"},
        LineCase{"twoDigitBlockLeftAligned", "a 46",
                 sep + "UL 10 | CS_TYPE=CS2         | TRANSMIT=ALLOWED     | PAYLOAD=DATA        \n" + sep},
        LineCase{"restAfterUplinkIgnored", "1 52 01 zz",
                 sep + "UL  1 | CS_TYPE=CS3         | TRANSMIT=NOT ALLOWED | PAYLOAD=DATA        \n" + sep}),
    [](const auto& info) { return std::string(info.param.name); });

// A line counts as condensed when it has at least three characters, a block digit up to c, and
// lower-case digits or blanks in the next two places. Later characters that are no digits turn the
// pair into 255: 0A prints allowed, N/A and a rejection. At most four pairs are reported for a
// direction. Text that fails the test is copied unchanged, with a newline added.
INSTANTIATE_TEST_SUITE_P(
    LineShapes, SingleLine,
    ::testing::Values(
        LineCase{"leadingCarriageReturnSkipped", "\r700 62",
                 sep + "DL  6 | DESTINATION=NO FILT | POLL FOR BLOCK=NONE  | PAYLOAD=DATA        \n" + sep +
                     "UL  7 | CS_TYPE=CS4         | TRANSMIT=NOT ALLOWED | PAYLOAD=DATA        \n" + sep},
        // With three carriage returns no character after the block digit is tested.
        LineCase{"nonDigitsCountAs255", "\r\r\r4ZZ", sep + "DL  3 | CRC=ERROR\n" + sep},
        LineCase{"upperCaseIsNoDigit", "4 0A",
                 sep + "UL  4 | TRANSMIT=ALLOWED     | PAYLOAD=N/A         \n" + sep +
                     "WARNING: block 4  POLLING REJECTED\n"},
        LineCase{"oddDigitEndsAtBlankNotBeyond", "40a0 01",
                 sep + "DL  3 | DESTINATION=NO FILT | POLL FOR BLOCK=  8   | PAYLOAD=DATA        \n" + sep +
                     "DL  3 | CRC=ERROR\n" + sep +
                     "UL  4 | CS_TYPE=NONE        | TRANSMIT=NOT ALLOWED | PAYLOAD=POLL RESP   \n" + sep +
                     "ERROR:   block 4  POLL BLOCK GRANTED BY RLC WHILE NO POLL REQUEST\n"},
        LineCase{"fifthPairIgnored", "1 0202020201",
                 sep + "UL  1 | CS_TYPE=NONE        | TRANSMIT=NOT ALLOWED | PAYLOAD=DATA        \n" + sep +
                     "UL  1 | CS_TYPE=NONE        | TRANSMIT=NOT ALLOWED | PAYLOAD=DATA        \n" + sep +
                     "UL  1 | CS_TYPE=NONE        | TRANSMIT=NOT ALLOWED | PAYLOAD=DATA        \n" + sep +
                     "UL  1 | CS_TYPE=NONE        | TRANSMIT=NOT ALLOWED | PAYLOAD=DATA        \n" + sep},
        LineCase{"emptyFields", "5  ", sep}, LineCase{"notCondensedSecondChar", "4x0 01", "4x0 01\n"},
        LineCase{"notCondensedThirdChar", "40A 01", "40A 01\n"},
        LineCase{"notCondensedBlockDigit", "d00 01", "d00 01\n"},
        LineCase{"tooShortToBeCondensed", "40", "40\n"},
        LineCase{"timestampIsCopied", "12:01:07.330 L1 PDCH ts=3", "12:01:07.330 L1 PDCH ts=3\n"},
        LineCase{"emptyLine", "", "\n"}, LineCase{"carriageReturnsInsideCopied", "\rx\ry\r", "\rx\ry\r\n"},
        LineCase{"nulBytesCopied", std::string_view("a\0b\0", 4), std::string("a\0b\0\n", 5)}),
    [](const auto& info) { return std::string(info.param.name); });

// Of the 200 downlink pairs four are reported, yet the uplink field behind them, at index 402,
// must still be found.
TEST(CondensedLine, positionsFarBeyond127StillParsed)
{
    std::string line = "1" + std::string(400, '0') + " 01";
    EXPECT_EQ(decode({line}),
              sep +
                  std::string("DL  0 | DESTINATION=NO FILT | POLL FOR BLOCK=NONE  | PAYLOAD=DATA        \n") +
                  sep + "DL  0 | DESTINATION=NO FILT | POLL FOR BLOCK=NONE  | PAYLOAD=DATA        \n" + sep +
                  "DL  0 | DESTINATION=NO FILT | POLL FOR BLOCK=NONE  | PAYLOAD=DATA        \n" + sep +
                  "DL  0 | DESTINATION=NO FILT | POLL FOR BLOCK=NONE  | PAYLOAD=DATA        \n" + sep +
                  "UL  1 | CS_TYPE=NONE        | TRANSMIT=NOT ALLOWED | PAYLOAD=POLL RESP   \n" + sep +
                  "ERROR:   block 1  POLL BLOCK GRANTED BY RLC WHILE NO POLL REQUEST\n");
}

TEST(CondensedLine, piecesOfAnySizeDecodeLikeWholeLines)
{
    // Mixes condensed lines, keywords, an empty line, lines too short to decode and leading
    // carriage returns, so that small pieces split the five-letter keywords and the digit pairs.
    const std::vector<std::string_view> lines = {"\r\r40a0 01 rest",
                                                 "TBF_C DL 2 ts=3",
                                                 "\r5 0c",
                                                 "DEBUG",
                                                 "6ff",
                                                 "DEBUG",
                                                 "70a22 31",
                                                 "REL_C DL 01",
                                                 "8 01",
                                                 "12:00:01.140 L1 FN=1030152",
                                                 "",
                                                 "\r\r\r\r9",
                                                 "TBF_C DL",
                                                 "a4"};
    // Whole-line decoding is the reference here; the test proves that both ways agree, while the
    // other tests check the report itself.
    const std::string whole = decode(lines);
    for (std::size_t size = 1; size <= 6; ++size) {
        CondensedTraceDecoder decoder;
        OutputSink out;
        for (std::string_view line : lines) {
            // Runs at least once, so the empty line is also delivered, as one empty piece marked
            // as the last.
            do {
                const std::string_view piece = line.substr(0, size);
                // Has to come before the call, because line.empty() then tells the decoder whether
                // this piece ends the line.
                line.remove_prefix(piece.size());
                decoder.processPiece(piece, line.empty(), out);
            } while (!line.empty());
        }
        EXPECT_EQ(out.text(), whole) << "pieces of " << size;
    }
}

// Report for "40a": digit 4 is downlink block 3, and the low digit a is the poll bit plus offset
// 2, so the answer is due in block 3 + 3 + 2 = 8.
const std::string pollBlock3For8 =
    sep + "DL  3 | DESTINATION=NO FILT | POLL FOR BLOCK=  8   | PAYLOAD=DATA        \n" + sep;
const std::string responseIn8 =
    sep + "UL  8 | CS_TYPE=NONE        | TRANSMIT=NOT ALLOWED | PAYLOAD=POLL RESP   \n" + sep;
// Starts with the separator that the line of block 8 prints before its messages.
const std::string missedIn8 = sep + "ERROR:   block 8  POLLING MISSED, NO BLOCK GRANTED BY RLC\n";

TEST(Polling, answeredPollGivesNoMessage)
{
    EXPECT_EQ(decode({"40a", "5  ", "6  ", "7  ", "8 01"}), pollBlock3For8 + sep + sep + sep + responseIn8);
}

TEST(Polling, unansweredPollIsAnError)
{
    EXPECT_EQ(decode({"40a", "5  ", "6  ", "7  ", "8 00"}), pollBlock3For8 + sep + sep + sep + missedIn8);
}

// The digits run through one full cycle of 12 blocks, from c on to 1. When block 8 comes round
// again the poll is gone, so its line prints just the separator.
TEST(Polling, pollIsCheckedOnlyOnce)
{
    EXPECT_EQ(decode({"40a", "5  ", "6  ", "7  ", "8 00", "9  ", "a  ", "b  ", "c  ", "1  ", "2  ", "3  ",
                      "4  ", "5  ", "6  ", "7  ", "8 00"}),
              pollBlock3For8 + sep + sep + sep + missedIn8 + sep + sep + sep + sep + sep + sep + sep + sep +
                  sep + sep + sep + sep);
}

TEST(Polling, twoPollsNeedTwoResponses)
{
    const std::string pollBlock4For8 =
        sep + "DL  4 | DESTINATION=NO FILT | POLL FOR BLOCK=  8   | PAYLOAD=DATA        \n" + sep;
    // Offset 1 in 06 makes block 4 poll 4 + 3 + 1 = 8 too. The single response settles one of the
    // two requests, so requests are counted and not merely flagged. The error follows the entry's
    // closing separator, hence the substr() that removes its own.
    EXPECT_EQ(decode({"40a", "506", "6  ", "7  ", "8 01"}),
              pollBlock3For8 + pollBlock4For8 + sep + sep + responseIn8 + missedIn8.substr(sep.size()));
}

// A TBF_C line with a new number between the poll and its block lowers the error to a warning,
// worded like the one for skipped blocks.
TEST(Polling, tbfChangeTurnsMissedPollIntoWarning)
{
    EXPECT_EQ(decode({"40a", "TBF_C DL 2 ts=3", "5  ", "6  ", "7  ", "8 00"}),
              pollBlock3For8 + "TBF_C DL 2 ts=3\n" + sep + sep + sep + sep +
                  "WARNING: block 8  POLLING HAVE BEEN MISSED\n");
}

// What is compared is the third word; going from DL to UL with the same 2 changes nothing, so the
// miss stays an error.
TEST(Polling, sameTfiAgainIsNoChange)
{
    EXPECT_EQ(decode({"TBF_C DL 2", "40a", "TBF_C UL 2", "5  ", "6  ", "7  ", "8 00"}),
              "TBF_C DL 2\n" + pollBlock3For8 + "TBF_C UL 2\n" + sep + sep + sep + missedIn8);
}

TEST(Polling, newPollAfterTbfChangeClearsTheChange)
{
    const std::string pollBlock4For8 =
        sep + "DL  4 | DESTINATION=NO FILT | POLL FOR BLOCK=  8   | PAYLOAD=DATA        \n" + sep;
    // Both polls for block 8 remain unanswered, yet there is one message, and it is the error
    // again because the second poll came after the change.
    EXPECT_EQ(decode({"40a", "TBF_C DL 5", "506", "6  ", "7  ", "8 00"}),
              pollBlock3For8 + "TBF_C DL 5\n" + pollBlock4For8 + sep + sep + missedIn8);
}

TEST(Polling, tbfKeywordNeedsThreeWords)
{
    // "TBF_C 2" has no third word: no TBF is read and the miss stays an error.
    EXPECT_EQ(decode({"40a", "TBF_C 2", "5  ", "6  ", "7  ", "8 00"}),
              pollBlock3For8 + "TBF_C 2\n" + sep + sep + sep + missedIn8);
}

struct ReleaseCase {
    const char* line;
    bool clears;
};

class Release : public ::testing::TestWithParam<ReleaseCase> {};

// Looks at the third word: 01 and 11 have a 1 in second place and drop the waiting poll, 10 and a
// lone 1 do not. A carriage return before the keyword is skipped, but a blank is not.
TEST_P(Release, clearsPendingPollsOnlyWithOneAsSecondCharacter)
{
    const std::string line = GetParam().line;
    EXPECT_EQ(decode({"40a", line, "5  ", "6  ", "7  ", "8 00"}),
              pollBlock3For8 + line + "\n" + sep + sep + sep + (GetParam().clears ? sep : missedIn8));
}

INSTANTIATE_TEST_SUITE_P(Keyword, Release,
                         ::testing::Values(ReleaseCase{"REL_C DL 01", true},
                                           ReleaseCase{"REL_C UL 11 x", true},
                                           ReleaseCase{"\rREL_C DL 01", true},
                                           ReleaseCase{"REL_C DL 10", false},
                                           ReleaseCase{"REL_C DL 1", false}, ReleaseCase{"REL_C DL01", false},
                                           ReleaseCase{" REL_C DL 01", false}));

TEST(MissedBlocks, skippedBlockWithPendingPollIsWarnedOnce)
{
    // The jump from 4 to a passes block 8, so the warning comes before that line's own separator.
    // The request is then dropped, and b prints nothing more about it.
    EXPECT_EQ(decode({"40a", "a  ", "b 00"}),
              pollBlock3For8 + "WARNING: block 8  POLLING HAVE BEEN MISSED\n" + sep + sep);
}

TEST(MissedBlocks, newBlockItselfCountsAsSkipped)
{
    // Block 8's uplink belonged to the line of block 7, which never came.
    EXPECT_EQ(decode({"40a", "9  "}), pollBlock3For8 + "WARNING: block 8  POLLING HAVE BEEN MISSED\n" + sep);
}

// Going from digit b to 2 has to wrap past 11 and visit blocks 0 and 1, although the new digit is
// smaller than the old one.
TEST(MissedBlocks, warningsFollowBlockOrderAcrossTheWrap)
{
    // Block 9 polls block 0 and block 10 polls block 1; block 1 follows block 10.
    EXPECT_EQ(decode({"a02", "b02", "2  "}),
              sep + "DL  9 | DESTINATION=NO FILT | POLL FOR BLOCK=  0   | PAYLOAD=DATA        \n" + sep +
                  sep + "DL 10 | DESTINATION=NO FILT | POLL FOR BLOCK=  1   | PAYLOAD=DATA        \n" + sep +
                  "WARNING: block 0  POLLING HAVE BEEN MISSED\n"
                  "WARNING: block 1  POLLING HAVE BEEN MISSED\n" +
                  sep);
}

// The same digit twice in a row counts as a whole cycle of 12 lost blocks, so a poll for any block
// is overdue; block 8 later has nothing left to miss.
TEST(MissedBlocks, repeatedBlockDropsAllPendingPolls)
{
    EXPECT_EQ(decode({"40a", "4  ", "5  ", "6  ", "7  ", "8 00"}),
              pollBlock3For8 + "WARNING: block 8  POLLING HAVE BEEN MISSED\n" + sep + sep + sep + sep + sep);
}

// Each line beginning with the keyword flips the state, whatever follows it and also after a
// carriage return. While decoding is off, 40a is copied as plain text and starts no poll.
TEST(Debug, togglesDecodingAndIsCopied)
{
    EXPECT_EQ(decode({"DEBUG", "40a", "DEBUG end", "40a", "\rDEBUG", "40a"}),
              "DEBUG\n40a\nDEBUG end\n" + pollBlock3For8 + "\rDEBUG\n40a\n");
}

TEST(Debug, pollStatePausesWhileDecodingIsOff)
{
    // Lines seen while decoding is off do not count as blocks: the next decoded block is
    // compared with the last one decoded before.
    EXPECT_EQ(decode({"40a", "DEBUG", "5  ", "DEBUG", "6  ", "7  ", "8 01"}),
              pollBlock3For8 + "DEBUG\n5  \nDEBUG\n" + sep + sep + responseIn8);
}

} // namespace
