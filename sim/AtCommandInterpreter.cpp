/*
 * Answers AT command lines as a simulated handset. execute() adds one reply for each command,
 * answer() brings the text into one form and picks the reply, and emAnswer() checks a %EM request,
 * advances the drive and lets the fault plan shape the report.
 */
#include "sim/AtCommandInterpreter.h"

#include "sim/AtReplies.h"

#include <algorithm>
#include <cctype>

namespace {

Reply plain(std::string bytes)
{
    Reply reply;
    reply.bytes = std::move(bytes);
    return reply;
}

// The single decimal number that fills text exactly, or -1.
int smallNumber(const std::string& text)
{
    // At most three digits, so std::stoi cannot overflow. "02" gives 2, while "+2" gives -1.
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return -1;
    }
    return std::stoi(text);
}

} // namespace

void AtCommandInterpreter::execute(std::string command, std::vector<Reply>& replies)
{
    replies.push_back(answer(std::move(command)));
}

Reply AtCommandInterpreter::answer(std::string command)
{
    // Makes the comparisons below exact: "at%em=2, 3" becomes "AT%EM=2,3".
    std::erase(command, ' ');
    std::transform(command.begin(), command.end(), command.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (command.rfind("AT", 0) != 0) {
        // The empty reply is still added to the list by execute().
        return {}; // not a command: a handset stays quiet
    }
    const std::string rest = command.substr(2);
    if (rest.empty()) {
        return plain(AtReplies::ok);
    }
    if (rest == "E0" || rest == "E" || rest == "E1" || rest == "Z") {
        // E1 and Z turn the echo on, E0 and a bare E turn it off.
        setEcho(rest == "E1" || rest == "Z");
        return plain(AtReplies::ok);
    }
    if (rest == "+CREG?") {
        return plain(AtReplies::kRegistrationPrefix + std::to_string(faults_.registrationStatus()) +
                     AtReplies::kRegistrationEnd);
    }
    if (rest.rfind("%EM=", 0) == 0) {
        return emAnswer(rest.substr(4));
    }
    return plain(AtReplies::error);
}

Reply AtCommandInterpreter::emAnswer(const std::string& arguments)
{
    const size_t comma = arguments.find(',');
    if (comma == std::string::npos) {
        return plain(AtReplies::error);
    }
    const int mode = smallNumber(arguments.substr(0, comma));
    // Takes all after the first comma, so "2,3,4" leaves "3,4", which is no number and ends in
    // ERROR.
    const int emClass = smallNumber(arguments.substr(comma + 1));
    // Refused requests return before the drive advances, so they do not use up a step.
    if (mode != 2 || emClass < 1 || emClass > 8) {
        return plain(AtReplies::error);
    }
    // Every request is a step of the drive, whatever answer it then gets.
    drive_.advance();
    return faults_.shapeEmAnswer(emClass, AtReplies::kEmPrefix + reports_.body(emClass) + AtReplies::kEmEnd);
}
