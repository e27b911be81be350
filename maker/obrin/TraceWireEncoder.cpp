#include "maker/obrin/TraceWireEncoder.h"

#include "pcowire/BinaryTraceMessage.h"
#include "pcowire/PcoProtocol.h"
#include "pcowire/QueueMessage.h"
#include "pcowire/TextTraceRecord.h"

#include <chrono>
#include <ctime>

namespace {

void putWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

std::vector<std::uint8_t> queueMessage(const std::string& payload, const std::string& sender,
                                       const std::string& receiver)
{
    PcoMessage message;
    message.sender = sender.c_str();
    message.receiver = receiver.c_str();
    message.payload = reinterpret_cast<const std::uint8_t*>(payload.data());
    message.payloadLength = static_cast<std::uint16_t>(payload.size());
    message.opcode = pco::kTrace;
    std::vector<std::uint8_t> bytes(kQueueMessageMax);
    bytes.resize(encodeMessage(message, bytes.data(), bytes.size()));
    return bytes;
}

} // namespace

std::vector<std::uint8_t> TraceWireEncoder::binaryMessage(const StackTrace& trace, std::uint32_t timeMs)
{
    // The data ends with a NUL; word5 is 0 and word6 is 1, as a viewer expects of a server.
    const std::string data = trace.data + '\0';
    return BinaryTraceMessage::build(trace.opc, data, timeMs, trace.sender, kReceiver, 0, 1);
}

std::string TraceWireEncoder::textRecord(const StackTrace& trace, std::size_t maxRecord)
{
    return TextTraceRecord::build(trace.opc, trace.sender, trace.data, maxRecord);
}

std::vector<std::uint8_t> TraceWireEncoder::textMessage(const StackTrace& trace, const std::string& sender,
                                                        const std::string& receiver)
{
    const std::size_t header = kQueueMessageFixedHeader + sender.size() + 1 + receiver.size() + 1;
    if (header >= kQueueMessageMax - TextTraceRecord::kTraceDataOffset - 8)
        return {};
    return queueMessage(textRecord(trace, kQueueMessageMax - header), sender, receiver);
}

std::vector<std::uint8_t> TraceWireEncoder::corruptBinaryMessage(int kind, std::uint32_t timeMs)
{
    std::vector<std::uint8_t> bytes = binaryMessage({"RR", "EM_SC: arfcn: 1", 0}, timeMs);
    switch (kind % kCorruptKinds) {
    case 0: putWord(bytes, 4, 60000); break;
    case 1: bytes.resize(10); break;
    default: putWord(bytes, 4, 8); break;
    }
    return bytes;
}

std::vector<std::uint8_t> TraceWireEncoder::corruptTextMessage(int kind, const std::string& sender,
                                                               const std::string& receiver)
{
    std::string record = textRecord({"RR", "EM_SC: arfcn: 1", 0}, kQueueMessageMax);
    switch (kind % kCorruptKinds) {
    case 0: record.replace(5, 4, "FFF0"); break;
    case 1: record.resize(7); break;
    default: {
        std::vector<std::uint8_t> bytes = queueMessage(record, sender, receiver);
        if (bytes.size() > 3)
            bytes[2] = static_cast<std::uint8_t>(bytes[2] + 40); // payload length says 40 more
        return bytes;
    }
    }
    return queueMessage(record, sender, receiver);
}

std::uint32_t TraceWireEncoder::millisecondsSinceLocalMidnight()
{
    const auto now = std::chrono::system_clock::now();
    const std::time_t seconds = std::chrono::system_clock::to_time_t(now);
    std::tm local{};
    localtime_r(&seconds, &local);
    const auto millis =
        std::chrono::duration_cast<std::chrono::milliseconds>(now.time_since_epoch()).count() % 1000;
    return static_cast<std::uint32_t>(((local.tm_hour * 60 + local.tm_min) * 60 + local.tm_sec) * 1000 +
                                      millis);
}
