#include "maker/obrin/TraceWireEncoder.h"

#include "maker/obrin/PcoOpcodes.h"
#include "testif/QueueMessage.h"

#include <chrono>
#include <cstdio>
#include <ctime>

namespace {

void putWord(std::vector<std::uint8_t>& bytes, std::size_t offset, std::uint32_t value)
{
    for (int i = 0; i < 4; ++i)
        bytes[offset + static_cast<std::size_t>(i)] = static_cast<std::uint8_t>(value >> (8 * i));
}

void putName(std::vector<std::uint8_t>& bytes, std::size_t offset, const std::string& name)
{
    const std::size_t length = std::min(name.size(), TraceWireEncoder::kNameBytes - 1);
    for (std::size_t i = 0; i < length; ++i)
        bytes[offset + i] = static_cast<std::uint8_t>(name[i]);
}

std::string hex4(unsigned value)
{
    char digits[8];
    std::snprintf(digits, sizeof digits, "%04X", value & 0xFFFFu);
    return digits;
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
    const std::size_t dataLength = trace.data.size() + 1;
    const std::uint32_t total = static_cast<std::uint32_t>(dataLength + kHeaderBytes);
    const std::uint32_t trailer = (total + 3) / 4;
    std::vector<std::uint8_t> bytes((trailer + kTrailerWords) * 4, 0);
    putWord(bytes, 0, trace.opc);
    putWord(bytes, 4, total);
    putWord(bytes, 8, 1);
    putWord(bytes, 12, 0);
    putWord(bytes, 16, trailer);
    putWord(bytes, 20, 1);
    std::copy(trace.data.begin(), trace.data.end(), bytes.begin() + kHeaderBytes);
    const std::size_t at = trailer * 4;
    putWord(bytes, at, 0);
    putWord(bytes, at + 4, timeMs);
    putName(bytes, at + 8, trace.sender);
    putName(bytes, at + 16, kReceiver);
    putName(bytes, at + 24, kReceiver);
    return bytes;
}

std::string TraceWireEncoder::textRecord(const StackTrace& trace, std::size_t maxRecord)
{
    const bool primitive = trace.opc != 0 && (trace.opc & 0x80000000u) == 0;
    std::string record(kTextRecordHead, ' ');
    record[0] = primitive ? 'P' : 'T';
    for (std::size_t i = 0; i < 5; ++i)
        record[9 + i] = i < trace.sender.size() ? trace.sender[i] : '\0';
    if (primitive)
        record += hex4(trace.opc);
    const std::size_t room = maxRecord > record.size() + 1 ? maxRecord - record.size() - 1 : 0;
    record.append(trace.data, 0, std::min(room, trace.data.size()));
    record.push_back('\0');
    const std::string length = hex4(static_cast<unsigned>(record.size() - 9));
    record.replace(5, 4, length);
    return record;
}

std::vector<std::uint8_t> TraceWireEncoder::textMessage(const StackTrace& trace, const std::string& sender,
                                                        const std::string& receiver)
{
    const std::size_t header = kQueueMessageFixedHeader + sender.size() + 1 + receiver.size() + 1;
    if (header >= kQueueMessageMax - kTextRecordHead - 8)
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
