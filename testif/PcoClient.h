#pragma once

#include "pcowire/PcoProtocol.h"

#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>

// The trace server's client side of the viewer protocol: the names of the viewer's queues and
// the requests it sends to the server (each a queue message from the control queue's name to
// the server queue).
//
// Threads: the queue names are set while the object is built and only read afterwards, so any
// thread may send requests. protocolState is written by the control task and read by others.
class PcoClient {
  public:
    static constexpr std::size_t kMaxQueueName = 50;
    // Entity and text of a posted primitive together.
    static constexpr std::size_t kMaxPrimitiveLength = 488;
    static constexpr int kPrimitiveTooLong = -3;

    // Empty names are chosen by the receiver layer.
    explicit PcoClient(const std::string& dataQueue = {}, const std::string& controlQueue = {});
    virtual ~PcoClient() = default;
    PcoClient(const PcoClient&) = delete;
    PcoClient& operator=(const PcoClient&) = delete;

    // Keeps payload byte 0 (the payload holds at least one byte) as the protocol state; -1.
    virtual int onServerState(const std::uint8_t* payload, const char* sender);

    // Each returns sendMessage's result: 0 sent, -1 no server queue, -2 not written.
    int connect();
    int disconnect();
    int viewStart(const std::string& text);
    int viewStop();
    // Sends without waiting for the acknowledgement; kPrimitiveTooLong (nothing sent) when
    // entity and text together exceed kMaxPrimitiveLength.
    int postPrimitive(const std::string& entity, const std::string& text);

    const std::string& dataQueue() const { return dataQueue_; }
    const std::string& controlQueue() const { return controlQueue_; }
    const std::string& serverQueue() const { return serverQueue_; }
    // 0 until the server reports; pco::kTextProtocol or pco::kBinaryProtocol when it is usable.
    char protocolState() const { return protocolState_.load(); }

  protected:
    int request(std::uint16_t opcode, const void* payload, std::uint16_t payloadLength);

    std::string dataQueue_;
    std::string controlQueue_;
    std::string serverQueue_ = pco::kDefaultServerQueue;
    std::atomic<char> protocolState_{0};
};
