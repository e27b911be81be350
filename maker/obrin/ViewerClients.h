#pragma once

#include "maker/obrin/StackTrace.h"

#include <cstdint>
#include <cstdio>
#include <string>
#include <vector>

// The viewers connected to the server, each known by its control queue (the sender of its
// requests) and its data queue, and the delivery of traces to those that have started
// viewing, in the encoding of the reported state: binary messages for state 35, text records
// for every other state.
//
// Delivery faults: after every corruptEvery-th delivered trace one corrupt message follows
// (0: never); the process aborts after the dieAfter-th delivered trace (0: never). A trace
// counts as delivered when at least one viewer was sent it.
//
// Not thread-safe: the server's queue loop alone uses it.
class ViewerClients {
  public:
    // How long a trace waits for room in a full data queue before it is dropped.
    static constexpr int kDataWriteTimeoutMs = 1000;

    ViewerClients(std::string serverName, int state, int corruptEvery, int dieAfter, std::FILE* log);
    ~ViewerClients();
    ViewerClients(const ViewerClients&) = delete;
    ViewerClients& operator=(const ViewerClients&) = delete;

    // A viewer connecting again replaces its earlier registration.
    void connect(const std::string& controlQueue, const std::string& dataQueue);
    void setViewing(const std::string& controlQueue, bool viewing);
    void disconnect(const std::string& controlQueue);

    void deliver(const StackTrace& trace);
    // A message without payload to every connected viewer's control queue.
    void notifyAll(std::uint16_t opcode);

    std::size_t count() const { return clients_.size(); }
    bool anyViewing() const;
    int delivered() const { return delivered_; }
    // Traces that a viewer's data queue did not take (full for kDataWriteTimeoutMs, or gone).
    std::int64_t dropped() const { return dropped_; }

  private:
    struct Client {
        std::string controlQueue;
        std::string dataQueue;
        int dataHandle = -1;
        bool viewing = false;
    };

    Client* find(const std::string& controlQueue);
    bool write(Client& client, const std::vector<std::uint8_t>& bytes);
    std::vector<std::uint8_t> encode(const StackTrace& trace, const Client& client) const;
    void sendCorrupt();
    static void closeData(Client& client);

    std::string serverName_;
    int state_;
    int corruptEvery_;
    int dieAfter_;
    std::FILE* log_;
    std::vector<Client> clients_;
    int delivered_ = 0;
    std::int64_t dropped_ = 0;
    int corruptSent_ = 0;
};
