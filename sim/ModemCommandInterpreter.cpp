/*
 * Answers a module's AT commands. execute() cleans up the line and asks faults_ whether to stay
 * silent or force an error; otherwise answer() tries the plain commands, the settings, the
 * readings and last the dialect's engineering commands. The text comes from answers_, and
 * faults_.deliver() gets the framed reply together with the unsolicited lines. settings_ holds
 * what the peer has switched on and shapes later answers. AT+COPS? opens a poll cycle and moves
 * the radio on, so the answers that follow it belong to one step.
 */
#include "sim/ModemCommandInterpreter.h"

#include "sim/AtReplies.h"
#include "sim/ModemCommandText.h"

#include <cctype>

namespace {

// The single digit from low to high that ends command after prefix, or -1.
int digitAfter(const std::string& command, const std::string& prefix, int low, int high)
{
    // The exact length refuses longer numbers such as AT+CREG=12. A last character that is no
    // digit falls outside the range below.
    if (command.size() != prefix.size() + 1 || command.compare(0, prefix.size(), prefix) != 0) {
        return -1;
    }
    const int digit = command.back() - '0';
    return digit >= low && digit <= high ? digit : -1;
}

bool startsWith(const std::string& text, const char* prefix)
{
    return text.rfind(prefix, 0) == 0;
}

// Frames each line on its own, then the result: "+CSQ: 14,99" gives \r\n+CSQ: 14,99\r\n\r\nOK\r\n.
// With no lines just \r\nOK\r\n is left.
std::string framed(const std::vector<std::string>& lines, const std::string& result)
{
    std::string bytes;
    for (const std::string& line : lines) {
        bytes += "\r\n" + line;
    }
    if (!lines.empty()) {
        bytes += "\r\n";
    }
    return bytes + "\r\n" + result + "\r\n";
}

} // namespace

void ModemCommandInterpreter::reset()
{
    CommandLine::reset();
    settings_ = {};
}

void ModemCommandInterpreter::execute(std::string line, std::vector<Reply>& replies)
{
    // Blanks go wherever they stand, inside quotes too, so "AT + CSQ" is the same as "AT+CSQ". The
    // unsigned parameter keeps bytes from 0x80 up valid for isspace().
    std::erase_if(line, [](unsigned char c) { return std::isspace(c); });
    if (line.size() < 2 || std::toupper(static_cast<unsigned char>(line[0])) != 'A' ||
        std::toupper(static_cast<unsigned char>(line[1])) != 'T') {
        return; // not a command: a module stays quiet
    }
    const std::string command = normalizedModemCommand(line);
    // Must come before the answer is built, so that the operator line already shows the new step.
    // A silent or forced-error AT+COPS? still starts a cycle.
    if (command == "AT+COPS?") {
        radio_.advance();
        faults_.cycleBegins();
    }
    // Leaves before answer(), so an ignored setting command changes nothing.
    if (faults_.neverAnswers(command)) {
        return;
    }
    Reply reply;
    std::vector<std::string> lines;
    // A forced error skips answer() as well: AT+CREG=2 refused this way leaves the old mode in
    // force.
    if (const std::string error = faults_.forcedError(command); !error.empty()) {
        reply.bytes = framed({}, error);
    } else if (answer(command, lines)) {
        reply.bytes = framed(lines, "OK");
    } else {
        reply.bytes = AtReplies::error;
    }
    // A due hang-up waits for the last command of the cycle and goes out behind its reply, so the
    // peer has the whole cycle before the line drops.
    if (faults_.hangUpDue() && endsPollCycle(command)) {
        reply.hangUpAfter = true;
        faults_.hungUp();
    }
    // The unsolicited lines are built after answer(), so a mode set by this very command already
    // shapes them.
    faults_.deliver(std::move(reply), unsolicitedLines(), replies);
}

bool ModemCommandInterpreter::answer(const std::string& command, std::vector<std::string>& lines)
{
    using Domain = ModemAnswerBuilder::Domain;
    // setting() changes state, so its place matters: a command it accepts is done and gets a bare
    // OK.
    if (command == "AT" || digitAfter(command, "AT+CMEE=", 0, 2) >= 0 || setting(command)) {
        return true;
    }
    if (command == "ATE0" || command == "ATE" || command == "ATE1" || command == "ATZ") {
        // ATE without a digit means ATE0. ATZ also turns the echo on and puts the settings back to
        // their defaults.
        setEcho(command == "ATE1" || command == "ATZ");
        if (command == "ATZ") {
            settings_ = {};
        }
        return true;
    }
    // The texts are all built before the names are compared; that changes no state, and one of
    // them at most is used.
    const std::pair<const char*, std::string> readings[] = {
        {"AT+CGMI", answers_.maker()},
        {"AT+CGMM", answers_.model()},
        {"AT+CGMR", answers_.revision()},
        {"AT+CGSN", answers_.imei()},
        {"AT+COPS?", answers_.operatorLine(settings_.operatorFormat)},
        {"AT+CREG?", answers_.registrationLine(Domain::Circuit, settings_.circuitMode)},
        {"AT+CGREG?", answers_.registrationLine(Domain::Packet, settings_.packetMode)},
        {"AT+CEREG?", answers_.registrationLine(Domain::Eps, settings_.epsMode)},
        {"AT+CSQ", answers_.signalQualityLine()},
        {"AT+CESQ", answers_.extendedSignalQualityLine()},
    };
    for (const auto& [name, text] : readings) {
        if (command == name) {
            lines.push_back(text);
            return true;
        }
    }
    return engineering(command, lines);
}

// Stores the value of a setting command and returns true, or returns false for anything else. A
// value out of range, such as AT+CREG=3, matches nothing later either and so ends as an error.
bool ModemCommandInterpreter::setting(const std::string& command)
{
    struct Mode {
        const char* prefix;
        int high;
        int Settings::*field;
    };
    static const Mode modes[] = {
        {"AT+CREG=", 2, &Settings::circuitMode},
        {"AT+CGREG=", 2, &Settings::packetMode},
        {"AT+CEREG=", 2, &Settings::epsMode},
        {"AT+COPS=3,", 2, &Settings::operatorFormat},
    };
    for (const Mode& mode : modes) {
        if (const int value = digitAfter(command, mode.prefix, 0, mode.high); value >= 0) {
            settings_.*mode.field = value;
            return true;
        }
    }
    if (options_.dialect == ModemDialect::SimcomCeng && startsWith(command, "AT+CENG=")) {
        // AT+CENG=<mode>[,<ncell>]: any mode but 0 switches the engineering lines on.
        const std::string arguments = command.substr(8);
        // The length is tested before any index is used. "1" and "1,0" pass; an empty argument,
        // "5" or "1,2" does not and leaves the mode unchanged.
        const bool valid = (arguments.size() == 1 || (arguments.size() == 3 && arguments[1] == ',' &&
                                                      (arguments[2] == '0' || arguments[2] == '1'))) &&
                           arguments[0] >= '0' && arguments[0] <= '4';
        if (valid) {
            settings_.engineeringOn = arguments[0] != '0';
        }
        return valid;
    }
    return command == "AT+COPS=0"; // automatic selection, which it does anyway
}

// True means that the dialect knows the command, even if it adds no lines: a neighbour query
// without service gets a bare OK. Another dialect's command returns false and becomes an error.
bool ModemCommandInterpreter::engineering(const std::string& command, std::vector<std::string>& lines) const
{
    switch (options_.dialect) {
    case ModemDialect::Quectel:
        // Compared in upper case, quoted name included, though the answer writes that name in
        // lower case.
        if (command == "AT+QENG=\"SERVINGCELL\"") {
            lines = answers_.quectelServingCell();
            return true;
        }
        if (command == "AT+QENG=\"NEIGHBOURCELL\"") {
            lines = answers_.quectelNeighbourCells();
            return true;
        }
        return false;
    case ModemDialect::SimcomCpsi:
        if (command == "AT+CPSI?") {
            lines.push_back(answers_.simcomSystemInformation());
            return true;
        }
        return false;
    case ModemDialect::SimcomCeng:
        if (command == "AT+CENG?") {
            lines = answers_.simcomEngineeringLines(settings_.engineeringOn);
            return true;
        }
        return false;
    case ModemDialect::Generic:
    case ModemDialect::None: return false;
    }
    return false;
}

// Names the command that closes a poll in each dialect. A peer that does not send it is not hung
// up on from here, even when a hang-up is due.
bool ModemCommandInterpreter::endsPollCycle(const std::string& command) const
{
    switch (options_.dialect) {
    case ModemDialect::Quectel: return command == "AT+QENG=\"NEIGHBOURCELL\"";
    case ModemDialect::SimcomCpsi: return command == "AT+CPSI?";
    // The first cycle ends with the switch to AT+CENG, the later ones with AT+CENG?.
    case ModemDialect::SimcomCeng: return startsWith(command, "AT+CENG");
    case ModemDialect::Generic:
    case ModemDialect::None: return command == "AT+CESQ";
    }
    return false;
}

// The list holds at least RING. The registration lines join it when their mode is not 0; the EPS
// one is left out whatever its mode.
std::vector<std::string> ModemCommandInterpreter::unsolicitedLines() const
{
    std::vector<std::string> lines{"RING"};
    if (options_.dialect == ModemDialect::Quectel) {
        lines.push_back(answers_.quectelIndicationUrc());
    }
    using Domain = ModemAnswerBuilder::Domain;
    for (const std::string& urc : {answers_.registrationUrc(Domain::Circuit, settings_.circuitMode),
                                   answers_.registrationUrc(Domain::Packet, settings_.packetMode)}) {
        if (!urc.empty()) {
            lines.push_back(urc);
        }
    }
    return lines;
}
