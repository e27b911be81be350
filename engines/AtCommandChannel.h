#pragma once

#include "channel/FatalOutcome.h"

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

class EnvironmentFile;
class KVTChannel;
class SerialPort;

// The handset's AT command line: owns the serial port, builds the "AT%EM" requests and runs
// one command/answer exchange per request. In the simulated mode ("AT_SIMU") no port is
// opened and requests get fixed answers.
//
// Messages go to the user through the data channel. A port error that makes going on pointless
// is kept as the channel's fatal outcome instead of being shown: from then on the channel does
// nothing (requests give no answer) and its user hands the outcome on, so that the channel
// thread shows it and ends the process.
//
// Threads: the channel thread only.
class AtCommandChannel {
  public:
    enum class Mode { None, Simulated, Real };

    static constexpr std::size_t kAnswerSize = 2000;

    // A channel built from the environment file: its QUENLOR_PHONE_COMPORT, or
    // REFERENCE_PHONE_COMPORT with reference set. The port is not opened yet.
    AtCommandChannel(KVTChannel& channel, const EnvironmentFile& environment, bool reference);
    ~AtCommandChannel();
    AtCommandChannel(const AtCommandChannel&) = delete;
    AtCommandChannel& operator=(const AtCommandChannel&) = delete;

    // Opens and sets up the port and switches the handset's echo off; false when the port
    // cannot be opened or purged, or the echo-off command cannot be written (or was denied:
    // then fatalOutcome() is set).
    bool open();
    // Sends "AT%EM=<emMode>,<emClass>" and gives the answer from its seventh byte on, or null
    // without an answer (always after a fatal outcome). The text stays valid until the next
    // request.
    const char* request(int emMode, int emClass);
    // Drops whatever has arrived and empties the receive buffer.
    void flushInput();
    // Tells the user about a failed port operation; access denied is kept as the fatal outcome
    // (its message, exit code 0) and not shown here.
    void reportPortError(std::uint32_t code);
    // Set once a port error made going on pointless.
    const std::optional<FatalOutcome>& fatalOutcome() const { return fatal_; }

    // The fixed answer of the simulated mode for a class, null outside 1 to 8.
    static const char* cannedAnswer(int emClass);

    Mode mode() const { return mode_; }
    const std::string& portName() const { return portName_; }

  private:
    const char* exchange(int emClass);
    const char* simulatedAnswer(int emClass);
    bool sendOrReport(const char* text, std::size_t length);
    // Reads into the buffer after what it holds, waiting for the read time-outs.
    void readAppend();
    bool registered();
    bool answerComplete() const;
    void clearAnswer(std::size_t length);

    KVTChannel& channel_;
    std::unique_ptr<SerialPort> port_;
    std::string portName_;
    // One byte beyond the answer stays 0, so the buffer is a terminated text even when full.
    std::array<char, kAnswerSize + 1> answer_{};
    std::size_t answerLength_ = 0;
    int stopBits_ = 0;
    int parity_ = 0;
    int baudRate_ = 0;
    int byteSize_ = 0;
    int flowControl_ = 1;
    std::string command_ = "AT%EM=x,x\r";
    bool logAtCommands_ = false;
    Mode mode_ = Mode::None;
    std::optional<FatalOutcome> fatal_;
};
