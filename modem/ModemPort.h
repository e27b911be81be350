#pragma once

#include "platform/StopSignal.h"

#include <memory>
#include <string>
#include <string_view>

class SerialPort;

// The serial line to a module: opened exclusively, raw, 8N1, no flow control, DTR and RTS
// raised. Every wait also watches a stop signal, so a stop ends it at once.
//
// Threads: one thread uses a port.
class ModemPort {
  public:
    using Clock = StopSignal::Clock;

    // Why a port could not be opened.
    enum class OpenProblem {
        None,
        Held,         // another program holds it (ModemManager, a terminal program)
        NoPermission, // the user may not open it (not in the dialout group)
        Other,        // missing device and the like: the problem text says
    };
    struct Opened {
        std::unique_ptr<ModemPort> port; // null when the open failed
        OpenProblem problem = OpenProblem::None;
        std::string problemText; // the system's text for the failure
    };

    static Opened open(const std::string& portName, int baudRate);
    ~ModemPort();
    ModemPort(const ModemPort&) = delete;
    ModemPort& operator=(const ModemPort&) = delete;

    // False when the line is gone (or the stop came while the module took no more).
    bool send(std::string_view text, const StopSignal& stop);

    enum class Received {
        Data,     // bytes were appended
        TimedOut, // nothing came before the deadline
        Stopped,  // the stop signal was raised
        Lost,     // the other end hung up or the device went away
    };
    // Waits for what arrives until the deadline and appends it to bytes.
    Received receive(std::string& bytes, Clock::time_point deadline, const StopSignal& stop);

  private:
    explicit ModemPort(std::unique_ptr<SerialPort> port);

    std::unique_ptr<SerialPort> port_;
};
