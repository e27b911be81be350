/*
 * Keeps one modem connected and turns its answers into items for the channel. The caller repeats
 * poll(): without a port it waits for the next attempt and connects; with one it runs a query
 * cycle, then listens for unsolicited lines until the next cycle is due. Commands go out through
 * exchange(), whose empty result means that the modem was lost or the engine is stopping, and
 * callers then give up their sequence. loseModem() drops the port, so the following poll() starts
 * again with connecting.
 */
#include "modem/ModemEngine.h"

#include "channel/KVTChannel.h"
#include "modem/IdentityAnswer.h"

#include <array>

namespace {

constexpr const char* kOperatorQuery = "AT+COPS?";
constexpr const char* kCpsiQuery = "AT+CPSI?";
constexpr const char* kCengQuery = "AT+CENG?";
constexpr const char* kQuectelServing = "AT+QENG=\"servingcell\"";
constexpr const char* kQuectelNeighbours = "AT+QENG=\"neighbourcell\"";
// AT+CMEE=1 makes errors carry a number, which CommandSupport needs to recognise "+CME ERROR: 4".
constexpr std::array kStartupSettings{"ATE0", "AT+CMEE=1"};
// The registration commands switch on the reports that takeRegistrationUrc handles; AT+COPS=3,2
// sets the numeric operator format without changing the network selection.
constexpr std::array kReportSettings{"AT+CREG=2", "AT+CGREG=2", "AT+CEREG=2", "AT+COPS=3,2"};

// A time-out is left out on purpose of this test: silence does not show that the module refuses a
// command.
bool isError(const ModemAnswer& answer)
{
    return answer.final == ModemAnswer::Final::Error || answer.final == ModemAnswer::Final::CmeError ||
           answer.final == ModemAnswer::Final::CmsError;
}

std::string finalText(const ModemAnswer& answer, std::chrono::milliseconds timeout)
{
    switch (answer.final) {
    case ModemAnswer::Final::Ok: return "OK";
    case ModemAnswer::Final::Error: return "ERROR";
    case ModemAnswer::Final::CmeError: return "+CME ERROR: " + std::to_string(answer.errorCode);
    case ModemAnswer::Final::CmsError: return "+CMS ERROR: " + std::to_string(answer.errorCode);
    case ModemAnswer::Final::Timeout: break;
    }
    // Whole seconds only: 1500 ms would read as 1 s.
    return "(no answer within " + std::to_string(timeout.count() / 1000) + " s)";
}

std::string joinedLines(const ModemAnswer& answer)
{
    std::string text;
    for (const std::string& line : answer.lines)
        text += line + "\n";
    return text;
}

} // namespace

ModemEngine::ModemEngine(KVTChannel& channel, ModemSettings settings)
    : channel_(channel), settings_(std::move(settings))
{
    // Read from settings_, because the parameter has already been moved from.
    for (const std::string& warning : settings_.warnings)
        channel_.debugLog("%s", warning.c_str());
}

ModemEngine::~ModemEngine() = default;

void ModemEngine::poll()
{
    if (stop_.raised())
        return;
    if (!port_) {
        // A false result means the wait was cut short by a stop, so no connection is tried.
        if (stop_.sleepUntil(nextAttempt_))
            connect();
        return;
    }
    if (runCycle())
        waitForNextCycle();
}

void ModemEngine::connect()
{
    // Set before the open, so that the time an attempt takes counts towards the interval;
    // loseModem() keeps this value when there was no port.
    nextAttempt_ = Clock::now() + kRetryInterval;
    ModemPort::Opened opened = ModemPort::open(settings_.port, settings_.baudRate);
    if (!opened.port) {
        reportOpenProblem(opened);
        loseModem();
        return;
    }
    // After a successful open the same problem is news again and may be reported once more.
    reportedProblem_ = ModemPort::OpenProblem::None;
    port_ = std::move(opened.port);
    // A new reader keeps half a line from an earlier connection out of the first answer.
    reader_ = ModemLineReader();
    // The loss, if there was one, has been handled by then; lost_ stays as it is, so "Modem back"
    // appears only after a complete start.
    if (!startUp())
        return;
    if (lost_)
        channel_.traceLog("Modem back: %s", settings_.port.c_str());
    lost_ = false;
    nextCycle_ = Clock::now();
}

// Said once for each kind of problem in a row, so that a retry every 2 s does not flood the
// History.
void ModemEngine::reportOpenProblem(const ModemPort::Opened& opened)
{
    if (opened.problem == reportedProblem_)
        return;
    reportedProblem_ = opened.problem;
    const char* port = settings_.port.c_str();
    switch (opened.problem) {
    case ModemPort::OpenProblem::Held:
        channel_.traceLog(
            "Modem port %s is held by another program. ModemManager keeps modem ports open: stop "
            "it (sudo systemctl stop ModemManager) or keep it off this port with a udev rule "
            "ENV{ID_MM_PORT_IGNORE}=\"1\", or close the program that uses the port. KVT tries "
            "again every 2 s.",
            port);
        break;
    case ModemPort::OpenProblem::NoPermission:
        channel_.traceLog(
            "Modem port %s cannot be opened: permission denied. Add yourself to the dialout group "
            "(sudo usermod -aG dialout $USER) and log in again. KVT tries again every 2 s.",
            port);
        break;
    case ModemPort::OpenProblem::Other:
        channel_.debugLog("Modem port %s cannot be opened: %s", port, opened.problemText.c_str());
        break;
    case ModemPort::OpenProblem::None: break;
    }
}

bool ModemEngine::startUp()
{
    if (!greet())
        return false;
    for (const char* command : kStartupSettings) {
        // Only a missing answer ends the start. A module that replies with an error, or not in
        // time, to one setting carries on with the next.
        if (!exchange(command, kAnswerTimeout))
            return false;
    }
    if (!askIdentity())
        return false;
    for (const char* command : kReportSettings) {
        if (!exchange(command, kAnswerTimeout))
            return false;
    }
    // What was learned about unsupported commands belongs to the previous connection; another
    // module may be on the port now.
    support_.reset();
    simcomUsesCeng_ = false;
    firstCycle_ = true;
    return true;
}

// "AT" until "OK", at most three tries a second apart; a module that answers none is lost.
bool ModemEngine::greet()
{
    for (int attempt = 0; attempt < kStartupTries; ++attempt) {
        const Clock::time_point tried = Clock::now();
        const std::optional<ModemAnswer> answer = exchange("AT", kStartupTryInterval);
        if (!answer)
            return false;
        if (answer->ok())
            return true;
        // An early "ERROR" waits out the rest of the interval here, while a time-out has already
        // used it up.
        if (!stop_.sleepUntil(tried + kStartupTryInterval))
            return false;
    }
    loseModem();
    return false;
}

bool ModemEngine::askIdentity()
{
    std::array<std::optional<ModemAnswer>, 4> answers;
    constexpr std::array commands{"AT+CGMI", "AT+CGMM", "AT+CGMR", "AT+CGSN"};
    for (std::size_t i = 0; i < commands.size(); ++i) {
        answers[i] = exchange(commands[i], kAnswerTimeout);
        if (!answers[i])
            return false;
    }
    const ModemAnswer& maker = *answers[0];
    // A configured dialect wins over the maker's name; without one, a failed AT+CGMI gives
    // Generic.
    if (settings_.dialect)
        dialect_ = *settings_.dialect;
    else
        dialect_ = maker.ok() ? dialectFromMaker(joinedLines(maker)) : ModemDialect::Generic;
    deliver(items_.identityItems(&*answers[0], &*answers[1], &*answers[2], &*answers[3], dialect_));
    return true;
}

bool ModemEngine::runCycle()
{
    // URCs that came after the last cycle's answers stay in force until their query answers.
    cycle_ = ModemCycle{};
    cycle_.dialect = dialect_;
    cycle_.cregUrc = delivered_.cregUrc;
    cycle_.cgregUrc = delivered_.cgregUrc;
    cycle_.ceregUrc = delivered_.ceregUrc;
    inCycle_ = true;
    // The commands run from left to right and the chain ends at the first false, so nothing more
    // is sent after a loss or a stop. A command that is left out gives true and does not break the
    // chain.
    const bool asked = ask(kOperatorQuery, cycle_.cops) && ask("AT+CREG?", cycle_.creg, &cycle_.cregUrc) &&
                       ask("AT+CGREG?", cycle_.cgreg, &cycle_.cgregUrc) &&
                       ask("AT+CEREG?", cycle_.cereg, &cycle_.ceregUrc) && ask("AT+CSQ", cycle_.csq) &&
                       ask("AT+CESQ", cycle_.cesq) && askEngineering();
    inCycle_ = false;
    // An unfinished cycle is never delivered, and delivered_ is not overwritten with it.
    if (!asked)
        return false;
    firstCycle_ = false;
    delivered_ = cycle_;
    deliver(items_.cycleItems(delivered_));
    // The interval runs from the end of the cycle, so slow answers do not shorten the pause.
    nextCycle_ = Clock::now() + std::chrono::milliseconds(settings_.pollIntervalMs);
    return true;
}

bool ModemEngine::askEngineering()
{
    switch (dialect_) {
    case ModemDialect::Quectel:
        return ask(kQuectelServing, cycle_.qengServing) && ask(kQuectelNeighbours, cycle_.qengNeighbour);
    case ModemDialect::Simcom:
        // Once chosen, AT+CENG? replaces AT+CPSI? until startUp() clears the flag for a new
        // connection.
        if (simcomUsesCeng_)
            return ask(kCengQuery, cycle_.ceng);
        if (!ask(kCpsiQuery, cycle_.cpsi))
            return false;
        // A GSM-only module answers AT+CPSI? with an error: it is asked AT+CENG? from now on.
        if (firstCycle_ && cycle_.cpsi && isError(*cycle_.cpsi)) {
            simcomUsesCeng_ = true;
            // Only switches the report on; the cells are first queried in the next cycle, so this
            // one has neither a cpsi result to use nor a ceng answer.
            return exchange("AT+CENG=1,1", kAnswerTimeout).has_value();
        }
        return true;
    case ModemDialect::Generic: return true;
    }
    return true;
}

// Asks a poll command unless it is left out; false when the module was lost or the engine
// stopped. A polled registration answer is newer than any URC of its kind before it.
bool ModemEngine::ask(const std::string& command, std::optional<ModemAnswer>& into,
                      std::optional<std::string>* replacedUrc)
{
    // The answer stays absent, which tells the item code that the command was not sent.
    if (support_.isLeftOut(command))
        return true;
    into = exchange(command, command == kOperatorQuery ? kOperatorTimeout : kAnswerTimeout);
    if (!into)
        return false;
    if (replacedUrc != nullptr)
        replacedUrc->reset();
    // This error leads to the change to AT+CENG?, so it is neither counted nor logged as an
    // unsupported command.
    const bool switchingToCeng = command == kCpsiQuery && firstCycle_ && isError(*into);
    if (!switchingToCeng && support_.record(command, *into))
        channel_.traceLog("%s is not supported by the modem and is no longer asked", command.c_str());
    return true;
}

void ModemEngine::waitForNextCycle()
{
    while (port_ && !stop_.raised()) {
        std::string bytes;
        // The deadline stays the same through all rounds, so a stream of unsolicited lines cannot
        // delay the next cycle.
        switch (port_->receive(bytes, nextCycle_, stop_)) {
        case ModemPort::Received::Data:
            reader_.feed(bytes);
            takeUrcs();
            break;
        case ModemPort::Received::Lost: loseModem(); return;
        case ModemPort::Received::TimedOut:
        case ModemPort::Received::Stopped: return;
        }
    }
}

// Sends one command and waits for its final result. An error or a time-out is returned as an
// answer; nothing is returned only when the modem was lost or the engine is stopping.
std::optional<ModemAnswer> ModemEngine::exchange(const std::string& command,
                                                 std::chrono::milliseconds timeout)
{
    drainArrived();
    // Tested after the drain, which can itself find the modem gone and clear port_.
    if (!port_ || stop_.raised())
        return std::nullopt;
    // The reader must know the command before it is sent, so that the first bytes back are matched
    // to it.
    reader_.beginCommand(command);
    if (!port_->send(command + "\r", stop_)) {
        reader_.abandonCommand();
        // Sending also fails on a stop, which is no loss and must not blank the items.
        if (!stop_.raised())
            loseModem();
        return std::nullopt;
    }
    // One deadline covers the whole answer; lines trickling in do not extend it.
    const Clock::time_point deadline = Clock::now() + timeout;
    for (;;) {
        if (std::optional<ModemAnswer> answer = reader_.takeAnswer()) {
            logExchange(command, *answer, timeout);
            return answer;
        }
        std::string bytes;
        switch (port_->receive(bytes, deadline, stop_)) {
        case ModemPort::Received::Data:
            reader_.feed(bytes);
            takeUrcs();
            break;
        case ModemPort::Received::TimedOut: {
            reader_.abandonCommand();
            // A default ModemAnswer already says Timeout with code -1. The port stays open: only
            // greet() treats a modem that gives no "OK" as lost.
            ModemAnswer timedOut;
            logExchange(command, timedOut, timeout);
            return timedOut;
        }
        case ModemPort::Received::Stopped: reader_.abandonCommand(); return std::nullopt;
        case ModemPort::Received::Lost:
            reader_.abandonCommand();
            loseModem();
            return std::nullopt;
        }
    }
}

// What arrived between exchanges (URCs, a late answer) is taken before the next command, so
// that it is not read as that command's answer.
void ModemEngine::drainArrived()
{
    while (port_) {
        std::string bytes;
        // With the present time as deadline, this takes what has arrived and does not wait for
        // more.
        const ModemPort::Received received = port_->receive(bytes, Clock::now(), stop_);
        if (received == ModemPort::Received::Lost)
            loseModem();
        if (received != ModemPort::Received::Data)
            return;
        reader_.feed(bytes);
        takeUrcs();
    }
}

void ModemEngine::takeUrcs()
{
    for (const std::string& line : reader_.takeUrcs()) {
        if (settings_.logCommands)
            channel_.debugLog("Modem URC: %s", line.c_str());
        // Other unsolicited lines change no state and appear at most in the log.
        if (ModemLineReader::isRegistrationUrc(line))
            takeRegistrationUrc(line);
    }
}

// A registration URC counts as the answer of its query: within a cycle it goes with the cycle's
// answers; between cycles the items are delivered again at once.
void ModemEngine::takeRegistrationUrc(const std::string& line)
{
    // Between cycles the line goes into delivered_, from where runCycle() carries it into the next
    // cycle.
    ModemCycle& target = inCycle_ ? cycle_ : delivered_;
    if (line.starts_with("+CREG:"))
        target.cregUrc = line;
    else if (line.starts_with("+CGREG:"))
        target.cgregUrc = line;
    else
        target.ceregUrc = line;
    // Before the first complete cycle there are no polled answers to deliver with it, so the line
    // is only stored.
    if (!inCycle_ && !firstCycle_)
        deliver(items_.cycleItems(delivered_));
}

void ModemEngine::loseModem()
{
    // Remembered before the reset, because the retry time below depends on it.
    const bool hadPort = port_ != nullptr;
    port_.reset();
    reader_ = ModemLineReader();
    // Reports from the lost connection must not be carried into the first cycle of the next one.
    delivered_ = ModemCycle{};
    inCycle_ = false;
    firstCycle_ = true;
    // A module lost while open is tried again 2 s later; a failed open set its next try already.
    if (hadPort)
        nextAttempt_ = Clock::now() + kRetryInterval;
    // Failed retries come through here as well; the flag keeps them from blanking the items and
    // logging the loss each time.
    if (lost_)
        return;
    lost_ = true;
    deliver(items_.blankItems());
    channel_.traceLog("Modem lost: %s", settings_.port.c_str());
}

void ModemEngine::deliver(const std::vector<ModemItem>& items)
{
    for (const ModemItem& item : items)
        channel_.setText(item.id.c_str(), item.value.c_str(), item.index);
    // Called once after the whole batch, not after each item.
    channel_.endUpdate();
}

void ModemEngine::logExchange(const std::string& command, const ModemAnswer& answer,
                              std::chrono::milliseconds timeout)
{
    if (!settings_.logCommands)
        return;
    // Gives one line such as "AT+CSQ -> +CSQ: 20,99 | OK".
    std::string text = command + " ->";
    for (const std::string& line : answer.lines)
        text += " " + line + " |";
    text += " " + finalText(answer, timeout);
    channel_.debugLog("Modem: %s", text.c_str());
}
