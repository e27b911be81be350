#pragma once

#include "sim/AtCommandInterpreter.h"
#include "sim/DeviceLink.h"
#include "sim/DriveModel.h"
#include "sim/EmReportBuilder.h"
#include "sim/FaultPlan.h"
#include "sim/ModemDevice.h"
#include "sim/PseudoTerminal.h"
#include "sim/ReplyScheduler.h"
#include "sim/SimulatorOptions.h"
#include "sim/SubscriberIdentity.h"

#include <memory>
#include <optional>
#include <string>
#include <string_view>

// The handset (or, with a dialect, the cellular module) on a pseudo-terminal: one thread, one
// poll() loop over the device, the watch that reports a peer opening it, and the termination
// signals. The device stays open when a peer closes it, so a peer that opens it again is
// answered again. After a hang-up a new device appears, at once or after a pause.
class HandsetSimulator {
  public:
    explicit HandsetSimulator(const SimulatorOptions& options);

    // Opens the device, prints its path on standard output and answers until SIGINT, SIGTERM
    // or SIGHUP. Returns the process exit code.
    int run();

  private:
    using Clock = ReplyScheduler::Clock;

    bool openDevice();
    void receive(Clock::time_point now);
    void sendDue();
    void peerLeft();
    void hangUp();
    // Closes the device and removes the link until returnAt_, as an unplugged module.
    void unplug();
    // Closes the device and opens a new one, announced and linked like the first.
    void renewDevice();
    void log(const char* what, std::string_view bytes) const;

    SimulatorOptions options_;
    DriveModel drive_;
    SubscriberIdentity identity_;
    EmReportBuilder reports_;
    FaultPlan faults_;
    AtCommandInterpreter interpreter_;
    std::unique_ptr<ModemDevice> modem_; // only with a dialect
    CommandLine& commandLine_;           // the handset's or the module's
    ReplyScheduler scheduler_;
    std::unique_ptr<PseudoTerminal> terminal_;
    std::optional<DeviceLink> link_;
    bool peerPresent_ = true; // false from the peer's close until the device is opened again
    bool writeBlocked_ = false;
    bool failed_ = false;
    Clock::time_point silentUntil_{};
    Clock::time_point returnAt_{}; // while unplugged (no terminal_): when the device comes back
};
