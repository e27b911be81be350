/*
 * Translates between the bytes of a text trace record and TraceValues. Parsing rules out other
 * kinds, then a short head, then a bad length, and fills the values only after that, so a refused
 * record leaves them untouched. The parsed text still points into the payload, while the sender is
 * copied.
 */
#include "pcowire/TextTraceRecord.h"

#include "maker/hexlin/hexlin.h"

#include <algorithm>
#include <cstdio>
#include <cstring>

namespace {

// Each is the distance from the sender field, where L starts counting, to the data: 17 - 9 = 8 and
// 21 - 9 = 12.
constexpr std::size_t kTraceFieldBytes = 8;      // L counts these before a trace's data
constexpr std::size_t kPrimitiveFieldBytes = 12; // and these before a primitive's

// The five sender characters, ended at a NUL; the blanks that pad a short name are not part
// of it, so "SYST " and "SYST\0" both name SYST.
std::string senderAt(const std::uint8_t* payload)
{
    const char* at = reinterpret_cast<const char*>(payload + TextTraceRecord::kSenderOffset);
    std::string sender(at, strnlen(at, TextTraceRecord::kSenderLength));
    // For a sender of blanks only, the search returns npos and npos + 1 wraps to 0, so the whole
    // string is erased.
    sender.erase(sender.find_last_not_of(' ') + 1);
    return sender;
}

std::string hex4(unsigned value)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", value & 0xFFFFu);
    return digits;
}

unsigned hexAt(const std::uint8_t* payload, std::size_t offset)
{
    return ASCIIToHex(reinterpret_cast<const char*>(payload + offset), TextTraceRecord::kHexDigits);
}

} // namespace

TraceParseResult TextTraceRecord::parse(const std::uint8_t* payload, std::size_t length,
                                        std::uint32_t timeSeconds, TraceValues& values)
{
    if (payload == nullptr || length == 0)
        return TraceParseResult::Corrupt;
    const char kind = static_cast<char>(payload[0]);
    if (kind != 'P' && kind != 'T')
        return TraceParseResult::Ignored;
    const bool primitive = kind == 'P';
    const std::size_t dataOffset = primitive ? kPrimitiveDataOffset : kTraceDataOffset;
    const std::size_t fieldBytes = primitive ? kPrimitiveFieldBytes : kTraceFieldBytes;
    // The fixed fields, the hexadecimal ones included, must be present before any is read.
    if (length < dataOffset)
        return TraceParseResult::Corrupt;
    const std::size_t recordLength = hexAt(payload, kLengthOffset);
    // The first test keeps recordLength - fieldBytes from wrapping below zero. A "T" record with L
    // = 13 carries 5 data bytes and needs a payload of at least 22.
    if (recordLength < fieldBytes || recordLength - fieldBytes > length - dataOffset)
        return TraceParseResult::Corrupt;

    values.text = reinterpret_cast<const char*>(payload + dataOffset);
    values.textLength = static_cast<std::uint16_t>(recordLength - fieldBytes);
    values.opc = primitive ? hexAt(payload, kOpcOffset) : 0;
    values.word5 = 0;
    values.word6 = 1;
    values.time = timeSeconds;
    values.sender = senderAt(payload);
    values.receiver.clear();
    return TraceParseResult::Parsed;
}

std::string TextTraceRecord::build(std::uint32_t opc, std::string_view sender, std::string_view data,
                                   std::size_t maxRecord)
{
    const bool primitive = opc != 0 && (opc & 0x80000000u) == 0;
    std::string record(kTraceDataOffset, ' ');
    record[0] = primitive ? 'P' : 'T';
    for (std::size_t i = 0; i < kSenderLength; ++i)
        record[kSenderOffset + i] = i < sender.size() ? sender[i] : '\0';
    if (primitive)
        record += hex4(opc);
    const std::size_t room = maxRecord > record.size() + 1 ? maxRecord - record.size() - 1 : 0;
    record.append(data.substr(0, std::min(room, data.size())));
    record.push_back('\0');
    // Filled in last because it counts everything from the sender through the NUL. Kind "T" with
    // data "abc" is 21 bytes long, so L is 21 - 9 = 12, written "000C"; parse then reports 4 data
    // bytes, the NUL included.
    record.replace(kLengthOffset, kHexDigits, hex4(static_cast<unsigned>(record.size() - kSenderOffset)));
    return record;
}
