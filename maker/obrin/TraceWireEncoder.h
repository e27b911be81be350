#pragma once

#include "maker/obrin/StackTrace.h"

#include <cstdint>
#include <string>
#include <vector>

// The two encodings in which the server hands traces to a viewer's data queue.
//
// Binary (server state 35), little-endian u32 words: opc, data length + 24, 1, 0, the trailer
// index n = (word 1 + 3) / 4, word6 (1); the data from byte 24 (the trace's bytes and a NUL),
// zero padding up to word n; then word5 (0), the time in milliseconds since local midnight, the
// sender name, a copy of the receiver name and the receiver name, 8 bytes each, NUL-padded.
//
// Text (server state 30): a PCO_TRACE queue message whose payload is a text record: kind "T"
// (trace) or "P" (primitive) at 0, blanks to 4, the record length L (bytes from offset 9 on)
// as four upper-case hexadecimal digits at 5-8, the sender in 5 NUL-padded bytes at 9-13,
// blanks at 14-16, for "P" the opcode as four hexadecimal digits at 17-20, then the data and
// a NUL. A record is cut to what one queue message holds.
//
// The corrupt forms break exactly one length or the layout, in the ways a viewer must survive.
class TraceWireEncoder {
  public:
    static constexpr std::size_t kHeaderBytes = 24;
    static constexpr std::size_t kTrailerWords = 8;
    static constexpr std::size_t kNameBytes = 8;
    static constexpr std::size_t kTextRecordHead = 17;
    static constexpr int kCorruptKinds = 3;
    static constexpr const char* kReceiver = "PCO";

    static std::vector<std::uint8_t> binaryMessage(const StackTrace& trace, std::uint32_t timeMs);

    // The PCO_TRACE queue message from sender to receiver; empty when the names do not fit.
    static std::vector<std::uint8_t> textMessage(const StackTrace& trace, const std::string& sender,
                                                 const std::string& receiver);
    // The text record alone, cut to maxRecord bytes.
    static std::string textRecord(const StackTrace& trace, std::size_t maxRecord);

    // kind 0: word 1 claims far more data than the message holds; 1: fewer bytes than the
    // header; 2: word 1 below the header's 24 bytes.
    static std::vector<std::uint8_t> corruptBinaryMessage(int kind, std::uint32_t timeMs);
    // kind 0: the record length reaches past the payload; 1: a record shorter than its head;
    // 2: the queue message's payload length disagrees with its size.
    static std::vector<std::uint8_t> corruptTextMessage(int kind, const std::string& sender,
                                                        const std::string& receiver);

    static std::uint32_t millisecondsSinceLocalMidnight();
};
