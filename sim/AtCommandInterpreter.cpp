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
    if (text.empty() || text.size() > 3 ||
        !std::all_of(text.begin(), text.end(), [](unsigned char c) { return std::isdigit(c); })) {
        return -1;
    }
    return std::stoi(text);
}

} // namespace

size_t AtCommandInterpreter::receive(std::string_view bytes, std::vector<Reply>& replies)
{
    std::string echoed;
    auto flushEcho = [&] {
        if (!echoed.empty()) {
            replies.push_back(plain(std::move(echoed)));
            echoed.clear();
        }
    };
    for (size_t i = 0; i < bytes.size(); ++i) {
        const char byte = bytes[i];
        if (echo_) {
            echoed += byte;
        }
        if (byte == '\r') {
            flushEcho();
            std::string command;
            command.swap(line_);
            const bool tooLong = overlong_;
            overlong_ = false;
            Reply reply = tooLong ? plain(AtReplies::error) : execute(std::move(command));
            const bool silenceBegins = reply.silenceMs > 0;
            if (!reply.bytes.empty()) {
                replies.push_back(std::move(reply));
            }
            if (silenceBegins) {
                return i + 1;
            }
        } else if (byte == '\b') {
            if (!line_.empty()) {
                line_.pop_back();
            }
        } else if (byte != '\n') {
            if (line_.size() < kMaxLine) {
                line_ += byte;
            } else {
                overlong_ = true;
            }
        }
    }
    flushEcho();
    return bytes.size();
}

void AtCommandInterpreter::dropPartialLine()
{
    line_.clear();
    overlong_ = false;
}

void AtCommandInterpreter::reset()
{
    echo_ = true;
    dropPartialLine();
}

Reply AtCommandInterpreter::execute(std::string command)
{
    std::erase(command, ' ');
    std::transform(command.begin(), command.end(), command.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    if (command.rfind("AT", 0) != 0) {
        return {}; // not a command: a handset stays quiet
    }
    const std::string rest = command.substr(2);
    if (rest.empty()) {
        return plain(AtReplies::ok);
    }
    if (rest == "E0" || rest == "E" || rest == "E1" || rest == "Z") {
        echo_ = rest == "E1" || rest == "Z";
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
    const int emClass = smallNumber(arguments.substr(comma + 1));
    if (mode != 2 || emClass < 1 || emClass > 8) {
        return plain(AtReplies::error);
    }
    // Every request is a step of the drive, whatever answer it then gets.
    drive_.advance();
    return faults_.shapeEmAnswer(emClass, AtReplies::kEmPrefix + reports_.body(emClass) + AtReplies::kEmEnd);
}
