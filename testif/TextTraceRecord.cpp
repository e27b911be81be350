#include "testif/TextTraceRecord.h"

#include "maker/hexlin/hexlin.h"

#include <cstring>

namespace {

constexpr std::size_t kTraceFieldBytes = 8;      // L counts these before a trace's data
constexpr std::size_t kPrimitiveFieldBytes = 12; // and these before a primitive's

// The five sender characters, ended at a NUL; the blanks that pad a short name are not part
// of it, so "SYST " and "SYST\0" both name SYST.
std::string senderAt(const std::uint8_t* payload)
{
    const char* at = reinterpret_cast<const char*>(payload + TextTraceRecord::kSenderOffset);
    std::string sender(at, strnlen(at, TextTraceRecord::kSenderLength));
    sender.erase(sender.find_last_not_of(' ') + 1);
    return sender;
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
