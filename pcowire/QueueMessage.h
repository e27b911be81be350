#pragma once

#include <cstddef>
#include <cstdint>

// The byte layout of every message on the trace server's queues, little-endian, no gaps:
//
//   u8 header length  (12 + receiver length + 1 + sender length + 1)
//   u8 reserved (0)   u16 payload length
//   u32 time seconds  u16 time fraction (milliseconds % 1000 * 10)  u16 opcode
//   receiver name, NUL   sender name, NUL   payload
//
// All functions are safe from any thread; each works on its caller's buffers only.

enum : uint16_t {
    kQueueMessageMax = 512,        // a whole message
    kQueueMessageFixedHeader = 12, // header bytes before the two names
};

enum QueueMessageResult : int {
    QUEUE_MESSAGE_OK = 0,
    QUEUE_MESSAGE_BAD_LENGTH = -7,
    QUEUE_MESSAGE_NULL = -20,
};

// A parsed message (names and payload point into the parsed buffer), or the sender's input
// to encodeMessage.
struct PcoMessage {
    const char* sender = nullptr;
    const char* receiver = nullptr;
    const uint8_t* payload = nullptr;
    uint32_t timeSeconds = 0;
    uint16_t timeFraction = 0;
    uint16_t payloadLength = 0;
    uint16_t opcode = 0;
};

// Builds a message stamped with the current time into buffer. An empty sender means the
// calling task's own name. Returns the total length, 0 when it cannot be encoded (no
// receiver, no sender name, names too long for the header, or larger than bufferSize or a
// whole message).
uint16_t encodeMessage(const PcoMessage& message, uint8_t* buffer, size_t bufferSize);

// Splits a received message; 0, -20 for a null record or buffer, -7 for a length outside
// 13..512, one that disagrees with the header, or names not ended inside the header.
int parseMessage(PcoMessage* message, const uint8_t* buffer, uint16_t length);

// Encodes and writes one message to the receiver's queue (waiting up to 10 s for room).
// 0 when sent and also when the message could not be encoded (nothing is sent then);
// -1 when the receiver's queue does not exist; -2 when writing failed.
int sendMessage(const void* payload, uint16_t payloadLength, uint16_t opcode, const char* sender,
                const char* receiver);
