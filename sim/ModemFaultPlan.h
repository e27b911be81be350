#pragma once

#include "sim/Reply.h"
#include "sim/SimulatorOptions.h"

#include <string>
#include <vector>

// Decides how the module misbehaves, as the options ask: commands that always fail or are
// never answered, unsolicited lines around the answers and the hang-up after a poll cycle.
// Commands are given in the form normalizedModemCommand() makes.
class ModemFaultPlan {
  public:
    explicit ModemFaultPlan(const SimulatorOptions& options) : options_(options) {}

    bool neverAnswers(const std::string& command) const;
    // The result code that replaces the command's answer ("ERROR" or "+CME ERROR: <n>"), or
    // empty when the command answers as it should.
    std::string forcedError(const std::string& command) const;
    // A poll cycle began (AT+COPS?); after the one --hangup-after names, hangUpDue() holds
    // until the cycle's last answer has taken the hang-up.
    void cycleBegins();
    bool hangUpDue() const { return hangUpDue_; }
    void hungUp() { hangUpDue_ = false; }
    // With --urcs: some answers get one of the offered unsolicited lines just before them,
    // others are followed by one a little later, on its own. Appends the answer and those.
    void deliver(Reply answer, const std::vector<std::string>& urcs, std::vector<Reply>& replies);

  private:
    const SimulatorOptions& options_;
    int cycles_ = 0;
    bool hangUpDue_ = false;
    unsigned answers_ = 0;
    unsigned urcTurn_ = 0;
};
