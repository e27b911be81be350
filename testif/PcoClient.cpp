/*
 * Packs the viewer's commands as an opcode with optional NUL-terminated text and sends them all
 * through request(), while the server's state comes in separately through onServerState().
 */
#include "testif/PcoClient.h"

#include "pcowire/QueueMessage.h"

PcoClient::PcoClient(const std::string& dataQueue, const std::string& controlQueue)
    : dataQueue_(dataQueue.substr(0, kMaxQueueName)), controlQueue_(controlQueue.substr(0, kMaxQueueName))
{
}

int PcoClient::onServerState(const std::uint8_t* payload, const char*)
{
    protocolState_.store(static_cast<char>(payload[0]));
    return -1;
}

int PcoClient::request(std::uint16_t opcode, const void* payload, std::uint16_t payloadLength)
{
    return sendMessage(payload, payloadLength, opcode, controlQueue_.c_str(), serverQueue_.c_str());
}

int PcoClient::connect()
{
    // The added 1 sends the terminating NUL too, so a 50-character name makes a 51-byte payload.
    return request(pco::kConnect, dataQueue_.c_str(), static_cast<std::uint16_t>(dataQueue_.size() + 1));
}

int PcoClient::disconnect()
{
    return request(pco::kDisconnect, nullptr, 0);
}

int PcoClient::viewStart(const std::string& text)
{
    return request(pco::kViewStart, text.c_str(), static_cast<std::uint16_t>(text.size() + 1));
}

int PcoClient::viewStop()
{
    return request(pco::kViewStop, nullptr, 0);
}

int PcoClient::postPrimitive(const std::string& entity, const std::string& text)
{
    // The limit leaves out the two NULs added below: 488 characters make a 490-byte payload, well
    // within the 16-bit length.
    if (entity.size() + text.size() > kMaxPrimitiveLength)
        return kPrimitiveTooLong;
    std::string payload = entity;
    payload += '\0';
    payload += text;
    payload += '\0';
    return request(pco::kSendPrim, payload.data(), static_cast<std::uint16_t>(payload.size()));
}
