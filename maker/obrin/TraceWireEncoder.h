#pragma once

#include "maker/obrin/StackTrace.h"

#include <cstdint>
#include <string>
#include <vector>

// The server's side of the two encodings in which it hands traces to a viewer's data queue
// (the layouts are those of pcowire/BinaryTraceMessage.h and pcowire/TextTraceRecord.h).
//
// Binary (server state 35): word5 0, word6 1, the data being the trace's bytes and a NUL, the
// time in milliseconds since local midnight, the receiver name "PCO".
//
// Text (server state 30): a PCO_TRACE queue message whose payload is one text record, cut to
// what one queue message holds.
//
// The corrupt forms break exactly one length or the layout, in the ways a viewer must survive.
class TraceWireEncoder {
  public:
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
