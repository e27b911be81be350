#pragma once

#include "channel/FatalOutcome.h"

#include <array>
#include <string>

// The environment file "KVT_Env.ini": how the handset backend reaches the handset. Every entry
// is read once and kept as text; a missing file or entry is fatal: the program ends with a
// message.
//
// Threads: the backend that reads it owns it; it reads the file on the channel thread (its
// start), after which the object is only read.
class EnvironmentFile {
  public:
    static constexpr const char* kDefaultPath = "./KVT_Env.ini";

    // Reads the file at path. A missing file or entry gives the fatal outcome with its message
    // and exit code 0 (a missing entry is first written back empty).
    static OrFatal<EnvironmentFile> read(const std::string& path);

    std::string interfaceKind() const { return values_[KvtInterface]; }
    std::string logAtCommands() const { return values_[LogAtCommands]; }
    std::string intervalSleepTime() const { return values_[IntervalSleepTime]; }
    std::string baudRate() const { return values_[BaudRate]; }
    std::string byteSize() const { return values_[ByteSize]; }
    std::string parity() const { return values_[Parity]; }
    std::string stopBits() const { return values_[StopBits]; }
    std::string flowControl() const { return values_[FlowControl]; }
    std::string referencePhoneComPort() const { return values_[ReferencePhoneComPort]; }
    std::string quenlorPhoneComPort() const { return values_[QuenlorPhoneComPort]; }
    std::string pcoDir() const { return values_[PcoDir]; }
    std::string pcoComPortNum() const { return values_[PcoComPortNum]; }
    std::string pcoComPortBaudrate() const { return values_[PcoComPortBaudrate]; }

    // KVT_INTERFACE=MODEM (a comment after the value allowed): a module over AT, whose
    // settings are in the [MODEM] section; the [COMPORT] and [PCO] entries are then not read,
    // and LOG_AT_COMMANDS and INTERVAL_SLEEP_TIME may be missing (empty here).
    bool isModemInterface() const;
    const std::string& path() const { return path_; }

    // The decimal value of a text as C atoi reads it: 0 when it is no number.
    static int toNumber(const std::string& text);

  private:
    // In the order the entries are read.
    enum Key {
        KvtInterface,
        LogAtCommands,
        IntervalSleepTime,
        BaudRate,
        ByteSize,
        Parity,
        StopBits,
        FlowControl,
        ReferencePhoneComPort,
        QuenlorPhoneComPort,
        PcoDir,
        PcoComPortNum,
        PcoComPortBaudrate,
        keyCount
    };

    void adjust();

    std::string path_;
    std::array<std::string, keyCount> values_;
};
