/*
 * Turns the words of the environment variable and the command line into an ObrinOptions. One table
 * drives both parsing and the help text: parseObrinOptions walks the words in order, finds the row
 * of each option, checks the value and calls the row's function to store it, so a number has
 * passed its range check before it is stored. Failures go back to the caller as a message in
 * *error; nothing here prints or exits.
 */
#include "maker/obrin/ObrinOptions.h"

#include "platform/CommandLineWords.h"

#include <charconv>
#include <limits>

namespace {

enum class Value { None, Number, Text };

struct OptionRow {
    const char* name;
    Value value;
    // Null exactly for the None rows; obrinUsage relies on that to print the name alone.
    const char* valueName;
    // Both bounds are inclusive and are read for Number rows only.
    long long low;
    long long high;
    // False when the value is not acceptable; *error then says why.
    bool (*apply)(ObrinOptions&, long long, const std::string&, std::string*);
    const char* help;
};

// Upper bound for counts that are stored in an int, so the casts in the rows cannot lose digits.
constexpr long long kIntMax = std::numeric_limits<int>::max();

// Appends one prefix and code to options.primitiveFaults, or leaves the options alone on failure.
// "AT%EM=32" gives the prefix "AT%EM" and the code 32; "=5" gives an empty prefix.
bool parsePrimitiveFault(ObrinOptions& options, const std::string& text, std::string* error)
{
    // The last equals sign separates, because a command may hold some itself: "AT+X=1=32" is the
    // text "AT+X=1" with code 32.
    const auto equals = text.rfind('=');
    long long code = -1;
    if (equals != std::string::npos) {
        const char* first = text.data() + equals + 1;
        const char* last = text.data() + text.size();
        // from_chars takes decimal digits with an optional minus, but no blanks or plus sign. For
        // "12x" it stores 12 and stops at the x, so code must be set back to -1 when the parse did
        // not reach the end.
        const auto [end, status] = std::from_chars(first, last, code);
        if (status != std::errc() || end != last || first == last)
            code = -1;
    }
    if (equals == std::string::npos || code < 0 || code > 255) {
        *error = "--error-prim wants TEXT=CODE with a code from 0 to 255: " + text;
        return false;
    }
    // Repeated options add up here, in the order read, instead of replacing one another.
    options.primitiveFaults.push_back({text.substr(0, equals), static_cast<int>(code)});
    return true;
}

// The order of the rows is the order of the help text. The lambdas capture nothing, which lets
// them become plain function pointers, and the comma operator lets them assign and return the
// success flag in one statement.
const OptionRow optionRows[] = {
    {"-i", Value::Text, "PATH", 0, 0,
     [](ObrinOptions& o, long long, const std::string& t, std::string*) { return o.settingsFile = t, true; },
     "settings file (pco.ini); its [General] ServerName names the queue"},
    {"--queue", Value::Text, "NAME", 0, 0,
     [](ObrinOptions& o, long long, const std::string& t, std::string* e) {
         // Checked here because low and high apply to numbers only. An empty name is refused since
         // an empty queueName means that none was given.
         if (t.empty() || t.size() > 50)
             return *e = "--queue wants a name of 1 to 50 characters", false;
         return o.queueName = t, true;
     },
     "name of the server's queue (default PCOS, or the settings file's ServerName)"},
    {"--state", Value::Number, "N", 0, 255,
     [](ObrinOptions& o, long long n, const std::string&, std::string*) {
         // The server sends the state as a single byte, hence the limit of 255.
         return o.serverState = static_cast<int>(n), true;
     },
     "server state reported to viewers: 35 binary messages (default), 30 text records;\n"
     "      any other value is a fault that viewers answer by disconnecting"},
    {"--table", Value::Text, "PATH", 0, 0,
     [](ObrinOptions& o, long long, const std::string& t, std::string*) { return o.tablePath = t, true; },
     "STR2IND table: traces whose format it holds may go compressed; its version is announced"},
    {"--compress-every", Value::Number, "N", 0, kIntMax,
     [](ObrinOptions& o, long long n, const std::string&, std::string*) {
         return o.compressEvery = static_cast<int>(n), true;
     },
     "with a table, every N-th trace that the table holds goes compressed (default 2; 0 never)"},
    {"--announce-version", Value::Number, "V", 0, 4294967295LL,
     [](ObrinOptions& o, long long n, const std::string&, std::string*) {
         // Kept in 64 bits, so that the full unsigned 32-bit range fits and the default of -1
         // stays distinct from an explicit 0.
         return o.announcedVersion = n, true;
     },
     "version in the answer to STR2INDVERSION (default: the table's, or 0 without a table)"},
    {"--seed", Value::Number, "N", 0, std::numeric_limits<long long>::max(),
     [](ObrinOptions& o, long long n, const std::string&, std::string*) {
         return o.seed = static_cast<std::uint64_t>(n), true;
     },
     "seed of the drifting values (default 1)"},
    {"--rounds", Value::Number, "N", 1, 10000,
     [](ObrinOptions& o, long long n, const std::string&, std::string*) {
         return o.rounds = static_cast<int>(n), true;
     },
     "traces sent per class on each CONFIG AT%EM (default 1)"},
    {"--noise", Value::None, nullptr, 0, 0,
     [](ObrinOptions& o, long long, const std::string&, std::string*) { return o.noise = true, true; },
     "with each CONFIG AT%EM also send a text trace without EM_ and a primitive whose data\n"
     "      begins with EM_ (neither is an engineering-mode trace)"},
    {"--long-text", Value::Number, "LENGTH", 1, 60000,
     [](ObrinOptions& o, long long n, const std::string&, std::string*) {
         return o.longTextLength = static_cast<int>(n), true;
     },
     "with each CONFIG AT%EM also send one EM_LONG trace of LENGTH characters (binary state;\n"
     "      text records are cut to what a queue message holds)"},
    {"--flood", Value::Number, "N", 1, 100000,
     [](ObrinOptions& o, long long n, const std::string&, std::string*) {
         return o.flood = static_cast<int>(n), true;
     },
     "with each CONFIG AT%EM also send N traces \"EM_FLOOD: seq: S sent_us: T\": S counts them\n"
     "      from 0, T is the low 32 bits of the monotonic clock in microseconds when the trace\n"
     "      is sent; a table that holds their format (types ii) compresses them like the others"},
    {"--flood-rate", Value::Number, "N", 1, 1000000,
     [](ObrinOptions& o, long long n, const std::string&, std::string*) {
         return o.floodRate = static_cast<int>(n), true;
     },
     "from the first CONFIG AT%EM on, send N EM_FLOOD traces a second (as --flood describes\n"
     "      them, counted in the same sequence) in steady batches each millisecond; a server\n"
     "      held up longer than 2 ms sends the traces of the last 2 ms only\n"
     "      (at least 10)"},
    {"--reload-every", Value::Number, "MS", 1, 3600000,
     [](ObrinOptions& o, long long n, const std::string&, std::string*) {
         return o.reloadEveryMs = static_cast<int>(n), true;
     },
     "send PCO_RELOAD_CONFIG to every connected viewer every MS milliseconds"},
    {"--print-table", Value::Number, "V", 1, 4294967295LL,
     [](ObrinOptions& o, long long n, const std::string&, std::string*) {
         // Starts at 1 because 0 in printTableVersion means that no table is wanted.
         return o.printTableVersion = n, true;
     },
     "print an STR2IND table of version V that holds every format the stack sends, and end"},
    {"--verbose", Value::None, nullptr, 0, 0,
     [](ObrinOptions& o, long long, const std::string&, std::string*) { return o.verbose = true, true; },
     "log every request on standard error"},
    {"--error-prim", Value::Text, "TEXT=CODE", 0, 0,
     [](ObrinOptions& o, long long, const std::string& t, std::string* e) {
         return parsePrimitiveFault(o, t, e);
     },
     "answer every PCO_SEND_PRIM whose command text begins with TEXT with PCO_ERROR CODE\n"
     "      (may be repeated; an empty TEXT matches every command)"},
    {"--refuse-connect", Value::None, nullptr, 0, 0,
     [](ObrinOptions& o, long long, const std::string&, std::string*) {
         return o.refuseConnect = true, true;
     },
     "answer PCO_CONNECT with PCO_ERROR (code 32)"},
    {"--corrupt-every", Value::Number, "N", 1, kIntMax,
     [](ObrinOptions& o, long long n, const std::string&, std::string*) {
         return o.corruptEvery = static_cast<int>(n), true;
     },
     "after every N-th trace send one corrupt message in the reported encoding"},
    {"--die-after", Value::Number, "N", 1, kIntMax,
     [](ObrinOptions& o, long long n, const std::string&, std::string*) {
         return o.dieAfter = static_cast<int>(n), true;
     },
     "abort (leaving the queue behind, owned by a dead process) after the N-th trace"},
    {"--no-queue", Value::None, nullptr, 0, 0,
     [](ObrinOptions& o, long long, const std::string&, std::string*) { return o.noQueue = true, true; },
     "never create the queue; run until SIGTERM or SIGINT"},
    {"--start-delay", Value::Number, "MS", 1, 3600000,
     [](ObrinOptions& o, long long n, const std::string&, std::string*) {
         return o.startDelayMs = static_cast<int>(n), true;
     },
     "wait MS milliseconds before creating the queue"},
    {"--state-delay", Value::Number, "MS", 1, 3600000,
     [](ObrinOptions& o, long long n, const std::string&, std::string*) {
         return o.stateDelayMs = static_cast<int>(n), true;
     },
     "answer PCO_CONNECT with the server state MS milliseconds late, serving other requests\n"
     "      meanwhile (a slow handshake)"},
};

// Compares whole words, so neither abbreviations nor "--queue=NAME" are found. The pointer goes
// into the static table and stays valid; null means an unknown option.
const OptionRow* findRow(const std::string& name)
{
    for (const OptionRow& row : optionRows) {
        if (name == row.name)
            return &row;
    }
    return nullptr;
}

// Accepts a whole decimal number within the row's bounds. For --state, "255" passes, while "256"
// is out of range, "0x10" stops at the x and an empty word has no digits. On failure number may
// already hold the rejected value.
bool readNumber(const OptionRow& row, const std::string& text, long long& number, std::string* error)
{
    const char* first = text.data();
    const char* last = text.data() + text.size();
    const auto [end, status] = std::from_chars(first, last, number);
    if (status != std::errc() || end != last || first == last || number < row.low || number > row.high) {
        *error = std::string(row.name) + " wants a number from " + std::to_string(row.low) + " to " +
                 std::to_string(row.high) + ": " + text;
        return false;
    }
    return true;
}

} // namespace

// Stores options as it goes, so after Error or Help those read before it are already in options.
ObrinParse parseObrinOptions(const std::vector<std::string>& words, ObrinOptions& options, std::string* error)
{
    for (std::size_t i = 0; i < words.size(); ++i) {
        const std::string& word = words[i];
        // Tested before the table, as help has no row. Words after it are not checked, while a
        // mistake before it is still reported as an Error.
        if (word == "--help" || word == "-h")
            return ObrinParse::Help;
        const OptionRow* row = findRow(word);
        if (row == nullptr) {
            *error = "unknown option " + word;
            return ObrinParse::Error;
        }
        long long number = 0;
        std::string text;
        if (row->value != Value::None) {
            if (i + 1 >= words.size()) {
                *error = word + " wants a value";
                return ObrinParse::Error;
            }
            // The next word is taken whatever it looks like: "--queue --help" names the queue
            // "--help". Advancing i keeps the value from being read as an option in the next turn.
            text = words[++i];
            if (row->value == Value::Number && !readNumber(*row, text, number, error))
                return ObrinParse::Error;
        }
        // A row may still refuse its text here, as --queue does for the length and --error-prim
        // for the form.
        if (!row->apply(options, number, text, error))
            return ObrinParse::Error;
    }
    return ObrinParse::Run;
}

// The order gives the command line the last say: "--state 30" in the variable and "--state 35" in
// argv end with 35. A null environmentValue, as getenv returns for an unset variable, adds no
// words.
std::vector<std::string> obrinOptionWords(const char* environmentValue, int argc, const char* const* argv)
{
    std::vector<std::string> words;
    if (environmentValue != nullptr)
        words = commandLineWords(environmentValue);
    for (int i = 1; i < argc; ++i)
        words.emplace_back(argv[i]);
    return words;
}

// Builds the option list from optionRows, so an option's description is changed in its row.
// program must not be null, as it is appended to a std::string.
std::string obrinUsage(const char* program)
{
    std::string text = std::string("Usage: ") + program + " [options]\n\n" +
                       "A trace server for KVT's test interface: it owns a queue (PCOS), answers the\n"
                       "control and viewer protocols and simulates a handset stack's engineering-mode\n"
                       "traces. It ends on PCO_EXIT, SIGTERM or SIGINT and deletes its queue.\n\n"
                       "Options are read from the environment variable " +
                       ObrinOptions::kEnvironmentVariable +
                       " (words split at blanks, double quotes\n"
                       "group them) and then from the command line, so that a server that KVT starts\n"
                       "as \"obrin.exe\" [-i \"path\"] takes them from KVT's environment, e.g.\n"
                       "  OBRIN_OPTIONS='--state 30 --table /path/em.tab' ./KVT\n\n";
    for (const OptionRow& row : optionRows) {
        std::string head = std::string("  ") + row.name;
        if (row.valueName != nullptr)
            head += std::string(" ") + row.valueName;
        text += head + "\n      " + row.help + "\n";
    }
    // Added by hand because parseObrinOptions handles help outside the table.
    text += "  --help\n      this text\n";
    return text;
}
