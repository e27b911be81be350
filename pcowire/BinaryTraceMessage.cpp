/*
 * Packs a trace into the little-endian word layout and unpacks a received message into
 * TraceValues. Both directions address the bytes by word index through small helpers that check no
 * bounds themselves. So parse proves that header, data and trailer lie inside the buffer before it
 * reads the values, and build allocates the full message, zero-filled, before it writes.
 */
#include "pcowire/BinaryTraceMessage.h"

#include <algorithm>
#include <cstring>

namespace {

std::uint32_t wordAt(const std::uint8_t* bytes, std::size_t word)
{
    // Assembling the word from single bytes works at any alignment and on any host byte order.
    const std::uint8_t* at = bytes + word * 4;
    return static_cast<std::uint32_t>(at[0]) | static_cast<std::uint32_t>(at[1]) << 8 |
           static_cast<std::uint32_t>(at[2]) << 16 | static_cast<std::uint32_t>(at[3]) << 24;
}

void putWord(std::vector<std::uint8_t>& bytes, std::size_t word, std::uint32_t value)
{
    for (std::size_t i = 0; i < 4; ++i)
        bytes[word * 4 + i] = static_cast<std::uint8_t>(value >> (8 * i));
}

// An 8-byte NUL-padded name; one without a NUL keeps all 8 bytes.
std::string nameAt(const std::uint8_t* bytes, std::size_t word)
{
    const char* at = reinterpret_cast<const char*>(bytes + word * 4);
    return std::string(at, strnlen(at, BinaryTraceMessage::kNameBytes));
}

void putName(std::vector<std::uint8_t>& bytes, std::size_t word, std::string_view name)
{
    // At most 7 bytes are copied, so the eighth keeps the zero that build filled in and ends the
    // name. The same zeros pad shorter names.
    const std::size_t length = std::min(name.size(), BinaryTraceMessage::kLongestName);
    std::memcpy(bytes.data() + word * 4, name.data(), length);
}

} // namespace

TraceParseResult BinaryTraceMessage::parse(const std::uint8_t* bytes, std::size_t length, TraceValues& values)
{
    if (bytes == nullptr || length < kHeaderBytes)
        return TraceParseResult::Corrupt;
    const std::uint32_t total = wordAt(bytes, 1);
    // Held in 64 bits so that the range check below cannot wrap: in 32 bits, 0xFFFFFFFF + 8 would
    // become 7 and pass.
    const std::uint64_t trailer = wordAt(bytes, 4);
    // The test against the header size comes first because the subtraction after it is unsigned.
    // The last test keeps the data length within the 16 bits of textLength.
    if (total < kHeaderBytes || total > length || total - kHeaderBytes > UINT16_MAX)
        return TraceParseResult::Corrupt;
    if ((trailer + kTrailerWords) * 4 > length)
        return TraceParseResult::Corrupt;

    // Nothing is stored before this point, so a Corrupt result leaves the caller's values as they
    // were.
    values.opc = wordAt(bytes, 0);
    values.word6 = wordAt(bytes, 5);
    values.text = reinterpret_cast<const char*>(bytes + kHeaderBytes);
    values.textLength = static_cast<std::uint16_t>(total - kHeaderBytes);
    values.word5 = wordAt(bytes, trailer);
    values.time = wordAt(bytes, trailer + 1);
    values.sender = nameAt(bytes, trailer + 2);
    values.receiver = nameAt(bytes, trailer + 6);
    return TraceParseResult::Parsed;
}

std::vector<std::uint8_t> BinaryTraceMessage::build(std::uint32_t opc, std::string_view data,
                                                    std::uint32_t time, std::string_view sender,
                                                    std::string_view receiver, std::uint32_t word5,
                                                    std::uint32_t word6)
{
    const std::size_t total = kHeaderBytes + data.size();
    // Rounds up to whole words: 5 data bytes give a total of 29, trailer word 8 and a message of
    // (8 + 8) * 4 = 64 bytes. Bytes 29 to 31 stay zero as padding.
    const std::size_t trailer = (total + 3) / 4;
    std::vector<std::uint8_t> bytes((trailer + kTrailerWords) * 4, 0);
    putWord(bytes, 0, opc);
    putWord(bytes, 1, static_cast<std::uint32_t>(total));
    putWord(bytes, 2, 1);
    putWord(bytes, 3, 0);
    putWord(bytes, 4, static_cast<std::uint32_t>(trailer));
    putWord(bytes, 5, word6);
    if (!data.empty())
        std::memcpy(bytes.data() + kHeaderBytes, data.data(), data.size());
    putWord(bytes, trailer, word5);
    putWord(bytes, trailer + 1, time);
    putName(bytes, trailer + 2, sender);
    // The receiver goes into both slots; parse reads the one at trailer + 6.
    putName(bytes, trailer + 4, receiver);
    putName(bytes, trailer + 6, receiver);
    return bytes;
}
