#pragma once

#include "sim/Random.h"
#include "sim/Reply.h"
#include "sim/SimulatorOptions.h"

#include <string>

// Decides how the handset misbehaves on each AT%EM answer, as the options ask. Random faults
// draw from a generator of their own, so that switching them on leaves the drive unchanged.
class FaultPlan {
  public:
    explicit FaultPlan(const SimulatorOptions& options);

    // Turns the good answer to one AT%EM request into what is sent.
    Reply shapeEmAnswer(int emClass, std::string answer);
    int registrationStatus() const { return options_.registrationStatus; }

  private:
    std::string lineNoise();

    const SimulatorOptions& options_;
    Random random_;
    int answers_ = 0;
};
