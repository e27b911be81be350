#pragma once

#include "modem/CommandSupport.h"
#include "modem/ModemCycle.h"
#include "modem/ModemItemBuilder.h"
#include "modem/ModemLineReader.h"
#include "modem/ModemPort.h"
#include "modem/ModemSettings.h"
#include "platform/StopSignal.h"

#include <chrono>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KVTChannel;

// The engine of a module over AT: opens its port, runs the start-up (identity, dialect,
// registration reports, numeric operator), then one poll cycle per interval, and delivers every
// item through the channel. A module that goes away (unplugged, hang-up, read error, or silent
// at start-up) blanks every item and gives "Modem lost: <PORT>"; the port is tried again every
// 2 s, and once the module answers again the start-up runs and "Modem back: <PORT>" follows.
//
// The backend that starts it owns it; another engine may be made afterwards.
// Threads: everything but stop() runs on the channel thread. stop() may come from any thread
// and ends any exchange or wait at once.
class ModemEngine {
  public:
    using Clock = StopSignal::Clock;

    static constexpr std::chrono::milliseconds kAnswerTimeout{3000};
    static constexpr std::chrono::milliseconds kOperatorTimeout{10000};
    static constexpr std::chrono::milliseconds kRetryInterval{2000};
    static constexpr std::chrono::milliseconds kStartupTryInterval{1000};
    static constexpr int kStartupTries = 3;

    ModemEngine(KVTChannel& channel, ModemSettings settings);
    ~ModemEngine();
    ModemEngine(const ModemEngine&) = delete;
    ModemEngine& operator=(const ModemEngine&) = delete;

    // One step: while there is no module, one attempt to open the port and start it up (at
    // most every 2 s); with one, a poll cycle and the wait for the next. Returns at once once
    // stopped.
    void poll();
    void stop() { stop_.raise(); }
    bool isStopped() const { return stop_.raised(); }
    // The dialect in use once a start-up ran.
    ModemDialect dialect() const { return dialect_; }

  private:
    void connect();
    void reportOpenProblem(const ModemPort::Opened& opened);
    // False when the module was lost or the engine stopped meanwhile.
    bool startUp();
    bool greet();
    bool askIdentity();
    bool runCycle();
    bool askEngineering();
    bool ask(const std::string& command, std::optional<ModemAnswer>& into,
             std::optional<std::string>* replacedUrc = nullptr);
    void waitForNextCycle();

    // Sends a command and collects its answer; nullopt when the module was lost (handled here)
    // or the engine stopped.
    std::optional<ModemAnswer> exchange(const std::string& command, std::chrono::milliseconds timeout);
    void drainArrived();
    void takeUrcs();
    void takeRegistrationUrc(const std::string& line);
    void loseModem();
    void deliver(const std::vector<ModemItem>& items);
    void logExchange(const std::string& command, const ModemAnswer& answer,
                     std::chrono::milliseconds timeout);

    KVTChannel& channel_;
    const ModemSettings settings_;
    StopSignal stop_;
    std::unique_ptr<ModemPort> port_;
    ModemLineReader reader_;
    ModemItemBuilder items_;
    CommandSupport support_;
    ModemDialect dialect_ = ModemDialect::Generic;
    bool simcomUsesCeng_ = false;
    bool firstCycle_ = true;
    bool inCycle_ = false;
    bool lost_ = false;
    ModemPort::OpenProblem reportedProblem_ = ModemPort::OpenProblem::None;
    Clock::time_point nextAttempt_{};
    Clock::time_point nextCycle_{};
    ModemCycle cycle_;     // the cycle being asked
    ModemCycle delivered_; // the last cycle delivered, with the URCs that came after it
};
