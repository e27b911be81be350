#pragma once

#include "maker/obrin/EmStackSimulator.h"
#include "maker/obrin/ObrinOptions.h"
#include "maker/obrin/ServerRequest.h"
#include "maker/obrin/Str2IndCodebook.h"
#include "maker/obrin/ViewerClients.h"

#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstdio>
#include <memory>
#include <mutex>
#include <string>
#include <vector>

// The trace server: it owns its queue, answers the control protocol (PCO_SEND_PRIM, PCO_EXIT
// and the session requests with PCO_ACK, or PCO_ERROR where a fault switch says so) and the
// viewer protocol (PCO_CONNECT with the server state, view start and stop, disconnect,
// reload), and lets the simulated stack answer the commands sent to its entities.
//
// Threads: run() is the server's one working thread and alone touches the clients and the
// stack. requestStop() may be called from any thread (the signal thread); lock_ guards queue_
// and queueDeleted_, so the queue is deleted exactly once, which also wakes a waiting read.
class ObrinServer {
  public:
    static constexpr int kQueueEntries = 100;
    static constexpr int kQueueMessageBytes = 512;
    // Error code for a request whose payload does not hold what its opcode needs.
    static constexpr int kErrorMalformed = 1;

    ObrinServer(const ObrinOptions& options, std::string queueName, std::unique_ptr<Str2IndCodebook> codebook,
                std::FILE* log);

    // Serves until PCO_EXIT or requestStop(); 0, or 1 when the queue could not be created or broke.
    int run();
    void requestStop();

  private:
    using Clock = std::chrono::steady_clock;

    // A server-state answer held back by --state-delay.
    struct PendingState {
        std::string viewer;
        Clock::time_point due;
    };

    bool waitUnlessStopped(std::chrono::milliseconds delay);
    int createQueue();
    // Until the next timed work (reload, held-back state, rate flood) is due.
    int readTimeout() const;
    void runTimedWork();
    void sendDueStates(Clock::time_point now);
    void sendRateFlood(Clock::time_point now);
    void sendFloodTrace();
    void serve(int queue);
    void handle(const ServerRequest& request);
    void handlePrimitive(const ServerRequest& request);
    void reportEm(std::uint32_t mask);
    void reply(const ServerRequest& request, std::uint16_t opcode, const void* payload, std::uint16_t length);
    void acknowledge(const ServerRequest& request);
    void refuse(const ServerRequest& request, int code);
    const ObrinOptions::PrimitiveFault* primitiveFault(const std::string& text) const;
    void finish();

    ObrinOptions options_;
    std::string queueName_;
    std::unique_ptr<Str2IndCodebook> codebook_;
    std::FILE* log_;
    EmStackSimulator stack_;
    ViewerClients clients_;
    Clock::time_point nextReload_;
    bool exitRequested_ = false;
    std::uint32_t floodSent_ = 0;
    std::vector<PendingState> pendingStates_;
    // Rate flood, from the first report request on: the traces due since floodRateStart_ that
    // were sent or skipped, and those skipped because the server was held up.
    bool floodRateRunning_ = false;
    Clock::time_point floodRateStart_;
    std::int64_t floodRateDue_ = 0;
    std::int64_t floodRateSkipped_ = 0;

    std::mutex lock_;
    std::condition_variable stopped_;
    std::atomic<bool> stopRequested_{false};
    int queue_ = 0;
    bool queueDeleted_ = false;
};
