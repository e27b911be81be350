/*
 * Matches commands exactly against the options' fault lists, and times the other faults with
 * counters. Poll cycles decide when the hang-up falls due; delivered answers decide where
 * unsolicited lines go.
 */
#include "sim/ModemFaultPlan.h"

#include <algorithm>

namespace {

constexpr int kUrcAfterAnswerMs = 40;

std::string framedLine(const std::string& line)
{
    return "\r\n" + line + "\r\n";
}

} // namespace

bool ModemFaultPlan::neverAnswers(const std::string& command) const
{
    const auto& silent = options_.timeoutCommands;
    return std::find(silent.begin(), silent.end(), command) != silent.end();
}

std::string ModemFaultPlan::forcedError(const std::string& command) const
{
    // A command in both lists answers plain ERROR, as this one is searched first.
    const auto& failing = options_.errorCommands;
    if (std::find(failing.begin(), failing.end(), command) != failing.end()) {
        return "ERROR";
    }
    for (const auto& [failingCommand, code] : options_.cmeErrorCommands) {
        if (failingCommand == command) {
            return "+CME ERROR: " + std::to_string(code);
        }
    }
    return {};
}

void ModemFaultPlan::cycleBegins()
{
    ++cycles_;
    // Equality, not >=, makes the hang-up fall due once instead of in each later cycle.
    if (cycles_ == options_.hangUpAfter) {
        hangUpDue_ = true;
    }
}

void ModemFaultPlan::deliver(Reply answer, const std::vector<std::string>& urcs, std::vector<Reply>& replies)
{
    ++answers_;
    // Answers 1, 4, 7 and 10 get a line before them, 2, 6 and 10 one after.
    const bool before = options_.urcs && !urcs.empty() && answers_ % 3 == 1;
    const bool after = options_.urcs && !urcs.empty() && answers_ % 4 == 2 && !answer.hangUpAfter;
    if (before) {
        answer.bytes.insert(0, framedLine(urcs[urcTurn_++ % urcs.size()]));
    }
    replies.push_back(std::move(answer));
    if (after) {
        Reply urc;
        urc.bytes = framedLine(urcs[urcTurn_++ % urcs.size()]);
        urc.delayMs = kUrcAfterAnswerMs;
        replies.push_back(std::move(urc));
    }
}
