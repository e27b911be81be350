/*
 * Counts consecutive unsupported answers for each poll command and drops the command when the
 * limit is reached.
 */
#include "modem/CommandSupport.h"

namespace {

constexpr int kOperationNotSupported = 4;

} // namespace

bool CommandSupport::saysUnsupported(const ModemAnswer& answer)
{
    return answer.final == ModemAnswer::Final::Error ||
           (answer.final == ModemAnswer::Final::CmeError && answer.errorCode == kOperationNotSupported);
}

bool CommandSupport::record(const std::string& command, const ModemAnswer& answer)
{
    if (!saysUnsupported(answer)) {
        failures_.erase(command);
        return false;
    }
    if (++failures_[command] < kFailuresToLeaveOut)
        return false;
    // From here leftOut_ alone holds the command; insert gives true only for a new entry, so a
    // repeat is not reported twice.
    failures_.erase(command);
    return leftOut_.insert(command).second;
}

void CommandSupport::reset()
{
    failures_.clear();
    leftOut_.clear();
}
