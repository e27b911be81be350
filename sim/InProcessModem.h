#pragma once

#include <memory>
#include <string>
#include <vector>

class ModemDevice;
struct SimulatorOptions;

// A simulated cellular module in process, without a device: set up from kvt-handset-sim's
// command-line arguments, it answers each command with the bytes the module would send on its
// line. Its header names none of the simulator's own types, so that a program can drive the
// module and read the answers with KVT's modem library, whose ModemDialect is another type of
// the same name.
//
// Not shared: one thread uses an object.
class InProcessModem {
  public:
    // arguments as kvt-handset-sim takes them, without the program name. Null, with *error
    // saying why, when they do not parse or name no module (--dialect is missing).
    static std::unique_ptr<InProcessModem> start(const std::vector<std::string>& arguments,
                                                 std::string* error);

    ~InProcessModem();
    InProcessModem(const InProcessModem&) = delete;
    InProcessModem& operator=(const InProcessModem&) = delete;

    // The bytes the module sends in reply to one command (its text without "\r"): the echo
    // while echo is on, unsolicited lines and the framed answer, in the order they go out.
    std::string exchange(const std::string& command);

  private:
    explicit InProcessModem(std::unique_ptr<SimulatorOptions> options);

    std::unique_ptr<SimulatorOptions> options_; // the device keeps a reference to it
    std::unique_ptr<ModemDevice> device_;
};
