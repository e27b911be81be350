#pragma once

#include <array>
#include <optional>
#include <string>

class KVTChannel;

// The environment file "KVT_Env.ini": how the handset backend reaches the handset. Every entry
// is read once and kept as text; a missing file or entry ends the program with a message.
//
// Threads: instance() is first called from the channel thread (the backend's start); after
// that the object is only read, from any thread.
class EnvironmentFile {
  public:
    static constexpr const char* kDefaultPath = "./KVT_Env.ini";

    // The one view of ./KVT_Env.ini, read on the first call. A missing file or entry shows its
    // message through channel and ends the process with exit code 0.
    static const EnvironmentFile& instance(KVTChannel& channel);
    // The one view when instance() has read it already, else null; never reads the file.
    static const EnvironmentFile* ifRead();

    // Reads the file at path. A missing file or entry shows its message through channel (a
    // missing entry is first written back empty) and gives nullopt.
    static std::optional<EnvironmentFile> read(const std::string& path, KVTChannel& channel);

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
