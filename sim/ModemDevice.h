#pragma once

#include "sim/CommandLine.h"
#include "sim/ModemAnswerBuilder.h"
#include "sim/ModemCommandInterpreter.h"
#include "sim/ModemFaultPlan.h"
#include "sim/ModemRadio.h"
#include "sim/SimulatorOptions.h"
#include "sim/SubscriberIdentity.h"

#include <memory>

// The parts of a simulated cellular module, wired together: what its radio hears (the drive
// through the network, or one parked cell where a cell fault is staged), its identity, what it
// answers and how it misbehaves. The options must outlive it.
class ModemDevice {
  public:
    explicit ModemDevice(const SimulatorOptions& options);
    ModemDevice(const ModemDevice&) = delete;
    ModemDevice& operator=(const ModemDevice&) = delete;

    CommandLine& commandLine() { return interpreter_; }

  private:
    std::unique_ptr<ModemRadio> radio_;
    SubscriberIdentity identity_;
    ModemAnswerBuilder answers_;
    ModemFaultPlan faults_;
    ModemCommandInterpreter interpreter_;
};
