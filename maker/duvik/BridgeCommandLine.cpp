/*
 * Checks the bridge's five arguments in turn, the count first, then the fixed words, the port and
 * the rate, and stops at the first mistake with a message in *error. The usage text is built here
 * too.
 */
#include "maker/duvik/BridgeCommandLine.h"

#include <charconv>

namespace {

// from_chars takes no leading blank or plus sign, and comparing end with the end of the text
// refuses trailing characters, as in "12x". value may have changed even when the result is false:
// "300" against a limit of 255 leaves 300 in it.
bool positive(const std::string& text, long high, long& value)
{
    const auto [end, status] = std::from_chars(text.data(), text.data() + text.size(), value);
    return status == std::errc() && end == text.data() + text.size() && !text.empty() && value >= 1 &&
           value <= high;
}

} // namespace

bool BridgeCommandLine::parse(const std::vector<std::string>& arguments, BridgeCommandLine& line,
                              std::string* error)
{
    // The count comes first because the checks below index up to arguments[4].
    if (arguments.size() != 5) {
        *error = "expected 5 arguments, got " + std::to_string(arguments.size());
        return false;
    }
    if (arguments[0] != "quenlormode" || arguments[1] != "com" || arguments[3] != "N") {
        *error = "expected the words quenlormode, com and N in their places";
        return false;
    }
    long port = 0;
    if (!positive(arguments[2], 255, port)) {
        *error = "the port must be a number from 1 to 255: " + arguments[2];
        return false;
    }
    if (!positive(arguments[4], 100000000, line.rate)) {
        *error = "the rate must be a positive number: " + arguments[4];
        return false;
    }
    // At most 255 here, so the narrowing loses nothing.
    line.port = static_cast<int>(port);
    return true;
}

std::string BridgeCommandLine::usage(const char* program)
{
    return std::string("Usage: ") + program +
           " quenlormode com <port number> N <rate>\n\n"
           "The test bridge between the trace server and a handset's serial port, as KVT starts\n"
           "it. This stand-in checks its command line (exit status 2 with a message when it is\n"
           "wrong), opens no port, and runs until SIGTERM or SIGINT, then exits with status 0.\n"
           "With the environment variable " +
           kRecordVariable +
           " set to a file name, it writes its arguments\n"
           "there, one per line, once it runs.\n";
}
