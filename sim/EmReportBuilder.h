#pragma once

#include "sim/DriveModel.h"
#include "sim/SubscriberIdentity.h"

#include <string>

// Writes the body of the handset's answer to AT%EM=2,n for the classes 1 to 8 from the drive
// and the identities: a leading blank, numbers separated by ",", lines separated by "\r\n",
// without the final result code.
class EmReportBuilder {
  public:
    EmReportBuilder(const DriveModel& drive, const SubscriberIdentity& identity)
        : drive_(drive), identity_(identity)
    {
    }

    // Empty for a class outside 1 to 8.
    std::string body(int emClass) const;

  private:
    std::string servingCell() const;
    std::string gprs() const;
    std::string neighbourCells() const;
    std::string locationParameters() const;
    std::string plmnParameters() const;
    std::string channelDescription() const;
    std::string classmarks() const;
    std::string identities() const;

    const DriveModel& drive_;
    const SubscriberIdentity& identity_;
};
