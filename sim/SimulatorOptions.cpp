#include "sim/SimulatorOptions.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace {

enum class Value { None, Number, Text };

struct OptionRow {
    const char* name;
    Value value;
    const char* valueName;
    long long low;
    long long high;
    void (*apply)(SimulatorOptions&, long long, const std::string&);
    const char* help;
};

constexpr long long unbounded = std::numeric_limits<int>::max();

const OptionRow optionRows[] = {
    {"--seed", Value::Number, "N", 0, std::numeric_limits<long long>::max(),
     [](SimulatorOptions& o, long long n, const std::string&) { o.seed = static_cast<std::uint64_t>(n); },
     "seed of the drive and of random faults (default 1); equal seeds give equal answers"},
    {"--speed", Value::Number, "KMH", 1, 5000,
     [](SimulatorOptions& o, long long n, const std::string&) { o.speedKmh = static_cast<int>(n); },
     "driving speed (default 50); eight AT%EM requests count as one second"},
    {"--symlink", Value::Text, "PATH", 0, 0,
     [](SimulatorOptions& o, long long, const std::string& text) { o.symlinkPath = text; },
     "make PATH a symbolic link to the device (an existing link is replaced, any other file is\n"
     "      left alone); removed at exit"},
    {"--verbose", Value::None, nullptr, 0, 0,
     [](SimulatorOptions& o, long long, const std::string&) { o.verbose = true; },
     "log every command and reply on standard error"},
    {"--error-class", Value::Number, "N", 1, 8,
     [](SimulatorOptions& o, long long n, const std::string&) { o.errorClasses.set(static_cast<size_t>(n)); },
     "AT%EM=2,N always answers ERROR (may be repeated)"},
    {"--error-rate", Value::Number, "PERCENT", 0, 100,
     [](SimulatorOptions& o, long long n, const std::string&) { o.errorPercent = static_cast<int>(n); },
     "any AT%EM request answers ERROR with this chance"},
    {"--garbage-rate", Value::Number, "PERCENT", 0, 100,
     [](SimulatorOptions& o, long long n, const std::string&) { o.garbagePercent = static_cast<int>(n); },
     "an AT%EM answer is replaced by random bytes without a result code with this chance"},
    {"--fragments", Value::Number, "N", 1, 64,
     [](SimulatorOptions& o, long long n, const std::string&) { o.fragments = static_cast<int>(n); },
     "every reply goes out in N pieces --fragment-gap-ms apart (one read with a 200 ms pause,\n"
     "      several system reads)"},
    {"--fragment-gap-ms", Value::Number, "MS", 1, 60000,
     [](SimulatorOptions& o, long long n, const std::string&) { o.fragmentGapMs = static_cast<int>(n); },
     "gap between those pieces (default 20)"},
    {"--late-end", Value::Number, "READS", 1, 10,
     [](SimulatorOptions& o, long long n, const std::string&) { o.lateEndReads = static_cast<int>(n); },
     "AT%EM answers go out in READS pieces a read gap apart, so that their end arrives only\n"
     "      with the READS-th read (3 is still accepted by KVT, 4 is not)"},
    {"--read-gap-ms", Value::Number, "MS", 1, 60000,
     [](SimulatorOptions& o, long long n, const std::string&) { o.readGapMs = static_cast<int>(n); },
     "gap between the pieces of --late-end (default 300, longer than a 200 ms read pause)"},
    {"--slow-bytes", Value::Number, "MS", 1, 10000,
     [](SimulatorOptions& o, long long n, const std::string&) { o.slowByteMs = static_cast<int>(n); },
     "send replies one byte at a time, MS apart"},
    {"--silence-after", Value::Number, "N", 1, unbounded,
     [](SimulatorOptions& o, long long n, const std::string&) { o.silenceAfter = static_cast<int>(n); },
     "after the N-th AT%EM answer ignore everything received for --silence-ms"},
    {"--silence-ms", Value::Number, "MS", 1, 3600000,
     [](SimulatorOptions& o, long long n, const std::string&) { o.silenceMs = static_cast<int>(n); },
     "length of that silence (default 3000)"},
    {"--not-registered", Value::None, nullptr, 0, 0,
     [](SimulatorOptions& o, long long, const std::string&) { o.registrationStatus = 0; },
     "at+creg? answers not registered (status 0)"},
    {"--creg-status", Value::Number, "N", 0, 5,
     [](SimulatorOptions& o, long long n, const std::string&) { o.registrationStatus = static_cast<int>(n); },
     "registration status that at+creg? answers (default 1, registered at home)"},
    {"--hangup-after", Value::Number, "N", 1, unbounded,
     [](SimulatorOptions& o, long long n, const std::string&) { o.hangUpAfter = static_cast<int>(n); },
     "send half of the N-th AT%EM answer, a quarter second later close the device; a new\n"
     "      one is opened, its path printed and the link moved to it"},
};

const OptionRow* findRow(const std::string& name)
{
    for (const OptionRow& row : optionRows) {
        if (name == row.name) {
            return &row;
        }
    }
    return nullptr;
}

bool parseNumber(const std::string& text, long long low, long long high, long long& number)
{
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, number);
    return failure == std::errc() && stop == end && !text.empty() && number >= low && number <= high;
}

} // namespace

OptionParse parseSimulatorOptions(int argc, const char* const* argv, SimulatorOptions& options,
                                  std::string* error)
{
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        bool valueGiven = false;
        if (const auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
            valueGiven = true;
        }
        if (name == "--help" || name == "-h") {
            return OptionParse::Help;
        }
        if (name == "--version") {
            return OptionParse::Version;
        }
        const OptionRow* row = findRow(name);
        if (!row) {
            *error = "unknown option " + name;
            return OptionParse::Error;
        }
        if (row->value == Value::None) {
            if (valueGiven) {
                *error = name + " takes no value";
                return OptionParse::Error;
            }
            row->apply(options, 0, value);
            continue;
        }
        if (!valueGiven) {
            if (++i == argc) {
                *error = name + " needs a value";
                return OptionParse::Error;
            }
            value = argv[i];
        }
        long long number = 0;
        if (row->value == Value::Number && !parseNumber(value, row->low, row->high, number)) {
            *error = name + " needs a number from " + std::to_string(row->low) + " to " +
                     std::to_string(row->high);
            return OptionParse::Error;
        }
        if (row->value == Value::Text && value.empty()) {
            *error = name + " needs a value";
            return OptionParse::Error;
        }
        row->apply(options, number, value);
    }
    return OptionParse::Run;
}

std::string simulatorUsage(const char* program)
{
    std::string text = std::string("Usage: ") + program +
                       " [options]\n\n"
                       "Simulates a GSM handset that answers AT commands (ate0, at+creg?, AT%EM=2,1 to\n"
                       "AT%EM=2,8) on a pseudo-terminal. The device path is printed on standard output.\n"
                       "The handset drives round a small network: levels, C1/C2, timing advance and\n"
                       "neighbours change, and it hands over now and then.\n\nOptions:\n";
    for (const OptionRow& row : optionRows) {
        std::string head = std::string("  ") + row.name;
        if (row.valueName) {
            head += std::string(" ") + row.valueName;
        }
        text += head + "\n      " + row.help + "\n";
    }
    text += "  --help\n      show this text\n";
    text += "  --version\n      show the version\n";
    return text;
}
