#include "maker/obrin/ServerRequest.h"

#include "pcowire/PcoProtocol.h"
#include "pcowire/QueueMessage.h"

#include <charconv>
#include <cstring>
#include <string_view>

namespace {

constexpr std::size_t kMaxQueueName = 50;

// The NUL-terminated text at offset of the payload; false when no NUL ends it there.
bool takeText(const PcoMessage& message, std::size_t& offset, std::string& text)
{
    if (offset >= message.payloadLength)
        return false;
    const auto* start = message.payload + offset;
    const auto* end = static_cast<const std::uint8_t*>(std::memchr(start, 0, message.payloadLength - offset));
    if (end == nullptr)
        return false;
    text.assign(reinterpret_cast<const char*>(start), static_cast<std::size_t>(end - start));
    offset += text.size() + 1;
    return true;
}

bool decimalNumber(std::string_view text, std::uint32_t& value)
{
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && end == text.data() + text.size() && !text.empty();
}

} // namespace

std::optional<ServerRequest> ServerRequest::parse(const std::uint8_t* bytes, int length)
{
    PcoMessage message;
    if (length <= 0 || length > kQueueMessageMax ||
        parseMessage(&message, bytes, static_cast<std::uint16_t>(length)) != QUEUE_MESSAGE_OK)
        return std::nullopt;
    ServerRequest request;
    request.opcode = message.opcode;
    request.sender = message.sender;
    if (request.sender.empty() || request.sender.size() > kMaxQueueName)
        return std::nullopt;
    std::size_t offset = 0;
    if (request.opcode == pco::kConnect) {
        request.wellFormed = takeText(message, offset, request.dataQueue) && !request.dataQueue.empty() &&
                             request.dataQueue.size() <= kMaxQueueName;
    } else if (request.opcode == pco::kSendPrim) {
        request.wellFormed =
            takeText(message, offset, request.entity) && takeText(message, offset, request.text);
    }
    return request;
}

StackCommand StackCommand::classify(const std::string& entity, const std::string& text)
{
    StackCommand command;
    if (entity == "TST" && text == "STR2INDVERSION") {
        command.kind = Kind::VersionRequest;
        return command;
    }
    constexpr std::string_view kEmPrefix = "CONFIG AT%EM=";
    if (entity != "MMI" || text.compare(0, kEmPrefix.size(), kEmPrefix) != 0)
        return command;
    const std::string_view arguments = std::string_view(text).substr(kEmPrefix.size());
    const auto comma = arguments.find(',');
    std::uint32_t mode = 0;
    if (comma == std::string_view::npos || !decimalNumber(arguments.substr(0, comma), mode) ||
        !decimalNumber(arguments.substr(comma + 1), command.mask))
        return command;
    command.kind = Kind::EmReport;
    return command;
}
