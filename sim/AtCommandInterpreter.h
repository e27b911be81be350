#pragma once

#include "sim/CommandLine.h"
#include "sim/DriveModel.h"
#include "sim/EmReportBuilder.h"
#include "sim/FaultPlan.h"
#include "sim/Reply.h"

#include <string>
#include <vector>

// The handset's command line: answers ATE0/ATE1, AT, ATZ, AT+CREG? and AT%EM=2,n (n from 1 to
// 8). Lines that do not start with AT are ignored; other commands answer ERROR.
class AtCommandInterpreter : public CommandLine {
  public:
    AtCommandInterpreter(DriveModel& drive, const EmReportBuilder& reports, FaultPlan& faults)
        : drive_(drive), reports_(reports), faults_(faults)
    {
    }

  protected:
    void execute(std::string command, std::vector<Reply>& replies) override;

  private:
    Reply answer(std::string command);
    Reply emAnswer(const std::string& arguments);

    DriveModel& drive_;
    const EmReportBuilder& reports_;
    FaultPlan& faults_;
};
