#include "modem/ModemLineReader.h"

#include "modem/AnswerFields.h"

#include <algorithm>
#include <array>
#include <cctype>
#include <charconv>
#include <utility>

namespace {

constexpr std::size_t kMaxPendingUrcs = 256;
constexpr std::array kFreeTextCommands{"AT+CGMI", "AT+CGMM", "AT+CGMR", "AT+CGSN"};
constexpr std::array kRegistrationQueries{"AT+CREG?", "AT+CGREG?", "AT+CEREG?"};

// "+XYZ:" for a command "AT+XYZ", "AT+XYZ?", "AT+XYZ=..." or "AT+XYZ=?"; empty otherwise.
std::string answerPrefixOf(std::string_view command)
{
    if (!startsWithIgnoringCase(command, "AT+"))
        return {};
    std::string_view name = command.substr(2);
    name = name.substr(0, std::min(name.find_first_of("?="), name.size()));
    std::string prefix(name);
    std::transform(prefix.begin(), prefix.end(), prefix.begin(),
                   [](unsigned char c) { return static_cast<char>(std::toupper(c)); });
    return prefix + ":";
}

bool isOneOf(std::string_view command, const auto& commands)
{
    return std::any_of(commands.begin(), commands.end(),
                       [&](const char* known) { return equalIgnoringCase(command, known); });
}

// The error number of "+CME ERROR: <n>" or "+CMS ERROR: <n>"; -1 for a text in its place.
int errorNumber(std::string_view line)
{
    const std::string_view text = trimBlanks(line.substr(line.find(':') + 1));
    int number = -1;
    const auto [end, error] = std::from_chars(text.data(), text.data() + text.size(), number);
    return error == std::errc() && end == text.data() + text.size() ? number : -1;
}

std::optional<ModemAnswer::Final> finalResult(std::string_view line)
{
    if (line == "OK")
        return ModemAnswer::Final::Ok;
    if (line == "ERROR")
        return ModemAnswer::Final::Error;
    if (line.starts_with("+CME ERROR:"))
        return ModemAnswer::Final::CmeError;
    if (line.starts_with("+CMS ERROR:"))
        return ModemAnswer::Final::CmsError;
    return std::nullopt;
}

// A registration query's answer begins "<n>,<stat>" with both unquoted small numbers and has
// two fields, or four and more; the URC begins with <stat> and has one field, or three and
// more with the (usually quoted, hexadecimal) area code second.
bool hasRegistrationAnswerForm(std::string_view fields)
{
    std::size_t count = 1;
    for (char c : fields)
        count += c == ',' ? 1 : 0;
    if (count < 2 || count == 3)
        return false;
    const std::size_t firstComma = fields.find(',');
    std::string_view second = fields.substr(firstComma + 1);
    second = trimBlanks(second.substr(0, std::min(second.find(','), second.size())));
    int stat = -1;
    const auto [end, error] = std::from_chars(second.data(), second.data() + second.size(), stat);
    return error == std::errc() && end == second.data() + second.size() && stat <= 10;
}

} // namespace

void ModemLineReader::beginCommand(std::string command)
{
    command_ = std::move(command);
    inFlight_ = true;
    // A set command ("AT+CREG=2") answers with its final result only; the engineering query
    // AT+QENG="..." is the one command written with "=" that has answer lines.
    const bool setCommand =
        command_.find('=') != std::string::npos && !startsWithIgnoringCase(command_, "AT+QENG=");
    answerPrefix_ = setCommand ? std::string() : answerPrefixOf(command_);
    freeText_ = isOneOf(command_, kFreeTextCommands);
    registrationQuery_ = isOneOf(command_, kRegistrationQueries);
    answer_ = ModemAnswer{};
    finished_.reset();
}

void ModemLineReader::abandonCommand()
{
    inFlight_ = false;
    answer_ = ModemAnswer{};
}

void ModemLineReader::feed(std::string_view bytes)
{
    for (char c : bytes) {
        if (c == '\r' || c == '\n') {
            if (!partial_.empty())
                takeLine(std::exchange(partial_, std::string()));
            continue;
        }
        if (partial_.size() == kMaxLineLength)
            takeLine(std::exchange(partial_, std::string()));
        partial_.push_back(c);
    }
}

std::optional<ModemAnswer> ModemLineReader::takeAnswer()
{
    return std::exchange(finished_, std::nullopt);
}

std::vector<std::string> ModemLineReader::takeUrcs()
{
    return std::exchange(urcs_, {});
}

bool ModemLineReader::isRegistrationUrc(std::string_view line)
{
    return line.starts_with("+CREG:") || line.starts_with("+CGREG:") || line.starts_with("+CEREG:");
}

void ModemLineReader::takeLine(std::string line)
{
    const std::string_view text = trimBlanks(line);
    if (text.empty())
        return;
    classify(std::string(text));
}

void ModemLineReader::classify(std::string line)
{
    if (inFlight_ && isEcho(line))
        return;
    if (std::optional<ModemAnswer::Final> final = finalResult(line)) {
        // A final result with no command waiting for it (a late one) belongs to nothing.
        if (!inFlight_)
            return;
        answer_.final = *final;
        if (*final == ModemAnswer::Final::CmeError || *final == ModemAnswer::Final::CmsError)
            answer_.errorCode = errorNumber(line);
        finished_ = std::exchange(answer_, ModemAnswer{});
        inFlight_ = false;
        return;
    }
    if (inFlight_ && belongsToCommand(line)) {
        if (answer_.lines.size() < kMaxAnswerLines)
            answer_.lines.push_back(std::move(line));
        return;
    }
    if (urcs_.size() < kMaxPendingUrcs)
        urcs_.push_back(std::move(line));
}

bool ModemLineReader::belongsToCommand(std::string_view line) const
{
    if (freeText_) {
        if (line == "RING" || line == "RDY")
            return false;
        return !line.starts_with('+') || startsWithIgnoringCase(line, answerPrefix_);
    }
    if (answerPrefix_.empty() || !startsWithIgnoringCase(line, answerPrefix_))
        return false;
    return !registrationQuery_ || hasRegistrationAnswerForm(line.substr(answerPrefix_.size()));
}

bool ModemLineReader::isEcho(std::string_view line) const
{
    return equalIgnoringCase(line, trimBlanks(command_));
}
