#pragma once

#include <chrono>
#include <cstddef>
#include <cstdint>
#include <string>

// One serial line (a tty device, a pseudo-terminal in tests) with blocking-style reads and
// writes bounded by the line's time-outs. The port is opened exclusively: a port that another
// program holds, or that it opened exclusively, is never taken over (lastError() 5).
//
// Failures are results: each configuration call clears lastError() first and stores the error
// of a failing system call; read() and write() do not clear it. The codes the AT channel tells
// apart are those of the original platform: kErrorAccessDenied, kErrorIoIncomplete,
// kErrorIoPending and kErrorDeviceIo (for EIO); any other failure stores its errno value.
//
// Threads: one thread uses a port; there is no lock.
class SerialPort {
  public:
    static constexpr std::uint32_t kErrorAccessDenied = 5;
    static constexpr std::uint32_t kErrorIoIncomplete = 996;
    static constexpr std::uint32_t kErrorIoPending = 997;
    static constexpr std::uint32_t kErrorDeviceIo = 1117;

    // setFlowControl options
    static constexpr unsigned kFlowDsrDtr = 1;
    static constexpr unsigned kFlowCtsRts = 2;
    static constexpr unsigned kFlowXonXoff = 16;

    // purge flags; the aborts have nothing to abort, as no request outlives its call
    static constexpr unsigned kPurgeTxAbort = 1;
    static constexpr unsigned kPurgeRxAbort = 2;
    static constexpr unsigned kPurgeTxClear = 4;
    static constexpr unsigned kPurgeRxClear = 8;

    // An interval time-out of this value with both total read values 0: reads take only what
    // has arrived.
    static constexpr std::uint32_t kNoWait = 0xFFFFFFFF;

    // Opens "COMn" as /dev/ttyS(n-1), any other name as a device path, in raw mode (binary,
    // no echo, no line editing, no character translation).
    explicit SerialPort(const std::string& portName);
    ~SerialPort();
    SerialPort(const SerialPort&) = delete;
    SerialPort& operator=(const SerialPort&) = delete;

    // "COM" (any case) followed by a decimal number.
    static bool isComName(const std::string& portName);
    // The device a port name stands for; empty for a "COMn" name that names no port (COM0).
    static std::string devicePath(const std::string& portName);
    // The system's text for an error code of lastError().
    static std::string errorText(std::uint32_t code);

    bool isOpen() const { return descriptor_ >= 0; }

    // DSR/DTR handshaking has no counterpart on this platform: option 1 only holds DTR raised,
    // and without it DTR is held low, as RTS is without the CTS/RTS handshake. The limits are
    // kept by the line discipline itself.
    bool setFlowControl(unsigned options, std::uint16_t xonLimit, std::uint16_t xoffLimit, char xonChar,
                        char xoffChar);
    // No flow control of either kind, with DTR and RTS both raised: what a modem module wants
    // (several answer nothing while DTR is low).
    bool setNoFlowControlLinesRaised();
    // Any rate; rates without a standard constant are set as they are.
    bool setBaudRate(std::uint32_t bitsPerSecond);
    // parity 0 none, 1 odd, 2 even, 3 mark, 4 space; 5 to 8 data bits; stop bits 0 one,
    // 1 one and a half (two stop-bit times, which a UART gives as 1.5 for 5 data bits), 2 two.
    // Parity checking of input is switched on whatever the parity.
    bool setLineFormat(int parity, int byteSize, int stopBits);
    bool setReadTimeouts(std::uint32_t intervalMs, std::uint32_t totalMultiplierMs,
                         std::uint32_t totalConstantMs);
    bool setWriteTimeouts(std::uint32_t totalMultiplierMs, std::uint32_t totalConstantMs);
    bool purge(unsigned flags);

    // Without wait: what has arrived, at most size bytes, at once. With wait: until size bytes
    // have arrived, the interval time-out passes after a byte, the total time-out passes or
    // the other end hangs up. Returns the number of bytes read.
    std::size_t read(char* buffer, std::size_t size, bool wait);
    // Writes until all is taken or the write time-out passes (lastError() kErrorIoPending, the
    // count written so far returned). Returns the number of bytes written.
    std::size_t write(const char* data, std::size_t size);

    std::uint32_t lastError() const { return lastError_; }
    // Whether the last open was refused because another program holds the port (it opened it
    // exclusively or locked it), as opposed to missing permission; both give kErrorAccessDenied.
    bool heldElsewhere() const { return heldElsewhere_; }
    // The open descriptor, for waiting on it together with other events; -1 when not open.
    int nativeHandle() const { return descriptor_; }
    // The bytes that have arrived and wait to be read; 0 also when the port is not open.
    std::size_t bytesWaiting() const;

  private:
    using Clock = std::chrono::steady_clock;

    void open(const std::string& path);
    bool fail(int systemError);
    bool setModemLines(unsigned options);
    // Waits until the descriptor is ready for events or the deadline; false on time-out.
    bool waitReady(short events, Clock::time_point deadline);
    bool configure(const auto& change);

    int descriptor_ = -1;
    std::uint32_t lastError_ = 0;
    bool heldElsewhere_ = false;
    std::uint32_t readInterval_ = 0;
    std::uint32_t readMultiplier_ = 0;
    std::uint32_t readConstant_ = 0;
    std::uint32_t writeMultiplier_ = 0;
    std::uint32_t writeConstant_ = 0;
};
