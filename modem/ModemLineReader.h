#pragma once

#include "modem/ModemAnswer.h"

#include <cstddef>
#include <optional>
#include <string>
#include <string_view>
#include <vector>

// The line layer of a module over AT: takes the bytes as they arrive (an answer may come in
// many reads, or several answers in one), cuts them into lines and tells apart what belongs to
// the command in flight from unsolicited result codes (URCs).
//
// A line ends at "\r" or "\n"; empty lines are skipped. While a command is in flight:
// - its echo (the command line itself, sent back before "ATE0" took effect) is dropped;
// - "OK", "ERROR", "+CME ERROR: <n>" and "+CMS ERROR: <n>" end its answer;
// - a line of the command's answer is kept: for "AT+XYZ..." a line beginning with "+XYZ:"
//   (for the registration queries only one that has the answer's form "<n>,<stat>..."), and for
//   the free-text queries AT+CGMI, AT+CGMM, AT+CGMR and AT+CGSN any line but "RING", "RDY" and
//   a line beginning with "+" other than their own prefix;
// - every other line is a URC.
// Without a command in flight every line is a URC. A line longer than kMaxLineLength is cut
// there (a module that sends noise without line ends cannot make it grow without bound).
//
// Pure: no I/O and no clock; the engine decides when an answer has timed out.
// Threads: one thread uses an object.
class ModemLineReader {
  public:
    static constexpr std::size_t kMaxLineLength = 4096;
    // The lines an answer keeps at most; a module that sends lines without end cannot make it
    // grow without bound.
    static constexpr std::size_t kMaxAnswerLines = 256;

    // A command was just sent (its text without "\r"); its answer starts empty.
    void beginCommand(std::string command);
    // The command in flight gets no answer any more (it timed out): what it collected is
    // dropped and later lines are URCs until the next command.
    void abandonCommand();
    bool commandInFlight() const { return inFlight_; }

    // Takes the bytes that arrived.
    void feed(std::string_view bytes);

    // The finished answer of the command in flight, once its final result code arrived; the
    // command is then no longer in flight.
    std::optional<ModemAnswer> takeAnswer();
    // The URCs that arrived since the last call, oldest first.
    std::vector<std::string> takeUrcs();

    // Whether a line is a registration URC: "+CREG: ", "+CGREG: " or "+CEREG: ".
    static bool isRegistrationUrc(std::string_view line);

  private:
    void takeLine(std::string line);
    void classify(std::string line);
    bool belongsToCommand(std::string_view line) const;
    bool isEcho(std::string_view line) const;

    std::string partial_;
    bool inFlight_ = false;
    std::string command_;
    std::string answerPrefix_; // "+XYZ:" for "AT+XYZ...", empty for other commands
    bool freeText_ = false;
    bool registrationQuery_ = false;
    ModemAnswer answer_;
    std::optional<ModemAnswer> finished_;
    std::vector<std::string> urcs_;
};
