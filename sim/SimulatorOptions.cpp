/*
 * Turns the command line into SimulatorOptions, driven by one table that serves both the parser
 * and the help text. parseSimulatorOptions() looks each argument up in the table, checks its value
 * against the row and lets the row's function store it. Rules that involve several options wait
 * until all arguments are read, so their order on the command line does not matter. For that
 * reason the rows do not report bad names or codes themselves: they leave a flag or a negative
 * code in the options, and checkCombination() turns it into an error.
 */
#include "sim/SimulatorOptions.h"

#include "sim/ModemCommandText.h"

#include <charconv>
#include <cstring>
#include <limits>

namespace {

// "CMD=N" split at its last "=", with the code -1 when N is not a number from 0 to 65535.
std::pair<std::string, int> cmeErrorOf(const std::string& text)
{
    // The last "=" is the separator because the command may hold one itself:
    // AT+QENG="servingcell"=4 gives the command AT+QENG="servingcell" and the code 4.
    const size_t equals = text.rfind('=');
    int code = -1;
    // An "=" in first place would leave no command before it, so the code stays -1.
    if (equals != std::string::npos && equals > 0) {
        const char* end = text.data() + text.size();
        const auto [stop, failure] = std::from_chars(text.data() + equals + 1, end, code);
        // The number has to reach the end of the text: "4x" stops early, and "AT+CESQ=" has no
        // digits at all. Since from_chars may have stored a value before a check fails, the code
        // is set back to -1.
        if (failure != std::errc() || stop != end || equals + 1 == text.size() || code < 0 || code > 65535) {
            code = -1;
        }
    }
    // The command is returned even with code -1; checkCombination() refuses such an entry later.
    return {normalizedModemCommand(equals == std::string::npos ? text : text.substr(0, equals)), code};
}

// Decides how the parser treats a row: None refuses a value, Number requires one within low and
// high, and Text requires one that is not empty.
enum class Value { None, Number, Text };

// One option as both the parser and the help text see it. low and high count for Number rows only.
// apply always gets the number and the text and uses the one that fits its kind; the other is 0
// for Text rows, and both are empty for None rows. valueName is null when the option takes no
// value.
struct OptionRow {
    const char* name;
    Value value;
    const char* valueName;
    long long low;
    long long high;
    void (*apply)(SimulatorOptions&, long long, const std::string&);
    const char* help;
};

// The largest int, not the largest long long, because the rows that use it narrow the number to
// int.
constexpr long long unbounded = std::numeric_limits<int>::max();

// The help text lists the rows in this order. Limits here are checked before apply runs, so each
// cast in a Number row relies on its row's high fitting the target type. Defaults quoted in the
// help strings are plain text and have to be kept in step with SimulatorOptions by hand. A line
// break inside a help string brings its own six blanks, to line up with the indent
// simulatorUsage() gives the first line.
const OptionRow optionRows[] = {
    {"--seed", Value::Number, "N", 0, std::numeric_limits<long long>::max(),
     [](SimulatorOptions& o, long long n, const std::string&) { o.seed = static_cast<std::uint64_t>(n); },
     "seed of the drive and of random faults (default 1); equal seeds give equal answers"},
    {"--speed", Value::Number, "KMH", 1, 5000,
     [](SimulatorOptions& o, long long n, const std::string&) { o.speedKmh = static_cast<int>(n); },
     "driving speed (default 50); eight AT%EM requests count as one second, with --dialect\n"
     "      each AT+COPS? (the start of a poll cycle)"},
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
     "      one is opened, its path printed and the link moved to it. With --dialect: the module\n"
     "      answers the N-th poll cycle (AT+COPS? to the last engineering command) in full and\n"
     "      then hangs up the same way. Also spelt --hang-up-after"},
    {"--return-after-ms", Value::Number, "MS", 0, 3600000,
     [](SimulatorOptions& o, long long n, const std::string&) { o.returnAfterMs = static_cast<int>(n); },
     "after a hang-up the new device (and the link to it) appears only MS later; the link is\n"
     "      removed meanwhile, as an unplugged module's device goes away (default 0)"},
    {"--dialect", Value::Text, "NAME", 0, 0,
     [](SimulatorOptions& o, long long, const std::string& text) {
         // An unknown name becomes None, which is also the state without --dialect, so the flag on
         // the next line is what tells the two apart. Both are set anew each time, so the last
         // --dialect decides.
         o.dialect = modemDialectNamed(text).value_or(ModemDialect::None);
         o.dialectUnknown = o.dialect == ModemDialect::None;
     },
     "answer like a cellular module instead of the handset: generic, quectel (AT+QENG),\n"
     "      simcom-cpsi (AT+CPSI?) or simcom-ceng (a GSM module: AT+CPSI? answers ERROR,\n"
     "      AT+CENG=1,1 and AT+CENG? serve). The module drives through LTE and GSM cells"},
    {"--urcs", Value::None, nullptr, 0, 0,
     [](SimulatorOptions& o, long long, const std::string&) { o.urcs = true; },
     "(module) unsolicited lines (RING, +QIND: ..., +CREG: / +CGREG: with the current cell)\n"
     "      just before some answers and on their own between exchanges"},
    {"--split-answers", Value::None, nullptr, 0, 0,
     [](SimulatorOptions& o, long long, const std::string&) { o.splitAnswers = true; },
     "every reply goes out in many writes of 1 to 9 bytes, 2 ms apart (cuts fall inside line\n"
     "      ends and result codes too)"},
    {"--error-command", Value::Text, "CMD", 0, 0,
     [](SimulatorOptions& o, long long, const std::string& text) {
         // Stored in normalized form, as in the other two command lists, so that different
         // spellings of a command compare equal.
         o.errorCommands.push_back(normalizedModemCommand(text));
     },
     "(module) CMD, e.g. AT+CESQ or 'AT+QENG=\"servingcell\"', always answers ERROR; case\n"
     "      and blanks do not matter (may be repeated)"},
    {"--cme-error-command", Value::Text, "CMD=N", 0, 0,
     [](SimulatorOptions& o, long long, const std::string& text) {
         o.cmeErrorCommands.push_back(cmeErrorOf(text));
     },
     "(module) CMD always answers +CME ERROR: N, e.g. AT+CESQ=4 (the last \"=\" separates N;\n"
     "      may be repeated)"},
    {"--timeout-command", Value::Text, "CMD", 0, 0,
     [](SimulatorOptions& o, long long, const std::string& text) {
         o.timeoutCommands.push_back(normalizedModemCommand(text));
     },
     "(module) CMD is never answered (may be repeated)"},
    {"--simcom-tenths", Value::None, nullptr, 0, 0,
     [](SimulatorOptions& o, long long, const std::string&) { o.simcomTenths = true; },
     "(simcom-cpsi) RSRQ, RSRP and RSSI of an LTE +CPSI line in tenths of dB(m)"},
    {"--quectel-rxlev-index", Value::None, nullptr, 0, 0,
     [](SimulatorOptions& o, long long, const std::string&) { o.quectelRxlevIndex = true; },
     "(quectel) GSM receive levels of +QENG as the 0..63 index instead of dBm"},
    {"--no-service", Value::None, nullptr, 0, 0,
     [](SimulatorOptions& o, long long, const std::string&) { o.noService = true; },
     "(module) no cell is found: +QENG SEARCH, +CPSI: NO SERVICE, registration searching,\n"
     "      +COPS without operator, no signal"},
    {"--cell-fault", Value::Text, "NAME", 0, 0,
     [](SimulatorOptions& o, long long, const std::string& text) {
         // Has to come before the two lines below, which overwrite what it reads. On the first
         // --cell-fault there is neither a fault nor an unknown name, so it stays false; on a
         // second one either of them makes it true, even if the first name was misspelt or the
         // same name is given again.
         o.cellFaultRepeated = o.cellFaultRepeated || o.cellFault != CellFault::None || o.cellFaultUnknown;
         o.cellFault = cellFaultNamed(text).value_or(CellFault::None);
         o.cellFaultUnknown = o.cellFault == CellFault::None;
     },
     "(module) stay on one cell and, from the poll cycle after --cell-fault-after, show what\n"
     "      a fake base station or a broken network plan looks like; NAME is one of:\n"
     "        new-channel: the serving cell moves to another ARFCN or EARFCN (not generic)\n"
     "        channel-new-cell: the serving cell's channel and BSIC or PCI carry another cell\n"
     "          id (not generic)\n"
     "        new-area-code: the serving GSM cell and its neighbours get another LAC\n"
     "        lac-unlike-neighbours: every GSM neighbour reports a LAC other than the serving\n"
     "          cell's (quectel, simcom-ceng)\n"
     "        neighbours-vanish: the serving GSM cell reports no neighbours any more (quectel,\n"
     "          simcom-ceng)\n"
     "        foreign-mcc: the MCC of the serving cell and of +COPS becomes 001, still\n"
     "          registered home\n"
     "        lte-to-gsm: from an LTE cell at RSRP -85 dBm the module drops to GSM (not\n"
     "          simcom-ceng)\n"
     "      The module parks on GSM for new-area-code, lac-unlike-neighbours, neighbours-vanish\n"
     "      and with simcom-ceng, else on LTE; the cells are the same for every --seed"},
    {"--cell-fault-after", Value::Number, "N", 0, unbounded,
     [](SimulatorOptions& o, long long n, const std::string&) {
         o.cellFaultAfter = static_cast<int>(n);
         // The number alone cannot show that the option was given, since typing the default looks
         // the same as leaving it out; checkCellFault() needs to know.
         o.cellFaultAfterGiven = true;
     },
     "(module) the poll cycles (counted by AT+COPS?) that show the steady state before the\n"
     "      --cell-fault begins (default 3; 0 shows it from the first)"},
    {"--nmea", Value::Text, "FILE", 0, 0,
     [](SimulatorOptions& o, long long, const std::string& text) { o.nmeaPath = text; },
     "write the drive's route (the handset's, or with --dialect the module's, for the same\n"
     "      --seed and --speed) to FILE as NMEA 0183 GPRMC and GPGGA sentences, one fix a second\n"
     "      of driving around 52.52 N 13.405 E, and end; gpsfake can replay the file into gpsd.\n"
     "      With --cell-fault the module stands still at 52.52 N 13.405 E"},
    {"--nmea-seconds", Value::Number, "N", 1, 86400,
     [](SimulatorOptions& o, long long n, const std::string&) { o.nmeaSeconds = static_cast<int>(n); },
     "seconds of driving that --nmea writes (default 600)"},
};

// Options a module understands and the handset does not.
bool asksForAModem(const SimulatorOptions& o)
{
    // A misspelt --cell-fault leaves the fault at None, and --cell-fault-after is not looked at
    // here; checkCellFault() catches both.
    return o.urcs || !o.errorCommands.empty() || !o.cmeErrorCommands.empty() || !o.timeoutCommands.empty() ||
           o.simcomTenths || o.quectelRxlevIndex || o.noService || o.cellFault != CellFault::None;
}

const OptionRow* findRow(const std::string& name)
{
    // The second spelling is known only here, so the table and its help keep a single row for it.
    // The conditional yields a temporary string, which the const reference keeps alive until the
    // function returns.
    const std::string& wanted = name == "--hang-up-after" ? std::string("--hangup-after") : name;
    for (const OptionRow& row : optionRows) {
        if (wanted == row.name) {
            return &row;
        }
    }
    return nullptr;
}

// Accepts text only if all of it is one decimal number within the limits, both included. "12x"
// stops before the end, while "+5", " 5" and empty text do not parse; a number too large for long
// long is a failure too, not a wrapped value. With limits 0 and 5, "6" parses but is refused by
// the range. After false, number may have changed, so callers should not use it.
bool parseNumber(const std::string& text, long long low, long long high, long long& number)
{
    const char* end = text.data() + text.size();
    const auto [stop, failure] = std::from_chars(text.data(), end, number);
    return failure == std::errc() && stop == end && !text.empty() && number >= low && number <= high;
}

} // namespace

namespace {

// Checks what --cell-fault needs from the other options and reports the first rule broken. The
// unknown name comes first because it leaves the fault at None: with "--cell-fault foo
// --cell-fault-after 2" the third check would otherwise claim that --cell-fault is absent.
bool checkCellFault(const SimulatorOptions& options, std::string* error)
{
    if (options.cellFaultUnknown) {
        *error = "--cell-fault needs new-channel, channel-new-cell, new-area-code, lac-unlike-neighbours, "
                 "neighbours-vanish, foreign-mcc or lte-to-gsm";
        return false;
    }
    if (options.cellFaultRepeated) {
        *error = "--cell-fault may be given once";
        return false;
    }
    if (options.cellFaultAfterGiven && options.cellFault == CellFault::None) {
        *error = "--cell-fault-after needs --cell-fault";
        return false;
    }
    if (options.cellFault != CellFault::None && options.noService) {
        *error = "--cell-fault needs a cell: it cannot go with --no-service";
        return false;
    }
    // The dialect is a real module here, since checkCombination() has already refused a fault
    // without one; the message can therefore name it.
    if (options.cellFault != CellFault::None && !cellFaultExpressible(options.cellFault, options.dialect)) {
        *error = "--cell-fault " + std::string(cellFaultName(options.cellFault)) + " needs " +
                 std::string(cellFaultNeeds(options.cellFault)) + ", which --dialect " +
                 std::string(modemDialectName(options.dialect)) + " does not give";
        return false;
    }
    return true;
}

// Runs once, after the last argument, and stops at the first conflict, so "--urcs --dialect
// quectel" and the reverse order are equally valid. The unknown dialect is tested first: it is
// stored as None, and the test for module options would otherwise ask for a --dialect that the
// user did give.
bool checkCombination(const SimulatorOptions& options, std::string* error)
{
    if (options.dialectUnknown) {
        *error = "--dialect needs generic, quectel, simcom-cpsi or simcom-ceng";
        return false;
    }
    for (const auto& [command, code] : options.cmeErrorCommands) {
        // cmeErrorOf() marks a missing or unusable N with -1.
        if (code < 0) {
            *error = "--cme-error-command needs CMD=N with N from 0 to 65535";
            return false;
        }
    }
    if (options.dialect == ModemDialect::None && asksForAModem(options)) {
        *error = "the module options need --dialect";
        return false;
    }
    return checkCellFault(options, error);
}

} // namespace

// Fills options from argv, skipping the program name. Options not given keep the value the caller
// passed in. Storing happens argument by argument, so after Error or Help the options may be
// partly filled and should not be used to run. *error is written only when the result is Error,
// and the pointer must not be null.
OptionParse parseSimulatorOptions(int argc, const char* const* argv, SimulatorOptions& options,
                                  std::string* error)
{
    for (int i = 1; i < argc; ++i) {
        std::string name = argv[i];
        std::string value;
        bool valueGiven = false;
        // Splits at the first "=", the opposite of cmeErrorOf(), because option names hold none.
        // "--cme-error-command=AT+CESQ=4" thus gives the value "AT+CESQ=4", just as if it had been
        // a separate argument, and cmeErrorOf() then splits off the 4.
        if (const auto equals = name.find('='); equals != std::string::npos) {
            value = name.substr(equals + 1);
            name.resize(equals);
            valueGiven = true;
        }
        // Help and version end the parse at once: arguments after them are not looked at and
        // combinations are not checked, but a bad argument before them has already returned Error.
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
            // The next argument is the value whatever it looks like, even with leading dashes or
            // an "=" inside. Advancing i here also keeps the loop from reading it as an option.
            if (++i == argc) {
                *error = name + " needs a value";
                return OptionParse::Error;
            }
            value = argv[i];
        }
        // Stays 0 for a Text row, whose function ignores it.
        long long number = 0;
        if (row->value == Value::Number && !parseNumber(value, row->low, row->high, number)) {
            *error = name + " needs a number from " + std::to_string(row->low) + " to " +
                     std::to_string(row->high);
            return OptionParse::Error;
        }
        // Reached by "--nmea=" or by an empty argument; an empty value for a Number row has
        // already failed above with the range message.
        if (row->value == Value::Text && value.empty()) {
            *error = name + " needs a value";
            return OptionParse::Error;
        }
        // Repeated options are applied in order: a plain setting keeps the last value, while the
        // command lists and the error classes add up.
        row->apply(options, number, value);
    }
    return checkCombination(options, error) ? OptionParse::Run : OptionParse::Error;
}

// Builds the help from the table the parser uses, so a new row appears here without further work.
// --help and --version are appended by hand because the parser handles them before it searches the
// table.
std::string simulatorUsage(const char* program)
{
    std::string text = std::string("Usage: ") + program +
                       " [options]\n\n"
                       "Simulates a GSM handset that answers AT commands (ate0, at+creg?, AT%EM=2,1 to\n"
                       "AT%EM=2,8) on a pseudo-terminal. The device path is printed on standard output.\n"
                       "The handset drives round a small network: levels, C1/C2, timing advance and\n"
                       "neighbours change, and it hands over now and then. With --dialect it is a\n"
                       "cellular module instead (27.007 commands and the maker's engineering command)\n"
                       "that drives through LTE and GSM cells, one second of driving per AT+COPS?.\n"
                       "\nOptions:\n";
    for (const OptionRow& row : optionRows) {
        std::string head = std::string("  ") + row.name;
        // A null valueName must not be appended to a string, which is undefined behaviour.
        if (row.valueName) {
            head += std::string(" ") + row.valueName;
        }
        text += head + "\n      " + row.help + "\n";
    }
    text += "  --help\n      show this text\n";
    text += "  --version\n      show the version\n";
    return text;
}
