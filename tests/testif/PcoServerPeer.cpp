// A stand-in trace server for the test-interface control tests, built as "obrin". It owns the
// queue "PCOS" and answers the control protocol; its environment switches how:
//
//   PCO_PEER_LOG=FILE     append "ARGS" and "|<argument>" for each argument at the start, then
//                         one line per command received: "SEND_PRIM <entity>|<text>" or "EXIT"
//   PCO_PEER_ERROR=N      answer PCO_SEND_PRIM with PCO_ERROR and error code N
//   PCO_PEER_NO_ACK=1     never acknowledge PCO_SEND_PRIM
//   PCO_PEER_NO_QUEUE=1   never create the queue; wait for a signal
//   PCO_PEER_QUEUE_DELAY_MS=N   wait N ms before creating the queue
//
//   PCO_PEER_TRACES=T1|T2 once a trace client is connected, send these texts as text-protocol
//                         traces on its data queue after acknowledging the command
//                         "CONFIG AT%EM=3,524287" to MMI
//
// PCO_EXIT is acknowledged, then the server ends. A trace client's PCO_CONNECT is answered
// with the text protocol's server state 30, its PCO_VIEW_START with an acknowledgement.
#include "maker/tavra/tavra.h"
#include "pcowire/QueueMessage.h"

#include <unistd.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <fstream>
#include <string>

namespace {

constexpr std::uint16_t kExit = 0x1E0B;
constexpr std::uint16_t kAck = 0x1E10;
constexpr std::uint16_t kError = 0x1E11;
constexpr std::uint16_t kSendPrim = 0x1E16;
constexpr std::uint16_t kConnect = 0x1E01;
constexpr std::uint16_t kViewStart = 0x1E03;
constexpr std::uint16_t kTrace = 0x1E0D;
constexpr std::uint16_t kServerState = 0x1E0F;
constexpr char kTextProtocol = 30;

std::string clientDataQueue; // the connected trace client's, empty until one connects

bool switchedOn(const char* name)
{
    const char* value = std::getenv(name);
    return value != nullptr && std::string(value) == "1";
}

void logLine(const std::string& line)
{
    if (const char* path = std::getenv("PCO_PEER_LOG")) {
        std::ofstream(path, std::ios::app) << line << '\n' << std::flush;
    }
}

void answer(std::uint16_t opcode, std::uint16_t answered, int errorCode, const char* to)
{
    std::uint8_t payload[3] = {static_cast<std::uint8_t>(answered & 0xff),
                               static_cast<std::uint8_t>(answered >> 8),
                               static_cast<std::uint8_t>(errorCode)};
    sendMessage(payload, opcode == kError ? 3 : 2, opcode, "PCOS", to);
}

// A text record: kind "T", its length (text + 8) in four hex digits at offset 5, the sender
// at 9, the text at 17.
void sendTraces(const std::string& texts)
{
    std::size_t start = 0;
    while (start <= texts.size()) {
        const std::size_t end = std::min(texts.find('|', start), texts.size());
        const std::string text = texts.substr(start, end - start);
        start = end + 1;
        char length[5];
        std::snprintf(length, sizeof length, "%04zx", text.size() + 8);
        const std::string record = "T    " + std::string(length) + "MMI     " + text;
        sendMessage(record.data(), static_cast<std::uint16_t>(record.size()), kTrace, "PCOS",
                    clientDataQueue.c_str());
    }
}

void handleSendPrim(const PcoMessage& message)
{
    const char* entity = reinterpret_cast<const char*>(message.payload);
    const std::string entityText(entity, strnlen(entity, message.payloadLength));
    const std::string text = entityText.size() + 1 < message.payloadLength
                                 ? std::string(entity + entityText.size() + 1,
                                               strnlen(entity + entityText.size() + 1,
                                                       message.payloadLength - entityText.size() - 1))
                                 : std::string();
    logLine("SEND_PRIM " + entityText + "|" + text);
    if (const char* code = std::getenv("PCO_PEER_ERROR")) {
        answer(kError, kSendPrim, std::atoi(code), message.sender);
    } else if (!switchedOn("PCO_PEER_NO_ACK")) {
        answer(kAck, kSendPrim, 0, message.sender);
    }
    const char* traces = std::getenv("PCO_PEER_TRACES");
    if (traces != nullptr && !clientDataQueue.empty() && entityText == "MMI" &&
        text == "CONFIG AT%EM=3,524287") {
        sendTraces(traces);
    }
}

} // namespace

int main(int argc, char** argv)
{
    std::string arguments = "ARGS";
    for (int i = 1; i < argc; ++i) {
        arguments += std::string("|") + argv[i];
    }
    logLine(arguments);
    if (switchedOn("PCO_PEER_NO_QUEUE")) {
        for (;;) {
            pause();
        }
    }
    if (const char* delay = std::getenv("PCO_PEER_QUEUE_DELAY_MS")) {
        usleep(static_cast<useconds_t>(std::atoi(delay)) * 1000);
    }
    const int queue = q_create("PCOS", 100, kQueueMessageMax);
    if (queue < 0) {
        return 1;
    }
    std::uint8_t buffer[kQueueMessageMax];
    for (;;) {
        const int length = q_read(queue, buffer, sizeof buffer, -1, -1);
        if (length <= 0) {
            break;
        }
        PcoMessage message;
        if (parseMessage(&message, buffer, static_cast<std::uint16_t>(length)) != 0) {
            continue;
        }
        if (message.opcode == kSendPrim) {
            handleSendPrim(message);
        } else if (message.opcode == kConnect) {
            clientDataQueue.assign(
                reinterpret_cast<const char*>(message.payload),
                strnlen(reinterpret_cast<const char*>(message.payload), message.payloadLength));
            sendMessage(&kTextProtocol, 1, kServerState, "PCOS", message.sender);
        } else if (message.opcode == kViewStart) {
            answer(kAck, kViewStart, 0, message.sender);
        } else if (message.opcode == kExit) {
            logLine("EXIT");
            answer(kAck, kExit, 0, message.sender);
            break;
        }
    }
    q_delete(queue);
    return 0;
}
