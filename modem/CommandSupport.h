#pragma once

#include "modem/ModemAnswer.h"

#include <map>
#include <set>
#include <string>

// Which poll commands a module does not support: a command answered "ERROR" or
// "+CME ERROR: 4" in three consecutive cycles is left out until the connection ends. Any other
// answer starts its count again.
//
// Threads: one thread uses an object.
class CommandSupport {
  public:
    static constexpr int kFailuresToLeaveOut = 3;

    // Counts the answer; true when this answer made the command left out.
    bool record(const std::string& command, const ModemAnswer& answer);
    bool isLeftOut(const std::string& command) const { return leftOut_.count(command) != 0; }
    // A new connection asks every command again.
    void reset();

    // "ERROR" or "+CME ERROR: 4" (operation not supported).
    static bool saysUnsupported(const ModemAnswer& answer);

  private:
    std::map<std::string, int> failures_;
    std::set<std::string> leftOut_;
};
