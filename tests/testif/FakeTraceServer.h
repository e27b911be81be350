#pragma once

#include "maker/tavra/tavra.h"
#include "pcowire/BinaryTraceMessage.h"
#include "pcowire/QueueMessage.h"
#include "testif/PcoClient.h"

#include <gtest/gtest.h>

#include <chrono>
#include <condition_variable>
#include <cstdint>
#include <cstdio>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

struct Request {
    std::uint16_t opcode;
    std::string sender;
    std::string payload;
};

// The trace server's side of the viewer protocol, on its own thread and queue "PCOS": it
// answers PCO_CONNECT with the protocol state it was given, acknowledges PCO_VIEW_START and
// keeps every request. The test sends traces and replies through it.
class FakeTraceServer {
  public:
    explicit FakeTraceServer(char state) : state_(state), queue_(q_create("PCOS", 100, 512))
    {
        if (queue_ > 0)
            thread_ = std::thread([this] { serve(); });
    }
    ~FakeTraceServer()
    {
        if (queue_ <= 0)
            return;
        q_write(queue_, "stop", 4, 10000, 0); // no queue message: ends serve()
        thread_.join();
        q_delete(queue_);
    }
    FakeTraceServer(const FakeTraceServer&) = delete;
    FakeTraceServer& operator=(const FakeTraceServer&) = delete;

    bool isOpen() const { return queue_ > 0; }

    // Waits until at least count requests arrived; all received by then.
    std::vector<Request> waitForRequests(std::size_t count)
    {
        std::unique_lock lock(mutex_);
        changed_.wait_for(lock, std::chrono::seconds(20), [&] { return requests_.size() >= count; });
        return requests_;
    }
    std::vector<std::uint16_t> opcodes()
    {
        std::lock_guard lock(mutex_);
        std::vector<std::uint16_t> result;
        for (const Request& request : requests_)
            result.push_back(request.opcode);
        return result;
    }

    // A text trace (or primitive, with opc) in the binary encoding, on the viewer's data queue.
    void sendBinary(const std::string& text, std::uint32_t opc = 0, const std::string& sender = "RR")
    {
        sendRaw(BinaryTraceMessage::build(opc, std::string(text.c_str(), text.size() + 1), 1, sender, "MMI"));
    }
    void sendRaw(const std::vector<std::uint8_t>& message)
    {
        const int queue = q_open(dataQueue().c_str());
        ASSERT_GT(queue, 0);
        ASSERT_GT(q_write(queue, message.data(), static_cast<int>(message.size()), 10000, 0), 0);
        q_close(queue);
    }
    // A text record as the payload of a PCO_TRACE message.
    void sendRecord(const std::string& record)
    {
        ASSERT_EQ(sendMessage(record.data(), static_cast<std::uint16_t>(record.size()), pco::kTrace, "PCOS",
                              dataQueue().c_str()),
                  0);
    }
    // A trace in the encoding of the given protocol state.
    void sendTrace(char state, const std::string& text, const std::string& sender = "RR")
    {
        if (state == pco::kBinaryProtocol)
            sendBinary(text, 0, sender);
        else
            sendRecord(traceRecord(sender, text));
    }
    void sendControl(std::uint16_t opcode, const std::string& payload = {})
    {
        ASSERT_EQ(sendMessage(payload.data(), static_cast<std::uint16_t>(payload.size()), opcode, "PCOS",
                              controlQueue().c_str()),
                  0);
    }

    static std::string traceRecord(const std::string& sender, const std::string& text)
    {
        char length[5];
        std::snprintf(length, sizeof length, "%04zx", text.size() + 8);
        return "T    " + std::string(length) + (sender + "        ").substr(0, 8) + text;
    }

    std::string dataQueue()
    {
        std::lock_guard lock(mutex_);
        return dataQueue_;
    }
    std::string controlQueue()
    {
        std::lock_guard lock(mutex_);
        return controlQueue_;
    }

  private:
    void serve()
    {
        std::uint8_t buffer[512];
        for (;;) {
            const int length = q_read(queue_, buffer, sizeof buffer, -1, -1);
            PcoMessage message;
            if (length <= 0 || parseMessage(&message, buffer, static_cast<std::uint16_t>(length)) != 0)
                return;
            keep(message);
            if (message.opcode == pco::kConnect) {
                sendMessage(&state_, 1, pco::kServerState, "PCOS", message.sender);
            } else if (message.opcode == pco::kViewStart) {
                const std::uint8_t acknowledged[] = {0x03, 0x1e};
                sendMessage(acknowledged, 2, pco::kAck, "PCOS", message.sender);
            }
        }
    }
    void keep(const PcoMessage& message)
    {
        std::lock_guard lock(mutex_);
        requests_.push_back(
            {message.opcode, message.sender,
             std::string(reinterpret_cast<const char*>(message.payload), message.payloadLength)});
        if (message.opcode == pco::kConnect) {
            dataQueue_ = reinterpret_cast<const char*>(message.payload);
            controlQueue_ = message.sender;
        }
        changed_.notify_all();
    }

    const char state_;
    const int queue_;
    std::thread thread_;
    std::mutex mutex_; // guards the requests and the viewer's queue names
    std::condition_variable changed_;
    std::vector<Request> requests_;
    std::string dataQueue_;
    std::string controlQueue_;
};
