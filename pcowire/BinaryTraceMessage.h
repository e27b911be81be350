#pragma once

#include "pcowire/TraceValues.h"

#include <cstddef>
#include <cstdint>
#include <string_view>
#include <vector>

// The binary trace encoding (protocol state 35), little-endian u32 words:
//
//   0 opc   1 header + data bytes (data length + 24)   2 one   3 zero
//   4 n, the index of the trailer word, (word 1 + 3) / 4   5 word6
//   bytes 24 ... data (a text trace's text with its NUL)
//   word n word5   n+1 time   n+2..n+3 sender   n+4..n+5 receiver copy   n+6..n+7 receiver
//
// Names are 8 bytes, NUL-padded. A whole message is (n + 8) * 4 bytes.
//
// Pure functions on the caller's bytes; safe from any thread.
class BinaryTraceMessage {
  public:
    static constexpr std::size_t kHeaderBytes = 24;
    static constexpr std::size_t kTrailerWords = 8;
    static constexpr std::size_t kNameBytes = 8;
    static constexpr std::size_t kLongestName = kNameBytes - 1;

    // Reads a received message of length bytes. Corrupt unless word 1 and the whole trailer lie
    // inside those bytes; nothing is read before that is known.
    static TraceParseResult parse(const std::uint8_t* bytes, std::size_t length, TraceValues& values);

    // Builds a message around data (a text trace passes its text with the NUL). Names longer
    // than 7 characters are cut to 7.
    static std::vector<std::uint8_t> build(std::uint32_t opc, std::string_view data, std::uint32_t time,
                                           std::string_view sender, std::string_view receiver,
                                           std::uint32_t word5 = 0, std::uint32_t word6 = 0);
};
