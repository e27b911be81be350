// Reads arbitrary bytes as a received binary trace message. The input sits in a buffer of
// exactly its size, so any read past it is caught; an accepted message must keep its text
// inside the buffer, and building a message from what was read must give it back.
#include "pcowire/BinaryTraceMessage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <memory>
#include <string_view>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    auto buffer = std::make_unique<uint8_t[]>(size);
    if (size > 0)
        std::memcpy(buffer.get(), data, size);
    TraceValues values;
    if (BinaryTraceMessage::parse(buffer.get(), size, values) != TraceParseResult::Parsed)
        return 0;
    const auto* text = reinterpret_cast<const uint8_t*>(values.text);
    if (text != buffer.get() + BinaryTraceMessage::kHeaderBytes ||
        text + values.textLength > buffer.get() + size ||
        values.sender.size() > BinaryTraceMessage::kNameBytes ||
        values.receiver.size() > BinaryTraceMessage::kNameBytes)
        std::abort();
    volatile size_t visible = values.visibleText().size();
    (void)visible;

    const auto rebuilt =
        BinaryTraceMessage::build(values.opc, std::string_view(values.text, values.textLength), values.time,
                                  values.sender, values.receiver, values.word5, values.word6);
    TraceValues again;
    if (BinaryTraceMessage::parse(rebuilt.data(), rebuilt.size(), again) != TraceParseResult::Parsed ||
        again.textLength != values.textLength ||
        std::memcmp(again.text, values.text, values.textLength) != 0 || again.opc != values.opc ||
        again.time != values.time || again.word5 != values.word5 || again.word6 != values.word6 ||
        again.sender != values.sender.substr(0, BinaryTraceMessage::kLongestName))
        std::abort();
    return 0;
}
