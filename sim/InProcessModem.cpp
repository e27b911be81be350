/*
 * Parses command-line arguments into options, builds a module on them, and passes each command
 * straight to its command line, with no device or scheduler between.
 */
#include "sim/InProcessModem.h"

#include "sim/ModemDevice.h"
#include "sim/SimulatorOptions.h"

std::unique_ptr<InProcessModem> InProcessModem::start(const std::vector<std::string>& arguments,
                                                      std::string* error)
{
    // The parser expects the program name first. The other pointers borrow from arguments.
    std::vector<const char*> argv{"kvt-handset-sim"};
    for (const std::string& argument : arguments) {
        argv.push_back(argument.c_str());
    }
    auto options = std::make_unique<SimulatorOptions>();
    std::string problem;
    if (parseSimulatorOptions(static_cast<int>(argv.size()), argv.data(), *options, &problem) !=
        OptionParse::Run) {
        // The parser can decline to run without naming a problem; the text set here makes the
        // check below return null.
        problem = problem.empty() ? "the arguments ask for no simulated module" : problem;
    } else if (options->dialect == ModemDialect::None) {
        problem = "a module needs --dialect";
    } else if (!options->nmeaPath.empty()) {
        problem = "--nmea writes a route and plays no module";
    }
    if (!problem.empty()) {
        if (error != nullptr) {
            *error = problem;
        }
        return nullptr;
    }
    // The constructor is private, out of reach of std::make_unique.
    return std::unique_ptr<InProcessModem>(new InProcessModem(std::move(options)));
}

InProcessModem::InProcessModem(std::unique_ptr<SimulatorOptions> options)
    : options_(std::move(options)), device_(std::make_unique<ModemDevice>(*options_))
{
}

// Defined here because ModemDevice is incomplete in the header.
InProcessModem::~InProcessModem() = default;

std::string InProcessModem::exchange(const std::string& command)
{
    std::vector<Reply> replies;
    // Pauses, silences and hang-ups in the replies are ignored; just their bytes count.
    device_->commandLine().receive(command + "\r", replies);
    std::string bytes;
    for (const Reply& reply : replies) {
        bytes += reply.bytes;
    }
    return bytes;
}
