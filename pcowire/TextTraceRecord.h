#pragma once

#include "pcowire/TraceValues.h"

#include <cstddef>
#include <cstdint>
#include <string>
#include <string_view>

// The text trace encoding (protocol state 30): the payload of a PCO_TRACE queue message.
//
//   0      kind: "P" (primitive) or "T" (trace)
//   5-8    record length L, four hexadecimal digits, counted from offset 9
//   9-13   sender entity, five characters
//   17-20  kind "P": opc, four hexadecimal digits; data from 21, L - 12 bytes
//   17     kind "T": data, L - 8 bytes; opc 0
//
// Pure functions on the caller's bytes; safe from any thread.
class TextTraceRecord {
  public:
    static constexpr std::size_t kTraceDataOffset = 17;
    static constexpr std::size_t kPrimitiveDataOffset = 21;
    static constexpr std::size_t kLengthOffset = 5;
    static constexpr std::size_t kSenderOffset = 9;
    static constexpr std::size_t kSenderLength = 5;
    static constexpr std::size_t kOpcOffset = 17;
    static constexpr int kHexDigits = 4;

    // Reads a record of length bytes; timeSeconds is the carrying message's time. Records of
    // another kind are ignored; a record whose data would reach past the payload, or whose
    // length is shorter than its own fields, is corrupt.
    static TraceParseResult parse(const std::uint8_t* payload, std::size_t length, std::uint32_t timeSeconds,
                                  TraceValues& values);

    // A record as the server writes it: kind "P" with opc when opc is non-zero and bit 31 is
    // clear, else kind "T"; blanks between the fields, the sender cut to 5 and NUL-padded, the
    // length and opc in upper-case hexadecimal, then data and a NUL. The data is cut so that
    // the whole record fits in maxRecord bytes (the head and the NUL always stay).
    static std::string build(std::uint32_t opc, std::string_view sender, std::string_view data,
                             std::size_t maxRecord);
};
