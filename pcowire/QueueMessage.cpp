/*
 * Encodes, checks and sends the messages of the trace queue. A message is a fixed header, the
 * receiver and sender names with their NULs, and then the payload; the first byte gives the length
 * of everything before the payload. encodeMessage builds this form in a caller's buffer,
 * parseMessage checks it and points into it, and sendMessage encodes on the stack and writes the
 * result to the receiver's queue.
 */
#include "pcowire/QueueMessage.h"

#include "maker/tavra/tavra.h"

#include <unistd.h>

#include <cstring>
#include <string>

namespace {

constexpr int kWriteTimeoutMs = 10000;
constexpr size_t kMaxHeader = 255; // the header length is one byte

void putU16(uint8_t* at, uint16_t value)
{
    at[0] = static_cast<uint8_t>(value);
    at[1] = static_cast<uint8_t>(value >> 8);
}

void putU32(uint8_t* at, uint32_t value)
{
    putU16(at, static_cast<uint16_t>(value));
    putU16(at + 2, static_cast<uint16_t>(value >> 16));
}

uint16_t getU16(const uint8_t* at)
{
    // Both operands are promoted to int, so the shift loses no bits.
    return static_cast<uint16_t>(at[0] | at[1] << 8);
}

uint32_t getU32(const uint8_t* at)
{
    return getU16(at) | static_cast<uint32_t>(getU16(at + 2)) << 16;
}

// A trailing "+" is dropped and a trailing "+-" becomes "-"; a lone "-" stays.
std::string withoutNameMarks(const char* name)
{
    std::string copy(name);
    // "+-" is tested first, and the size check keeps the position from wrapping on shorter names.
    // "ABC+-" becomes "ABC-" and "ABC+" becomes "ABC".
    if (copy.size() >= 2 && copy.compare(copy.size() - 2, 2, "+-") == 0) {
        copy.erase(copy.size() - 2, 1);
    } else if (!copy.empty() && copy.back() == '+') {
        copy.pop_back();
    }
    return copy;
}

// The calling task's name from its control block, or null outside a task.
const char* ownTaskName()
{
    char* block = nullptr;
    if (p_getcb(static_cast<int>(gettid() & 0x7fffffff), &block) != 0 || block == nullptr) {
        return nullptr;
    }
    // This points into the control block itself; encodeMessage copies the name into a string
    // before using it.
    return block + TAVRA_CB_NAME_OFFSET;
}

} // namespace

// Returns the number of bytes written to buffer, or 0 if the message is refused. The time comes
// from the clock, not from the message's own time fields.
uint16_t encodeMessage(const PcoMessage& message, uint8_t* buffer, size_t bufferSize)
{
    const char* senderName = message.sender;
    if (senderName == nullptr || *senderName == '\0') {
        senderName = ownTaskName();
        if (senderName == nullptr) {
            return 0;
        }
    }
    if (message.receiver == nullptr || *message.receiver == '\0' || buffer == nullptr ||
        (message.payload == nullptr && message.payloadLength > 0)) {
        return 0;
    }
    const std::string receiver = withoutNameMarks(message.receiver);
    // A sender that begins with "/" keeps its marks.
    const std::string sender = senderName[0] == '/' ? std::string(senderName) : withoutNameMarks(senderName);
    // Each name counts with its NUL: receiver "PCOS" and sender "ABC" add 5 + 4 = 9 bytes to the
    // fixed header.
    const size_t headerLength = kQueueMessageFixedHeader + receiver.size() + 1 + sender.size() + 1;
    const size_t total = headerLength + message.payloadLength;
    // These limits also make the narrowing casts below lossless, and they are checked before the
    // first byte is written.
    if (headerLength > kMaxHeader || total > bufferSize || total > kQueueMessageMax) {
        return 0;
    }
    int64_t now = 0;
    s_time(&now);
    buffer[0] = static_cast<uint8_t>(headerLength);
    buffer[1] = 0;
    putU16(buffer + 2, message.payloadLength);
    // The clock value is split into seconds and ten-thousandths of a second: 1234567 gives 1234
    // and 5670. The fraction is at most 9990 and fits 16 bits.
    putU32(buffer + 4, static_cast<uint32_t>(now / 1000));
    putU16(buffer + 8, static_cast<uint16_t>(now % 1000 * 10));
    putU16(buffer + 10, message.opcode);
    uint8_t* cursor = buffer + kQueueMessageFixedHeader;
    std::memcpy(cursor, receiver.c_str(), receiver.size() + 1);
    cursor += receiver.size() + 1;
    std::memcpy(cursor, sender.c_str(), sender.size() + 1);
    cursor += sender.size() + 1;
    if (message.payloadLength > 0) {
        std::memcpy(cursor, message.payload, message.payloadLength);
    }
    return static_cast<uint16_t>(total);
}

// Fills the message with pointers into buffer, so the buffer must outlive it. On an error the
// message is left unchanged.
int parseMessage(PcoMessage* message, const uint8_t* buffer, uint16_t length)
{
    if (message == nullptr || buffer == nullptr) {
        return QUEUE_MESSAGE_NULL;
    }
    if (length <= kQueueMessageFixedHeader || length > kQueueMessageMax) {
        return QUEUE_MESSAGE_BAD_LENGTH;
    }
    const uint8_t headerLength = buffer[0];
    const uint16_t payloadLength = getU16(buffer + 2);
    // The two lengths must add up exactly to the bytes received, and the header needs room for at
    // least two NULs, which means that empty names are accepted.
    if (size_t{headerLength} + payloadLength != length || headerLength < kQueueMessageFixedHeader + 2) {
        return QUEUE_MESSAGE_BAD_LENGTH;
    }
    // Both names must end inside the header, or readers of them would run past it.
    const auto* receiver = reinterpret_cast<const char*>(buffer + kQueueMessageFixedHeader);
    const size_t receiverRoom = headerLength - kQueueMessageFixedHeader;
    const size_t receiverLength = strnlen(receiver, receiverRoom);
    // Refuses a receiver without a NUL and one whose NUL is the header's last byte, since no room
    // for a sender would remain. With 9 bytes of room, "PCOS" leaves 4 for the sender, enough for
    // three characters and a NUL.
    if (receiverLength + 1 >= receiverRoom) {
        return QUEUE_MESSAGE_BAD_LENGTH;
    }
    const char* sender = receiver + receiverLength + 1;
    const size_t senderRoom = receiverRoom - receiverLength - 1;
    if (strnlen(sender, senderRoom) == senderRoom) {
        return QUEUE_MESSAGE_BAD_LENGTH;
    }
    message->receiver = receiver;
    message->sender = sender;
    // The payload is found by the header length, not by the end of the sender's name.
    message->payload = buffer + headerLength;
    message->payloadLength = payloadLength;
    message->timeSeconds = getU32(buffer + 4);
    message->timeFraction = getU16(buffer + 8);
    message->opcode = getU16(buffer + 10);
    return QUEUE_MESSAGE_OK;
}

// Returns 0 when the message was written or could not be encoded, -1 when the queue cannot be
// opened and -2 when the write fails.
int sendMessage(const void* payload, uint16_t payloadLength, uint16_t opcode, const char* sender,
                const char* receiver)
{
    PcoMessage message;
    message.sender = sender;
    message.receiver = receiver;
    message.payload = static_cast<const uint8_t*>(payload);
    message.payloadLength = payloadLength;
    message.opcode = opcode;
    uint8_t buffer[kQueueMessageMax];
    const uint16_t length = encodeMessage(message, buffer, sizeof buffer);
    if (length == 0) {
        return 0; // a message that cannot be encoded is dropped without a word
    }
    // The queue is opened under the receiver's name as given, while the header carries it without
    // its marks. A null or empty receiver has already been refused by encodeMessage.
    const int queue = q_open(receiver);
    if (queue <= 0) {
        return -1;
    }
    const int written = q_write(queue, buffer, length, kWriteTimeoutMs, 0);
    // Closed before the result is examined, so a failed write does not leave the queue open.
    q_close(queue);
    return written > 0 ? 0 : -2;
}
