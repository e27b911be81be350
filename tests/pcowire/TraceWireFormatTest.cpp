/*
 * Checks two encodings of a trace that both parse into TraceValues: a binary message made of
 * little-endian 32-bit words, and a text record with fixed columns and hexadecimal digits. For
 * each one, built data is parsed back, and damaged lengths must give Corrupt without setting a
 * text pointer. The parsed text is a pointer into the input and not a copy, so the input buffer
 * has to outlive the values in each test.
 */
#include "pcowire/BinaryTraceMessage.h"
#include "pcowire/TextTraceRecord.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstring>
#include <memory>
#include <ostream>
#include <string>
#include <vector>

namespace {

using Bytes = std::vector<std::uint8_t>;

// Writes the low byte first whatever the byte order of the host. The index counts words, so word 1
// covers bytes 4 to 7, and the vector must already be that long.
void putWord(Bytes& bytes, std::size_t word, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[word * 4 + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::uint32_t wordAt(const Bytes& bytes, std::size_t word)
{
    std::uint32_t value = 0;
    // The cast comes before the shift; a byte of 0x80 or more shifted by 24 as a plain int would
    // run into the sign bit.
    for (std::size_t i = 0; i < 4; ++i)
        value |= static_cast<std::uint32_t>(bytes[word * 4 + i]) << (8 * i);
    return value;
}

// Parses from a buffer of exactly the message's size, so that ASan sees any read past it. The
// buffer lives as long as the parser, since the values point into it.
class BinaryParser {
  public:
    TraceParseResult parse(const Bytes& message, TraceValues& values)
    {
        // Each call frees the buffer of the call before, so text pointers from an earlier parse by
        // the same object are dangling afterwards.
        buffer_ = std::make_unique<std::uint8_t[]>(message.size());
        std::copy(message.begin(), message.end(), buffer_.get());
        // An empty message is passed as a null pointer with size 0, which the parser has to cope
        // with.
        return BinaryTraceMessage::parse(message.empty() ? nullptr : buffer_.get(), message.size(), values);
    }

  private:
    std::unique_ptr<std::uint8_t[]> buffer_;
};

} // namespace

TEST(BinaryTraceMessage, aBuiltTextTraceReadsBackWithEveryField)
{
    BinaryParser parser;
    // The explicit length 12 takes in the terminating NUL after the 11 visible characters.
    const std::string text("EM_SC 1,2,3", 12); // with its NUL
    const Bytes message = BinaryTraceMessage::build(0, text, 4321, "RR", "MMI", 7, 9);
    // With 12 data bytes the size is 71 / 4 * 4 = 68: a header of 24 bytes, the data, and a
    // trailer of 32 bytes. Word 1 holds 12 + 24 = 36, and word 4 holds the trailer's word index,
    // 39 / 4 = 9, which is byte 36.
    ASSERT_EQ(message.size(), (text.size() + 59) / 4 * 4);
    EXPECT_EQ(wordAt(message, 1), text.size() + 24);
    EXPECT_EQ(wordAt(message, 2), 1u);
    EXPECT_EQ(wordAt(message, 3), 0u);
    EXPECT_EQ(wordAt(message, 4), (text.size() + 24 + 3) / 4);

    TraceValues values;
    ASSERT_EQ(parser.parse(message, values), TraceParseResult::Parsed);
    EXPECT_EQ(std::string(values.text, values.textLength), text);
    EXPECT_EQ(values.visibleText(), "EM_SC 1,2,3");
    EXPECT_EQ(values.opc, 0u);
    EXPECT_EQ(values.word5, 7u);
    EXPECT_EQ(values.word6, 9u);
    EXPECT_EQ(values.time, 4321u);
    EXPECT_EQ(values.sender, "RR");
    EXPECT_EQ(values.receiver, "MMI");
}

TEST(BinaryTraceMessage, theWholeSizeFollowsTheDataLengthRoundedDown)
{
    BinaryParser parser;
    for (std::size_t dataLength : {0u, 1u, 2u, 3u, 4u, 5u, 1999u, 2000u}) {
        const Bytes message = BinaryTraceMessage::build(0, std::string(dataLength, 'x'), 0, "A", "B");
        // The 59 is 24 for the header, 32 for the trailer and 3 for rounding the data up to whole
        // words. No data gives 56 bytes, 1 to 4 data bytes give 60, and 5 give 64.
        EXPECT_EQ(message.size(), (dataLength + 59) / 4 * 4) << dataLength;
        TraceValues values;
        EXPECT_EQ(parser.parse(message, values), TraceParseResult::Parsed) << dataLength;
        EXPECT_EQ(values.textLength, dataLength);
    }
}

TEST(BinaryTraceMessage, namesAreCutToSevenWhenBuiltAndReadToEightBytesAtMost)
{
    BinaryParser parser;
    Bytes message = BinaryTraceMessage::build(0x1234, "data", 0, "SENDERNAME", "RECEIVERX");
    TraceValues values;
    ASSERT_EQ(parser.parse(message, values), TraceParseResult::Parsed);
    // Seven characters leave room for a NUL in the field of 8 bytes.
    EXPECT_EQ(values.sender, "SENDERN");
    EXPECT_EQ(values.receiver, "RECEIVE");

    // A peer that fills all 8 bytes leaves no NUL; the name still ends inside its field.
    const std::size_t trailer = wordAt(message, 4);
    // The sender starts two words into the trailer and the receiver six. The trailer begins at
    // word 7 here, so the receiver fills bytes 52 to 59, the last ones of the message; a search
    // for its NUL would run off the buffer.
    std::memcpy(message.data() + (trailer + 2) * 4, "ABCDEFGH", 8);
    std::memcpy(message.data() + (trailer + 6) * 4, "IJKLMNOP", 8);
    ASSERT_EQ(parser.parse(message, values), TraceParseResult::Parsed);
    EXPECT_EQ(values.sender, "ABCDEFGH");
    EXPECT_EQ(values.receiver, "IJKLMNOP");
}

// One way to damage a message that was built correctly: overwrite a header word, change the
// length, or both.
struct CorruptBinaryCase {
    const char* name;
    std::size_t dataLength;
    std::size_t word; // the header word to overwrite, or 99 to change only the length
    std::uint32_t value;
    int sizeChange; // bytes added to (or cut from) the built message
};

void PrintTo(const CorruptBinaryCase& c, std::ostream* out)
{
    *out << c.name;
}

class CorruptBinaryMessage : public testing::TestWithParam<CorruptBinaryCase> {};

TEST_P(CorruptBinaryMessage, isRejectedBeforeAnythingIsRead)
{
    BinaryParser parser;
    const CorruptBinaryCase& c = GetParam();
    Bytes message = BinaryTraceMessage::build(0, std::string(c.dataLength, 'E'), 0, "RR", "MMI");
    // Comes before the resize, while the message still has its full header.
    if (c.word != 99)
        putWord(message, c.word, c.value);
    // Computed as int because sizeChange may be negative: 60 built bytes with -55 leave 5.
    message.resize(static_cast<std::size_t>(static_cast<int>(message.size()) + c.sizeChange));
    TraceValues values;
    EXPECT_EQ(parser.parse(message, values), TraceParseResult::Corrupt);
    EXPECT_EQ(values.text, nullptr);
}

// With 4 data bytes the message has 60 bytes, so -37 leaves 23, one short of the header. A total
// of 23 would make the data length negative. With 8 data bytes the message has 64 bytes, or 16
// words, and its trailer starts at word 8; a start at word 10 would end at word 18. The index
// 0xfffffffe plus 8 wraps to 6 in 32 bits, so a bounds check that adds in that width would let it
// pass.
INSTANTIATE_TEST_SUITE_P(Lengths, CorruptBinaryMessage,
                         testing::Values(CorruptBinaryCase{"fiveBytes", 4, 99, 0, -55},
                                         CorruptBinaryCase{"shorterThanTheHeader", 4, 99, 0, -37},
                                         CorruptBinaryCase{"totalBelowTheHeader", 4, 1, 23, 0},
                                         CorruptBinaryCase{"totalPastTheEnd", 8, 1, 24 + 200, 0},
                                         CorruptBinaryCase{"trailerPastTheEnd", 8, 4, 9 + 1, 0},
                                         CorruptBinaryCase{"trailerIndexOverflows", 8, 4, 0xfffffffeu, 0},
                                         CorruptBinaryCase{"lastTrailerByteMissing", 8, 99, 0, -1}),
                         [](const testing::TestParamInfo<CorruptBinaryCase>& info) {
                             return info.param.name;
                         });

TEST(BinaryTraceMessage, aTrailerEndingExactlyAtTheLastByteIsAccepted)
{
    BinaryParser parser;
    // Extra bytes after the trailer do not matter; the trailer may also sit further on.
    Bytes message = BinaryTraceMessage::build(0, std::string("EM_A", 5), 77, "RR", "MMI");
    const std::size_t trailer = wordAt(message, 4);
    message.resize(message.size() + 8, 0);
    // Moves the eight trailer words up by two, last word first, because source and target overlap;
    // going upwards would overwrite words not yet copied. Here the trailer goes from words 8 to 15
    // to words 10 to 17, and the 72 bytes end right after it.
    for (std::size_t word = trailer + 7; word >= trailer; --word)
        putWord(message, word + 2, wordAt(message, word));
    putWord(message, 4, static_cast<std::uint32_t>(trailer + 2));
    TraceValues values;
    ASSERT_EQ(parser.parse(message, values), TraceParseResult::Parsed);
    EXPECT_EQ(values.time, 77u);
    EXPECT_EQ(values.sender, "RR");
}

// The two accepted non-zero opcodes differ in bit 15, which therefore does not matter. Bit 31
// does, since 0x00000801 is refused, but it is not enough alone, as 0x80000802 shows.
TEST(TraceValues, textTracesAreThoseWithoutOpcodeOrWithTheTextTraceOpcode)
{
    const struct {
        std::uint32_t opc;
        bool text;
    } cases[] = {{0, true},
                 {0x80000801u, true},
                 {0x80008801u, true},
                 {0x00000801u, false},
                 {0x80000802u, false},
                 {0x1234u, false},
                 {0xffffffffu, false}};
    for (const auto& c : cases) {
        TraceValues values;
        values.opc = c.opc;
        EXPECT_EQ(values.isTextTrace(), c.text) << std::hex << c.opc;
    }
}

TEST(TraceValues, theVisibleTextEndsAtTheFirstNulOrTheLength)
{
    const char bytes[] = {'E', 'M', '_', 'A', '\0', 'x', 'y'};
    TraceValues values;
    // Freshly made values have no text yet; asking for it must give an empty string and not read
    // through a null pointer.
    EXPECT_EQ(values.visibleText(), "");
    values.text = bytes;
    values.textLength = 7;
    EXPECT_EQ(values.visibleText(), "EM_A");
    // The length now stops before the NUL, so the text ends without one ever being seen.
    values.textLength = 3;
    EXPECT_EQ(values.visibleText(), "EM_");
}

// For a result other than Parsed, the fields after it are not compared.
struct TextRecordCase {
    const char* name;
    std::string payload;
    TraceParseResult result;
    std::string text; // the textLength bytes at the data offset
    std::size_t offset;
    std::uint32_t opc;
    std::string sender;
};

void PrintTo(const TextRecordCase& c, std::ostream* out)
{
    *out << c.name;
}

class TextRecordTest : public testing::TestWithParam<TextRecordCase> {};

TEST_P(TextRecordTest, readsWhatTheRecordHolds)
{
    const TextRecordCase& c = GetParam();
    // One byte more than the payload, zeroed by make_unique, so that even the empty payload gets a
    // real allocation. The parser is told just the payload's size.
    auto exact = std::make_unique<std::uint8_t[]>(c.payload.size() + 1);
    std::memcpy(exact.get(), c.payload.data(), c.payload.size());
    TraceValues values;
    ASSERT_EQ(
        TextTraceRecord::parse(c.payload.empty() ? nullptr : exact.get(), c.payload.size(), 555, values),
        c.result);
    if (c.result != TraceParseResult::Parsed) {
        EXPECT_EQ(values.text, nullptr);
        return;
    }
    // Compares addresses: the text has to lie in the caller's buffer at the expected column.
    EXPECT_EQ(values.text, reinterpret_cast<const char*>(exact.get() + c.offset));
    EXPECT_EQ(std::string(values.text, values.textLength), c.text);
    EXPECT_EQ(values.opc, c.opc);
    EXPECT_EQ(values.sender, c.sender);
    // The record has no columns for these values. The time is the argument of the call; the others
    // are fixed.
    EXPECT_EQ(values.word5, 0u);
    EXPECT_EQ(values.word6, 1u);
    EXPECT_EQ(values.time, 555u);
    EXPECT_EQ(values.receiver, "");
}

// The kind and its blanks take 5 bytes, the length 4 hex digits, the sender 8 bytes, and a
// primitive adds 4 digits of opcode, so data starts at 17 or 21. The length counts what follows
// its own digits: 0010 is 16, minus 8 for the sender leaves the 8 bytes EM_ABCDE, and XYZ is
// ignored. The smallest valid lengths are thus 8 for a trace and 12 for a primitive. In "10 x" the
// digits stop at the blank, which again gives 16.
INSTANTIATE_TEST_SUITE_P(
    Records, TextRecordTest,
    testing::Values(TextRecordCase{"traceOfLength0010", "T    0010SYST    EM_ABCDEFXYZ",
                                   TraceParseResult::Parsed, "EM_ABCDE", 17, 0, "SYST"},
                    TextRecordCase{"traceFillingThePayload", "T    000bRR      EM_", TraceParseResult::Parsed,
                                   "EM_", 17, 0, "RR"},
                    TextRecordCase{"emptyTraceAtTheEnd", std::string("T    0008MMI\0\0     ", 17),
                                   TraceParseResult::Parsed, "", 17, 0, "MMI"},
                    TextRecordCase{"primitive", "P    0014L1      12aBEM_12345", TraceParseResult::Parsed,
                                   "EM_12345", 21, 0x12ab, "L1"},
                    TextRecordCase{"primitiveWithOpcodeZeroIsAText", "P    000dSYST    0000X",
                                   TraceParseResult::Parsed, "X", 21, 0, "SYST"},
                    TextRecordCase{"otherKind", "X    0010SYST    EM_ABCDEFXYZ", TraceParseResult::Ignored,
                                   "", 0, 0, ""},
                    TextRecordCase{"noPayload", "", TraceParseResult::Corrupt, "", 0, 0, ""},
                    TextRecordCase{"traceShorterThanItsFields", "T    0010SYST   ", TraceParseResult::Corrupt,
                                   "", 0, 0, ""},
                    TextRecordCase{"primitiveShorterThanItsFields", "P    0010SYST    12a",
                                   TraceParseResult::Corrupt, "", 0, 0, ""},
                    TextRecordCase{"lengthBelowTheTraceFields", "T    0007SYST    EM_",
                                   TraceParseResult::Corrupt, "", 0, 0, ""},
                    TextRecordCase{"lengthBelowThePrimitiveFields", "P    000bSYST    1234EM_",
                                   TraceParseResult::Corrupt, "", 0, 0, ""},
                    TextRecordCase{"lengthPastThePayload", "T    0011SYST    EM_ABCDE",
                                   TraceParseResult::Corrupt, "", 0, 0, ""},
                    TextRecordCase{"largestLengthPastThePayload", "T    ffffSYST    EM_ABCDE",
                                   TraceParseResult::Corrupt, "", 0, 0, ""},
                    TextRecordCase{"lengthDigitsEndEarly", "T    10 xSYST    EM_ABCDEFGHIJ",
                                   TraceParseResult::Parsed, "EM_ABCDE", 17, 0, "SYST"}),
    [](const testing::TestParamInfo<TextRecordCase>& info) { return info.param.name; });

// Holds what goes into build() beside what comes back, since the format cannot carry each opcode
// and sender unchanged.
struct BuiltRecordCase {
    const char* name;
    std::uint32_t opc;
    const char* sender;
    const char* data;
    std::uint32_t readOpc; // what the parser makes of it
    const char* readSender;
};

void PrintTo(const BuiltRecordCase& c, std::ostream* out)
{
    *out << c.name;
}

class BuiltTextRecord : public testing::TestWithParam<BuiltRecordCase> {};

TEST_P(BuiltTextRecord, readsBackWithItsNul)
{
    const BuiltRecordCase& c = GetParam();
    const std::string record = TextTraceRecord::build(c.opc, c.sender, c.data, 512);
    TraceValues values;
    ASSERT_EQ(TextTraceRecord::parse(reinterpret_cast<const std::uint8_t*>(record.data()), record.size(), 9,
                                     values),
              TraceParseResult::Parsed);
    // build() appends a NUL and counts it in the length, so empty data comes back as one byte.
    EXPECT_EQ(std::string(values.text, values.textLength), std::string(c.data) + '\0');
    EXPECT_EQ(values.opc, c.readOpc);
    EXPECT_EQ(values.sender, c.readSender);
}

// An opcode with bit 31 set is written as a trace, which has no opcode column, so 0x80000801 is
// read back as 0. Senders keep five characters.
INSTANTIATE_TEST_SUITE_P(Records, BuiltTextRecord,
                         testing::Values(BuiltRecordCase{"trace", 0, "RR", "EM_SC 1,2", 0, "RR"},
                                         BuiltRecordCase{"primitive", 0x12ab, "L1", "EM_12345", 0x12ab, "L1"},
                                         BuiltRecordCase{"bit31MakesATrace", 0x80000801u, "SYST", "text", 0,
                                                         "SYST"},
                                         BuiltRecordCase{"senderCutToFive", 0, "SENDERX", "x", 0, "SENDE"},
                                         BuiltRecordCase{"emptyData", 0x0001, "MMI", "", 0x0001, "MMI"}),
                         [](const testing::TestParamInfo<BuiltRecordCase>& info) { return info.param.name; });

TEST(BuiltTextRecord, hasTheServersBytesAndIsCutToItsRoom)
{
    // The length 0011 is 17: 8 for the sender, 4 for the opcode, 4 data characters and the NUL.
    // Five sender bytes are padded with NULs and followed by three blanks. The expected strings
    // need explicit sizes because they contain NULs.
    EXPECT_EQ(TextTraceRecord::build(0x12ab, "L1", "EM_1", 100),
              std::string("P    0011L1\0\0\0   12ABEM_1\0", 26));
    // Of the 20 bytes the head takes 17 and the NUL one, which leaves two characters of data; the
    // length says 8 + 3 = 11, or 000b.
    EXPECT_EQ(TextTraceRecord::build(0, "RR", "abcdefgh", 20), std::string("T    000BRR\0\0\0   ab\0", 20));
    EXPECT_EQ(TextTraceRecord::build(0, "RR", "abc", 5), std::string("T    0009RR\0\0\0   \0", 18))
        << "the head and the NUL stay when there is no room";
}
