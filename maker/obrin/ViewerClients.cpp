#include "maker/obrin/ViewerClients.h"

#include "maker/obrin/TraceWireEncoder.h"
#include "maker/tavra/tavra.h"
#include "pcowire/PcoProtocol.h"
#include "pcowire/QueueMessage.h"

#include <sys/resource.h>

#include <algorithm>
#include <cstdlib>

ViewerClients::ViewerClients(std::string serverName, int state, int corruptEvery, int dieAfter,
                             std::FILE* log)
    : serverName_(std::move(serverName)), state_(state), corruptEvery_(corruptEvery), dieAfter_(dieAfter),
      log_(log)
{
}

ViewerClients::~ViewerClients()
{
    for (Client& client : clients_)
        closeData(client);
}

ViewerClients::Client* ViewerClients::find(const std::string& controlQueue)
{
    const auto found = std::find_if(clients_.begin(), clients_.end(), [&](const Client& client) {
        return client.controlQueue == controlQueue;
    });
    return found == clients_.end() ? nullptr : &*found;
}

void ViewerClients::connect(const std::string& controlQueue, const std::string& dataQueue)
{
    disconnect(controlQueue);
    clients_.push_back({controlQueue, dataQueue, -1, false});
}

bool ViewerClients::anyViewing() const
{
    return std::any_of(clients_.begin(), clients_.end(), [](const Client& client) { return client.viewing; });
}

void ViewerClients::setViewing(const std::string& controlQueue, bool viewing)
{
    if (Client* client = find(controlQueue))
        client->viewing = viewing;
}

void ViewerClients::disconnect(const std::string& controlQueue)
{
    if (Client* client = find(controlQueue)) {
        closeData(*client);
        clients_.erase(clients_.begin() + (client - clients_.data()));
    }
}

void ViewerClients::closeData(Client& client)
{
    if (client.dataHandle > 0)
        q_close(client.dataHandle);
    client.dataHandle = -1;
}

// The data queue is opened on first use and again after a failed write, so a viewer whose
// queue appears late, or comes back, is served.
bool ViewerClients::write(Client& client, const std::vector<std::uint8_t>& bytes)
{
    if (bytes.empty())
        return false;
    if (client.dataHandle <= 0)
        client.dataHandle = q_open(client.dataQueue.c_str());
    if (client.dataHandle <= 0)
        return false;
    const int written =
        q_write(client.dataHandle, bytes.data(), static_cast<int>(bytes.size()), kDataWriteTimeoutMs, 0);
    if (written > 0)
        return true;
    ++dropped_;
    if (log_ != nullptr)
        std::fprintf(log_, "obrin: a trace to %s was dropped (%d)\n", client.dataQueue.c_str(), written);
    if (written != TAVRA_TIMEOUT && written != TAVRA_TOO_LONG)
        closeData(client);
    return false;
}

std::vector<std::uint8_t> ViewerClients::encode(const StackTrace& trace, const Client& client) const
{
    if (state_ == pco::kBinaryProtocol)
        return TraceWireEncoder::binaryMessage(trace, TraceWireEncoder::millisecondsSinceLocalMidnight());
    return TraceWireEncoder::textMessage(trace, serverName_, client.dataQueue);
}

void ViewerClients::deliver(const StackTrace& trace)
{
    bool sent = false;
    for (Client& client : clients_) {
        if (client.viewing)
            sent = write(client, encode(trace, client)) || sent;
    }
    if (!sent)
        return;
    ++delivered_;
    if (corruptEvery_ > 0 && delivered_ % corruptEvery_ == 0)
        sendCorrupt();
    if (dieAfter_ > 0 && delivered_ >= dieAfter_) {
        if (log_ != nullptr)
            std::fprintf(log_, "obrin: aborting after %d traces as told\n", delivered_);
        std::fflush(nullptr);
        // A death on purpose leaves no core file behind.
        const rlimit noCore{0, 0};
        setrlimit(RLIMIT_CORE, &noCore);
        std::abort();
    }
}

void ViewerClients::sendCorrupt()
{
    const int kind = corruptSent_++;
    for (Client& client : clients_) {
        if (!client.viewing)
            continue;
        if (state_ == pco::kBinaryProtocol)
            write(client, TraceWireEncoder::corruptBinaryMessage(
                              kind, TraceWireEncoder::millisecondsSinceLocalMidnight()));
        else
            write(client, TraceWireEncoder::corruptTextMessage(kind, serverName_, client.dataQueue));
    }
}

void ViewerClients::notifyAll(std::uint16_t opcode)
{
    for (const Client& client : clients_)
        sendMessage(nullptr, 0, opcode, serverName_.c_str(), client.controlQueue.c_str());
}
