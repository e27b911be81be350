#pragma once

#include "sim/CommandLine.h"
#include "sim/ModemAnswerBuilder.h"
#include "sim/ModemFaultPlan.h"
#include "sim/ModemRadio.h"
#include "sim/SimulatorOptions.h"

#include <string>
#include <vector>

// A cellular module's command line: AT, ATE0/ATE1, ATZ, AT+CMEE, the identification commands,
// AT+CREG/+CGREG/+CEREG (set and read), AT+COPS (format and read), AT+CSQ, AT+CESQ and the
// engineering commands of its dialect; anything else answers ERROR, lines that do not start
// with AT are ignored. Each AT+COPS? begins a poll cycle and moves the radio on by one step,
// so every answer of a cycle describes the same cell. Faults come from the fault plan.
class ModemCommandInterpreter : public CommandLine {
  public:
    ModemCommandInterpreter(const SimulatorOptions& options, ModemRadio& radio,
                            const ModemAnswerBuilder& answers, ModemFaultPlan& faults)
        : options_(options), radio_(radio), answers_(answers), faults_(faults)
    {
    }

    // A module that hung up starts afresh: echo on and every setting at its default.
    void reset() override;

  protected:
    void execute(std::string command, std::vector<Reply>& replies) override;

  private:
    struct Settings {
        int circuitMode = 0; // <n> of +CREG, +CGREG and +CEREG
        int packetMode = 0;
        int epsMode = 0;
        int operatorFormat = 0;
        bool engineeringOn = false; // AT+CENG=1
    };

    // The information lines of the answer, or false when the command is not known.
    bool answer(const std::string& command, std::vector<std::string>& lines);
    bool setting(const std::string& command);
    bool engineering(const std::string& command, std::vector<std::string>& lines) const;
    bool endsPollCycle(const std::string& command) const;
    std::vector<std::string> unsolicitedLines() const;

    const SimulatorOptions& options_;
    ModemRadio& radio_;
    const ModemAnswerBuilder& answers_;
    ModemFaultPlan& faults_;
    Settings settings_;
};
