/*
 * Checks how queue messages are encoded, parsed and sent. The encode helper builds a PcoMessage
 * and returns the encoded bytes, which the tests compare at fixed offsets, hand to parseMessage,
 * or damage first to see them refused. A message has 12 fixed bytes, the receiver and sender names
 * with their NULs, and then the payload. The sending tests put real messages through a queue, and
 * for them and the test that runs a task a TavraScope is registered for the whole test program.
 */
#include "pcowire/QueueMessage.h"

#include "maker/tavra/tavra.h"
#include "tests/support/TavraScope.h"

#include <gtest/gtest.h>

#include <chrono>
#include <cstring>
#include <future>
#include <string>
#include <vector>

namespace {

// Registering during static initialization puts the environment in place before the tests run.
// GoogleTest takes ownership of the object, so it is not deleted here.
const auto* const scope = ::testing::AddGlobalTestEnvironment(new TavraScope);

constexpr uint16_t kSendPrim = 0x1E16;

// Returns the encoded bytes, or an empty vector when encodeMessage gives 0, which is how the
// failure tests recognize a refusal. The message merely points at the caller's strings, which
// outlive the call.
std::vector<uint8_t> encode(const char* sender, const char* receiver, const std::string& payload = {},
                            uint16_t opcode = kSendPrim, size_t bufferSize = kQueueMessageMax)
{
    PcoMessage message;
    message.sender = sender;
    message.receiver = receiver;
    message.payload = reinterpret_cast<const uint8_t*>(payload.data());
    message.payloadLength = static_cast<uint16_t>(payload.size());
    message.opcode = opcode;
    // The vector is 16 bytes larger than the size passed to encodeMessage, so the limit under test
    // is the stated one and not the end of the allocation.
    std::vector<uint8_t> buffer(bufferSize + 16);
    buffer.resize(encodeMessage(message, buffer.data(), bufferSize));
    return buffer;
}

uint32_t nowSeconds()
{
    return static_cast<uint32_t>(
        std::chrono::duration_cast<std::chrono::seconds>(std::chrono::system_clock::now().time_since_epoch())
            .count());
}

} // namespace

TEST(QueueMessageLayout, headerIsLaidOutByteForByte)
{
    // The length is given explicitly because the payload contains NULs, and a string built from
    // the bare literal would stop after "RR".
    const std::string payload("RR\0TRACECLASS 00800000\0", 23);
    const std::vector<uint8_t> bytes = encode("PCOC_KVT", "PCOS", payload);
    // The header takes 12 fixed bytes, 5 for "PCOS" and 9 for "PCOC_KVT", each name with its NUL,
    // which makes 26.
    ASSERT_EQ(bytes.size(), 26u + 23u);

    const uint8_t fixed[] = {26, 0, 23, 0};
    EXPECT_EQ(std::memcmp(bytes.data(), fixed, sizeof fixed), 0);
    EXPECT_EQ(bytes[10], 0x16);
    EXPECT_EQ(bytes[11], 0x1E);
    // On the wire the receiver comes before the sender, the reverse of the argument order of
    // encode.
    EXPECT_EQ(std::memcmp(bytes.data() + 12, "PCOS\0PCOC_KVT\0", 14), 0);
    EXPECT_EQ(std::memcmp(bytes.data() + 26, payload.data(), payload.size()), 0);

    // The seconds are stored low byte first. The top byte is cast before the shift, because as an
    // int a value of 128 or more would be shifted into the sign bit.
    const uint32_t seconds =
        bytes[4] | bytes[5] << 8 | bytes[6] << 16 | static_cast<uint32_t>(bytes[7]) << 24;
    const uint16_t fraction = static_cast<uint16_t>(bytes[8] | bytes[9] << 8);
    EXPECT_LE(seconds, nowSeconds());
    // Allows five seconds between encoding and this check. Adding to the left side avoids
    // subtracting from an unsigned clock value.
    EXPECT_GE(seconds + 5, nowSeconds());
    EXPECT_LT(fraction, 10000);
    // Together with the bound above, this limits the field to 0 through 9990 in steps of 10.
    EXPECT_EQ(fraction % 10, 0);
}

TEST(QueueMessageLayout, messageWithoutPayloadHasHeaderLength26AndParsesBack)
{
    const std::vector<uint8_t> bytes = encode("PCOC_KVT", "PCOS", {}, 0x1E0B);
    ASSERT_EQ(bytes.size(), 26u);
    EXPECT_EQ(bytes[0], 26);

    PcoMessage parsed;
    ASSERT_EQ(parseMessage(&parsed, bytes.data(), static_cast<uint16_t>(bytes.size())), QUEUE_MESSAGE_OK);
    EXPECT_STREQ(parsed.receiver, "PCOS");
    EXPECT_STREQ(parsed.sender, "PCOC_KVT");
    EXPECT_EQ(parsed.opcode, 0x1E0B);
    EXPECT_EQ(parsed.payloadLength, 0);
    // The parsed payload points into the caller's buffer, even at length 0, so the buffer has to
    // outlive the parsed record.
    EXPECT_EQ(parsed.payload, bytes.data() + 26);
    EXPECT_GE(parsed.timeSeconds + 5, nowSeconds());
}

// The first pair of names goes into encode, and the sent pair is what has to be read back after
// parsing.
struct NameCase {
    const char* label;
    const char* sender;
    const char* receiver;
    const char* sentSender;
    const char* sentReceiver;
};

class QueueMessageNames : public ::testing::TestWithParam<NameCase> {};

TEST_P(QueueMessageNames, marksAreStrippedFromCopiesOnly)
{
    const NameCase& c = GetParam();
    const std::vector<uint8_t> bytes = encode(c.sender, c.receiver, "p");
    PcoMessage parsed;
    ASSERT_EQ(parseMessage(&parsed, bytes.data(), static_cast<uint16_t>(bytes.size())), QUEUE_MESSAGE_OK);
    EXPECT_STREQ(parsed.sender, c.sentSender);
    EXPECT_STREQ(parsed.receiver, c.sentReceiver);
    // The header length follows the names as sent, not as given: "PCOS+" and "PVc12+" lose their
    // plus and give 12 + 5 + 6 = 23.
    EXPECT_EQ(bytes[0], 12 + std::strlen(c.sentReceiver) + 1 + std::strlen(c.sentSender) + 1);
}

// A trailing plus is dropped, and "+-" shrinks to "-". A sender starting with a slash keeps its
// plus, but a receiver starting with one does not: "/A+" stays, while "/B+" becomes "/B".
INSTANTIATE_TEST_SUITE_P(Cases, QueueMessageNames,
                         ::testing::Values(NameCase{"plainNamesPass", "PCOC_KVT", "PCOS", "PCOC_KVT", "PCOS"},
                                           NameCase{"trailingPlusDropped", "PVc12+", "PCOS+", "PVc12",
                                                    "PCOS"},
                                           NameCase{"plusMinusBecomesMinus", "A+-", "B+-", "A-", "B-"},
                                           NameCase{"loneMinusStays", "A-", "B-", "A-", "B-"},
                                           NameCase{"slashSenderUnchanged", "/A+", "/B+", "/A+", "/B"}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(QueueMessageLayout, encodingFailsWhenTheMessageCannotBeBuilt)
{
    const std::string fits(512 - 26, 'x');
    EXPECT_EQ(encode("PCOC_KVT", "PCOS", fits).size(), 512u);
    // The buffer of 1024 bytes has ample room, so the refusal comes from the 512-byte limit on
    // messages.
    EXPECT_TRUE(encode("PCOC_KVT", "PCOS", fits + "x", kSendPrim, 1024).empty()) << "over 512 bytes";
    // The message needs 26 + 4 = 30 bytes, one more than the buffer offers.
    EXPECT_TRUE(encode("PCOC_KVT", "PCOS", "abcd", kSendPrim, 29).empty()) << "over the buffer";
    EXPECT_TRUE(encode("PCOC_KVT", "", "").empty());
    EXPECT_TRUE(encode("PCOC_KVT", nullptr, "").empty());
    // The header would need 12 + 51 + 201 = 264 bytes, more than the 255 a single byte can hold,
    // although the message stays below 512.
    EXPECT_TRUE(encode(std::string(200, 's').c_str(), std::string(50, 'r').c_str()).empty())
        << "header longer than its length byte can say";
    EXPECT_TRUE(encode(nullptr, "PCOS").empty()) << "no sender outside a task";
}

TEST(QueueMessageLayout, emptySenderIsTheCallingTasksName)
{
    struct Result {
        std::promise<std::vector<uint8_t>> bytes;
    } result;
    // Encoding has to happen inside the task, since an empty sender is filled in from whichever
    // task is calling. The lambda captures nothing, so it converts to a plain function pointer and
    // gets the result through its argument.
    auto entry = [](void* argument) { static_cast<Result*>(argument)->bytes.set_value(encode("", "PCOS")); };
    auto future = result.bytes.get_future();
    const int task = p_create("PCOC_SELF", entry, 0, &result, 16000);
    ASSERT_GT(task, 0);
    ASSERT_EQ(p_start(task), 0);
    // The bounded wait turns a task that never delivers into a test failure instead of a hang.
    ASSERT_EQ(future.wait_for(std::chrono::seconds(10)), std::future_status::ready);
    const std::vector<uint8_t> bytes = future.get();
    PcoMessage parsed;
    ASSERT_EQ(parseMessage(&parsed, bytes.data(), static_cast<uint16_t>(bytes.size())), QUEUE_MESSAGE_OK);
    EXPECT_STREQ(parsed.sender, "PCOC_SELF");
}

// A row describes how a valid 28-byte message is altered before parsing. The payload length is
// written into the header, while lengthChange affects just the length passed to parseMessage.
struct ParseCase {
    const char* label;
    size_t at; // byte to overwrite, or SIZE_MAX for none
    uint8_t value;
    int payloadLength; // written into the header unless negative
    int lengthChange;  // added to the true length
    int expected;
};

class QueueMessageParsing : public ::testing::TestWithParam<ParseCase> {};

TEST_P(QueueMessageParsing, rejectsLengthsAndHeadersThatDoNotAgree)
{
    const ParseCase& c = GetParam();
    std::vector<uint8_t> bytes = encode("PCOC_KVT", "PCOS", "ab");
    ASSERT_EQ(bytes.size(), 28u);
    // Zero bytes up to 600 keep claimed lengths such as 513 inside the vector, so the parser is
    // judged on its checks and not on stray memory.
    bytes.resize(600, 0);
    if (c.at != SIZE_MAX) {
        bytes[c.at] = c.value;
    }
    if (c.payloadLength >= 0) {
        bytes[2] = static_cast<uint8_t>(c.payloadLength);
        bytes[3] = static_cast<uint8_t>(c.payloadLength >> 8);
    }
    PcoMessage parsed;
    EXPECT_EQ(parseMessage(&parsed, bytes.data(), static_cast<uint16_t>(28 + c.lengthChange)), c.expected);
}

// Some rows keep the lengths consistent so that a single check is left to refuse them. Header 13
// plus payload 15 still makes 28, but 13 bytes cannot hold both names. Likewise 26 + 487 = 513
// agrees and is refused for its size, while 512 passes. Offsets 16 and 25 are the NULs ending
// receiver and sender; without the first, the receiver would run on through the sender's name.
INSTANTIATE_TEST_SUITE_P(Cases, QueueMessageParsing,
                         ::testing::Values(ParseCase{"valid", SIZE_MAX, 0, -1, 0, 0},
                                           ParseCase{"twelveBytes", SIZE_MAX, 0, -1, 12 - 28, -7},
                                           ParseCase{"empty", SIZE_MAX, 0, -1, -28, -7},
                                           ParseCase{"over512EvenWhenHeaderAgrees", SIZE_MAX, 0, 513 - 26,
                                                     513 - 28, -7},
                                           ParseCase{"exactly512", SIZE_MAX, 0, 512 - 26, 512 - 28, 0},
                                           ParseCase{"shorterThanHeaderSays", SIZE_MAX, 0, -1, -1, -7},
                                           ParseCase{"longerThanHeaderSays", SIZE_MAX, 0, -1, 1, -7},
                                           ParseCase{"headerTooShortForNames", 0, 13, 15, 0, -7},
                                           ParseCase{"receiverNotEnded", 16, 'X', -1, 0, -7},
                                           ParseCase{"senderNotEnded", 25, 'X', -1, 0, -7}),
                         [](const auto& info) { return std::string(info.param.label); });

TEST(QueueMessageParsing, nullRecordOrBufferIsRefused)
{
    const std::vector<uint8_t> bytes = encode("PCOC_KVT", "PCOS");
    PcoMessage parsed;
    EXPECT_EQ(parseMessage(nullptr, bytes.data(), 26), QUEUE_MESSAGE_NULL);
    EXPECT_EQ(parseMessage(&parsed, nullptr, 26), QUEUE_MESSAGE_NULL);
}

// The queue carries the receiver name used in the tests, so sendMessage can find it by that name.
// It is created anew for each test, which keeps messages from leaking into the next.
class QueueMessageSending : public ::testing::Test {
  protected:
    void SetUp() override
    {
        queue = q_create("PCOS", 4, 64);
        ASSERT_GE(queue, 1);
    }
    void TearDown() override { q_delete(queue); }

    int readRaw(uint8_t* buffer) { return q_read(queue, buffer, kQueueMessageMax, 100, -1); }

    int queue = -1;
};

TEST_F(QueueMessageSending, messageArrivesOnTheReceiversQueue)
{
    // The length of 8 covers the NUL inside the text and the one that ends the literal.
    ASSERT_EQ(sendMessage("RR\0TEXT", 8, kSendPrim, "PCOC_KVT", "PCOS"), 0);
    uint8_t buffer[kQueueMessageMax];
    const int length = readRaw(buffer);
    ASSERT_EQ(length, 26 + 8);
    PcoMessage parsed;
    ASSERT_EQ(parseMessage(&parsed, buffer, static_cast<uint16_t>(length)), 0);
    EXPECT_EQ(parsed.opcode, kSendPrim);
    EXPECT_EQ(std::string(reinterpret_cast<const char*>(parsed.payload), parsed.payloadLength),
              std::string("RR\0TEXT", 8));
}

TEST_F(QueueMessageSending, failuresGiveTheirResults)
{
    uint8_t buffer[kQueueMessageMax];
    const std::string tooLong(512 - 26 + 1, 'x');
    EXPECT_EQ(
        sendMessage(tooLong.data(), static_cast<uint16_t>(tooLong.size()), kSendPrim, "PCOC_KVT", "PCOS"), 0);
    // The return value of 0 does not show that nothing was sent, so the test reads the queue and
    // expects the read to time out.
    EXPECT_EQ(readRaw(buffer), TAVRA_TIMEOUT) << "an unencodable message is not sent";

    // No queue has this name, which gives -1, unlike the -2 below for a queue that exists but
    // cannot take the message.
    EXPECT_EQ(sendMessage(nullptr, 0, kSendPrim, "PCOC_KVT", "NOBODY"), -1);
    // The 39 payload bytes and the 26-byte header make 65, one more than the 64 the queue was
    // created with, though far below the message limit.
    const std::string overQueueSize(64 - 26 + 1, 'x');
    EXPECT_EQ(sendMessage(overQueueSize.data(), static_cast<uint16_t>(overQueueSize.size()), kSendPrim,
                          "PCOC_KVT", "PCOS"),
              -2);
}
