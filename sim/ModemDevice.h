#pragma once

#include "sim/CommandLine.h"
#include "sim/ModemAnswerBuilder.h"
#include "sim/ModemCommandInterpreter.h"
#include "sim/ModemFaultPlan.h"
#include "sim/MultiRatDriveModel.h"
#include "sim/SimulatorOptions.h"
#include "sim/SubscriberIdentity.h"

// The parts of a simulated cellular module, wired together: its drive through the network,
// its identity, what it answers and how it misbehaves. The options must outlive it.
class ModemDevice {
  public:
    explicit ModemDevice(const SimulatorOptions& options);
    ModemDevice(const ModemDevice&) = delete;
    ModemDevice& operator=(const ModemDevice&) = delete;

    CommandLine& commandLine() { return interpreter_; }

  private:
    MultiRatDriveModel drive_;
    SubscriberIdentity identity_;
    ModemAnswerBuilder answers_;
    ModemFaultPlan faults_;
    ModemCommandInterpreter interpreter_;
};
