// Reads arbitrary bytes as the payload of a text-protocol trace record. The input sits in a
// buffer of exactly its size, so any read past it is caught; an accepted record must keep its
// data inside the buffer, at the offset its kind gives.
#include "pcowire/TextTraceRecord.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto buffer = std::make_unique<uint8_t[]>(size);
    if (size > 0)
        std::memcpy(buffer.get(), data, size);
    TraceValues values;
    if (TextTraceRecord::parse(size > 0 ? buffer.get() : nullptr, size, 0, values) !=
        TraceParseResult::Parsed)
        return 0;
    const auto* text = reinterpret_cast<const uint8_t*>(values.text);
    const size_t offset =
        buffer[0] == 'P' ? TextTraceRecord::kPrimitiveDataOffset : TextTraceRecord::kTraceDataOffset;
    if (text != buffer.get() + offset || text + values.textLength > buffer.get() + size ||
        values.sender.size() > TextTraceRecord::kSenderLength || (buffer[0] == 'T' && values.opc != 0) ||
        values.opc > 0xffff)
        std::abort();
    volatile uint8_t sum = 0;
    for (uint16_t i = 0; i < values.textLength; ++i)
        sum = static_cast<uint8_t>(sum + text[i]);
    return 0;
}
