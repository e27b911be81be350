#pragma once

#include "sim/DriveModel.h"
#include "sim/EmReportBuilder.h"
#include "sim/FaultPlan.h"
#include "sim/Reply.h"

#include <string>
#include <string_view>
#include <vector>

// The handset's command line: echoes what it receives while echo is on, gathers a command up
// to its carriage return and answers ATE0/ATE1, AT, ATZ, AT+CREG? and AT%EM=2,n (n from 1 to
// 8). Lines that do not start with AT are ignored; other commands answer ERROR.
class AtCommandInterpreter {
  public:
    AtCommandInterpreter(DriveModel& drive, const EmReportBuilder& reports, FaultPlan& faults)
        : drive_(drive), reports_(reports), faults_(faults)
    {
    }

    // Takes received bytes and appends what the handset sends back. Returns how many bytes it
    // took: it stops after a reply that begins a silence, and the rest is not heard.
    size_t receive(std::string_view bytes, std::vector<Reply>& replies);
    // The peer went away: what it half typed is forgotten; the echo setting stays, as on a
    // handset that does not see the computer close its port.
    void dropPartialLine();
    // A handset that hung up starts afresh: echo on, nothing half-typed.
    void reset();

  private:
    Reply execute(std::string command);
    Reply emAnswer(const std::string& arguments);

    static constexpr size_t kMaxLine = 256;

    DriveModel& drive_;
    const EmReportBuilder& reports_;
    FaultPlan& faults_;
    bool echo_ = true;
    std::string line_;
    bool overlong_ = false;
};
