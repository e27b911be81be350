// Splits arbitrary bytes as a received queue message. The input sits in a buffer of exactly
// its size, so any read past it is caught; an accepted message must keep its names and
// payload inside the buffer.
#include "pcowire/QueueMessage.h"

#include <cstdint>
#include <cstdlib>
#include <cstring>
#include <vector>

extern "C" int LLVMFuzzerTestOneInput(const uint8_t* data, size_t size)
{
    if (size > 0xffff) {
        return 0;
    }
    std::vector<uint8_t> buffer(data, data + size);
    PcoMessage message;
    if (parseMessage(&message, buffer.data(), static_cast<uint16_t>(size)) != 0) {
        return 0;
    }
    const uint8_t* end = buffer.data() + size;
    const auto* receiver = reinterpret_cast<const uint8_t*>(message.receiver);
    const auto* sender = reinterpret_cast<const uint8_t*>(message.sender);
    const size_t receiverLength = std::strlen(message.receiver);
    const size_t senderLength = std::strlen(message.sender);
    if (receiver + receiverLength >= message.payload || sender + senderLength >= message.payload ||
        message.payload + message.payloadLength != end || size > kQueueMessageMax) {
        std::abort();
    }
    volatile uint8_t sum = 0;
    for (uint16_t i = 0; i < message.payloadLength; ++i) {
        sum = static_cast<uint8_t>(sum + message.payload[i]);
    }
    return 0;
}
