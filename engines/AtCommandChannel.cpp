/*
 * Sends a request made of two digits to a phone on a serial port, or picks a built-in reply, and
 * returns the answer's text. The constructor settles the mode and the line settings; in real mode
 * open() must have created the port before request() can get an answer. request() writes the
 * digits into the command and passes on to exchange() or simulatedAnswer(). Both return a pointer
 * into the shared answer_ buffer, so the caller must use the text before the next request. While
 * fatal_ is set, request() returns null without using the port.
 */
#include "engines/AtCommandChannel.h"

#include "channel/KVTChannel.h"
#include "engines/EnvironmentFile.h"
#include "platform/MessagePresenter.h"
#include "platform/SerialPort.h"

#include <algorithm>
#include <cstring>
#include <string_view>
#include <thread>

namespace {

constexpr std::string_view kAnswerEnd = "\nOK\r";
constexpr std::string_view kErrorReply = "ERROR";
constexpr std::string_view kEchoOff = "ate0\r";
constexpr std::string_view kRegistrationQuery = "at+creg?\r";
// The handset's reply to the echo-off command, thrown away before each request.
constexpr std::size_t kEchoReplyLength = 6;
// The answer text starts after the first bytes of the reply.
constexpr std::size_t kAnswerOffset = 6;
// At most this many reads gather one answer.
constexpr int kReadsPerAnswer = 3;

// The entry at position n answers class n + 1. Neighbouring literals join into one entry, so a
// comma lost or added shifts the classes after it. The texts begin where a real answer does once
// exchange() has skipped kAnswerOffset bytes.
constexpr const char* kCannedAnswers[] = {
    " 82,40,40,40,26,15,1,6,0,0,0,0,0,0,34568,0,0\r\nOK\r\n",
    " 0,0,0,0,0,255,255,0,0,0\r\nOK\r\n",
    " 5\r\n95,22,19,86,0,0\r\n23,7,9,4,0,0\r\n23,7,9,4,0,0\r\n25,9,11,6,0,0\r\n26,30,25,27,0,0\r\n"
    "27542,30811,19647,27136,0,0\r\n34568,34568,34568,34568,0,0\r\n1,122935,1475597,122935,0,0\r\n"
    "4997,3632,2954,3632,0,0\r\n0,0,0,0,0,0\r\n0,0,0,0,0,0\r\nOK\r\n",
    " 4,60,2,6,2,0,1,15,-1121310731\r\nOK\r\n",
    " 2,1,5,4,-15098\r\nOK\r\n",
    " 1\r\n25,30,33,43,82,\r\n0,1\r\nOK\r\n",
    " 1,1,0,3,0,1,1,0,0,1,1,0\r\n6,0,0,0,0,1,1,1,4,0,0,0,0,1,0,0,0,0\r\nOK\r\n",
    " 3,0,1,16,0,0,4,4,0,0,0,0,3,5,0,7,1,1,2,0\r\n1,1,1,15,2,6,2,0,1,5,7,1,0,0,8,1,5,7,2,255\r\n-"
    "1121310731\r\nOK\r\n",
};

int stopBitsCode(const std::string& text)
{
    // Any other text, one stop bit included, gives 0.
    return text == "ONE5STOPBITS" ? 1 : text == "TWOSTOPBITS" ? 2 : 0;
}

int parityCode(const std::string& text)
{
    // The position is the code, so the order matters: "EVENPARITY" is at position 2 and gives 2.
    // An unknown name gives 0, no parity.
    static constexpr const char* names[] = {"NOPARITY", "ODDPARITY", "EVENPARITY", "MARKPARITY",
                                            "SPACEPARITY"};
    const auto found = std::find(std::begin(names), std::end(names), text);
    return found != std::end(names) ? static_cast<int>(found - std::begin(names)) : 0;
}

int flowControlCode(const std::string& text)
{
    // Unlike the two settings above, an unknown text does not give 0 here but 1, which open()
    // turns into CTS/RTS flow control.
    return text == "NONE" ? 0 : text == "XONXOFF" ? 2 : 1;
}

} // namespace

AtCommandChannel::AtCommandChannel(KVTChannel& channel, const EnvironmentFile& environment, bool reference)
    : channel_(channel)
{
    logAtCommands_ = environment.logAtCommands() == "TRUE";
    const std::string kind = environment.interfaceKind();
    // Any other kind gives Mode::None, in which request() returns null.
    mode_ = kind == "AT_SIMU" ? Mode::Simulated : kind == "AT" ? Mode::Real : Mode::None;
    if (mode_ != Mode::Real)
        return;
    portName_ = reference ? environment.referencePhoneComPort() : environment.quenlorPhoneComPort();
    stopBits_ = stopBitsCode(environment.stopBits());
    parity_ = parityCode(environment.parity());
    byteSize_ = EnvironmentFile::toNumber(environment.byteSize());
    baudRate_ = EnvironmentFile::toNumber(environment.baudRate());
    flowControl_ = flowControlCode(environment.flowControl());
}

AtCommandChannel::~AtCommandChannel() = default;

bool AtCommandChannel::open()
{
    port_ = std::make_unique<SerialPort>(portName_);
    if (const std::uint32_t error = port_->lastError(); error != 0) {
        // request() tests port_ for null, so dropping the port here makes later real requests
        // return null. Access denied at this point is only shown; it does not set fatal_.
        port_.reset();
        if (error == SerialPort::kErrorAccessDenied)
            channel_.showMessage(("\tComPortError: ERROR_ACCESS_DENIED on " + portName_).c_str());
        else
            reportPortError(error);
        return false;
    }
    const unsigned flow = flowControl_ == 1   ? SerialPort::kFlowCtsRts
                          : flowControl_ == 2 ? SerialPort::kFlowXonXoff
                                              : 0;
    // A failing setting only leaves its code in the port's last error.
    port_->setFlowControl(flow, 2048, 512, 17, 19);
    // A negative rate would turn into a huge unsigned number, so it becomes 0.
    port_->setBaudRate(static_cast<std::uint32_t>(std::max(baudRate_, 0)));
    port_->setLineFormat(parity_, byteSize_, stopBits_);
    port_->setReadTimeouts(200, 0, 5000);
    port_->setWriteTimeouts(10, 1000);
    bool usable = port_->purge(SerialPort::kPurgeTxAbort | SerialPort::kPurgeRxAbort |
                               SerialPort::kPurgeTxClear | SerialPort::kPurgeRxClear);
    // Zero bytes written counts as failure. Unless the error is fatal, port_ stays in place, so
    // request() can still try it although open() returns false.
    if (port_->write(kEchoOff.data(), kEchoOff.size()) == 0) {
        reportPortError(port_->lastError());
        if (fatal_)
            return false;
        usable = false;
    }
    // The reply to the echo-off command is read and dropped, so it does not end up in the first
    // answer.
    port_->read(answer_.data(), kAnswerSize, true);
    clearAnswer(kAnswerSize);
    answerLength_ = 0;
    return usable;
}

const char* AtCommandChannel::request(int emMode, int emClass)
{
    // Each value fills exactly one character of the command, so only 0 to 9 fit.
    if (fatal_ || emMode < 0 || emMode > 9 || emClass < 0 || emClass > 9)
        return nullptr;
    command_[6] = static_cast<char>('0' + emMode);
    command_[8] = static_cast<char>('0' + emClass);
    switch (mode_) {
    case Mode::Real: return port_ ? exchange(emClass) : nullptr;
    case Mode::Simulated: return simulatedAnswer(emClass);
    case Mode::None: return nullptr;
    }
    return nullptr;
}

const char* AtCommandChannel::exchange(int emClass)
{
    // A successful exchange leaves its text and length behind for the caller; that text is wiped
    // only now.
    clearAnswer(answerLength_);
    if (!sendOrReport(kEchoOff.data(), kEchoOff.size()))
        return nullptr;
    // "OK" with its line breaks is six bytes and would pass for the end of an answer if it stayed
    // in the buffer.
    port_->read(answer_.data(), kEchoReplyLength, true);
    clearAnswer(kEchoReplyLength);
    answerLength_ = 0;
    // Class 6 is asked only while the phone is registered in a network.
    if (emClass == 6 && !registered())
        return nullptr;
    if (!sendOrReport(command_.data(), command_.size()))
        return nullptr;
    std::this_thread::yield();
    readAppend();
    // The read above is number 1, so an answer may arrive in up to three pieces.
    for (int reads = 1;; ++reads) {
        if (std::strstr(answer_.data(), kErrorReply.data()) != nullptr)
            break;
        // Every read is looked at, the last one included, before giving up.
        if (answerComplete()) {
            // Without at least one byte past the offset there is no text to return.
            if (answerLength_ < kAnswerOffset + 1)
                break;
            const char* text = answer_.data() + kAnswerOffset;
            if (logAtCommands_)
                channel_.traceLog("COMport received (upon at%%em=2,%d): %s", emClass, text);
            return text;
        }
        if (reads >= kReadsPerAnswer)
            break;
        std::this_thread::yield();
        readAppend();
    }
    // Whatever was gathered is discarded, so a failed answer does not run into the next one.
    flushInput();
    return nullptr;
}

bool AtCommandChannel::registered()
{
    if (!sendOrReport(kRegistrationQuery.data(), kRegistrationQuery.size()))
        return false;
    answerLength_ = port_->read(answer_.data(), kAnswerSize, true);
    const char* comma = std::strchr(answer_.data(), ',');
    if (comma == nullptr)
        return false;
    // In "+CREG: 0,1" the status follows the comma, here 1. atoi() gives 0 when no digit follows,
    // which counts as not registered.
    const int status = std::atoi(comma + 1);
    if (status != 1 && status != 5) // registered: home network or roaming
        return false;
    // The registration reply must go before the real command is sent, because readAppend() adds at
    // answerLength_.
    flushInput();
    return true;
}

bool AtCommandChannel::answerComplete() const
{
    // Only the last six bytes are searched, enough for the end mark and a closing line feed, so an
    // "OK" earlier in the text does not end the answer. With 40 bytes gathered, 34 to 39 are
    // looked at. A mark split between two reads is found after the second.
    const std::size_t from = answerLength_ > 6 ? answerLength_ - 6 : 0;
    return std::string_view(answer_.data() + from, answerLength_ - from).find(kAnswerEnd) !=
           std::string_view::npos;
}

const char* AtCommandChannel::simulatedAnswer(int emClass)
{
    const char* canned = cannedAnswer(emClass);
    if (canned == nullptr)
        return nullptr;
    // The extra byte copies the terminating null. The buffer must be large enough for the longest
    // entry.
    std::memcpy(answer_.data(), canned, std::strlen(canned) + 1);
    if (logAtCommands_)
        channel_.traceLog("COMport received (upon at%%em=2,%d):%s", emClass, answer_.data());
    return answer_.data();
}

const char* AtCommandChannel::cannedAnswer(int emClass)
{
    // Classes 0 and 9 pass the check in request() but have no entry, so they get null.
    return emClass >= 1 && emClass <= 8 ? kCannedAnswers[emClass - 1] : nullptr;
}

bool AtCommandChannel::sendOrReport(const char* text, std::size_t length)
{
    if (port_->write(text, length) != 0)
        return true;
    reportPortError(port_->lastError());
    return false;
}

void AtCommandChannel::readAppend()
{
    // The room offered shrinks by what has already arrived, so pieces line up and stay within
    // kAnswerSize.
    answerLength_ += port_->read(answer_.data() + answerLength_, kAnswerSize - answerLength_, true);
}

void AtCommandChannel::flushInput()
{
    if (port_)
        port_->read(answer_.data(), kAnswerSize, false);
    clearAnswer(kAnswerSize);
    answerLength_ = 0;
}

void AtCommandChannel::clearAnswer(std::size_t length)
{
    std::fill_n(answer_.begin(), std::min(length, kAnswerSize), '\0');
}

void AtCommandChannel::reportPortError(std::uint32_t code)
{
    if (code == 0)
        return;
    if (code == SerialPort::kErrorAccessDenied) {
        // This error is recorded, not shown, and blocks further requests. The other errors below
        // show a box and leave the channel usable.
        fatal_ = FatalOutcome{"\tComPortError: ERROR ACCESS DENIED on " + portName_, 0};
        return;
    }
    if (code == SerialPort::kErrorIoPending) {
        const std::string text =
            "No answer from " + portName_ + ".\nIs the phone correctly connected and switched ON?";
        channel_.messageBox("%s", 0, MB_OK, text.c_str());
        return;
    }
    std::string text;
    if (portName_ == "COM0") {
        text = "COM0 is not a valid port.\n Is the KVT_Env.ini File correctly set??";
    } else {
        // A COM name is shown by its digit, as "COM%c"; a device path is shown whole.
        const std::string shown =
            SerialPort::isComName(portName_) ? "COM" + portName_.substr(3, 1) : portName_;
        text = "\t" + shown + " ERROR: error code = " + std::to_string(code) +
               ", message = " + SerialPort::errorText(code) + "\n";
    }
    // The text goes in as an argument, so a percent sign in a port name or system message is not
    // read as a format.
    channel_.messageBox("%s", 0, MB_OK, text.c_str());
}
