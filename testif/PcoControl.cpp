#include "testif/PcoControl.h"

#include "channel/KVTChannel.h"
#include "maker/tavra/tavra.h"
#include "pcowire/PcoProtocol.h"
#include "pcowire/QueueMessage.h"
#include "platform/NamedEvent.h"
#include "testif/ProgramCloser.h"
#include "testif/ProgramLookup.h"

#include <unistd.h>

#include <chrono>
#include <mutex>
#include <thread>

namespace {

constexpr int kControlQueueEntries = 100;
constexpr int kControlMessageSize = 512;
constexpr int kServerPollMs = 15;
constexpr int kBridgePollMs = 5;
constexpr int kBridgeCloseSettleMs = 50;
constexpr unsigned kOkBox = 0;
constexpr int kFatalExitCode = 0;

struct ErrorText {
    int code;
    const char* text;
};

constexpr ErrorText kErrorTexts[] = {
    {6, "\tPCO Control: Could not open session file ;-(\nIs the session directory correct ?"},
    {16, "\tPCO Control: There's no test session running ;-("},
    {17, "\tPCO Control: There's already a test session running !"},
    {18, "\tPCO Control: There's already a session file opened !"},
    {20, "\tPCO Control: There's no session file opened ;-("},
    {21, "\tPCO Control: Could not open session file !\nThe file type is not supported - maybe a "
         "logfile of an older PCO-version ?"},
    {32, "\tPCO Control: Test-interface not available"},
};
constexpr const char* kUnknownErrorText = "\tPCO Control: unknown error";

constexpr const char* kServerNotStarted = "The trace server obrin.exe did not start.";
constexpr const char* kBridgeNotStarted = "The test bridge duvik.exe did not start.";
constexpr const char* kBridgeNotClosed =
    "The test bridge duvik.exe that was already running could not be closed, so no new one was started.";

int ownTaskId()
{
    return static_cast<int>(gettid() & 0x7fffffff);
}

std::string withoutTrailingSeparators(std::string folder)
{
    while (folder.size() > 1 && (folder.back() == '/' || folder.back() == '\\')) {
        folder.pop_back();
    }
    return folder;
}

// Every "0x" removed in one pass from the left, as a plain replace does.
std::string withoutHexMarks(const std::string& text)
{
    std::string result;
    for (std::size_t at = 0; at < text.size(); ++at) {
        if (text.compare(at, 2, "0x") == 0) {
            ++at;
        } else {
            result += text[at];
        }
    }
    return result;
}

std::uint16_t readU16(const std::uint8_t* bytes)
{
    return static_cast<std::uint16_t>(bytes[0] | (bytes[1] << 8));
}

void sleepMs(int milliseconds)
{
    std::this_thread::sleep_for(std::chrono::milliseconds(milliseconds));
}

std::shared_ptr<NamedEvent> openEvent(const char* name)
{
    return NamedEvent::open(name);
}

} // namespace

// What the control task touches. The task holds it too, so a task that is still starting when
// the control goes (its queue never came) finds it intact and ends on the cleared flag.
struct PcoControl::TaskState {
    TaskState(std::string name, const std::array<std::shared_ptr<NamedEvent>, kAckEvents>& ackEvents)
        : taskName(std::move(name)), events(ackEvents)
    {
    }

    void run();
    void handleMessage(const PcoMessage& message);
    void handleAck(std::uint16_t acknowledged);
    void keepFatal(const char* text);
    std::optional<FatalOutcome> fatalOutcome() const;

    const std::string taskName;
    const std::array<std::shared_ptr<NamedEvent>, kAckEvents> events;
    std::atomic<bool> running{false};
    std::atomic<int> lastError{0};
    mutable std::mutex fatalLock; // guards fatal: set by the control task or the channel thread
    std::optional<FatalOutcome> fatal;
};

std::unique_ptr<PcoControl> PcoControl::create(KVTChannel& channel, const PcoConnectionSettings& settings)
{
    std::unique_ptr<PcoControl> control(new PcoControl(channel, settings));
    control->connect();
    return control;
}

PcoControl::PcoControl(KVTChannel& channel, const PcoConnectionSettings& settings)
    : channel_(channel), settings_(settings),
      pcoDir_(withoutTrailingSeparators(settings.pcoDir)), events_{openEvent("m_hPCO_STOP_TESTSESSION"),
                                                                   openEvent("m_hPCO_START_TESTSESSION"),
                                                                   openEvent("m_hPCO_EXIT"),
                                                                   openEvent("m_hPCO_SEND_PRIM"),
                                                                   openEvent("m_hPCO_SET_SESSIONPATH")}
{
    taskName_ = kTaskName;
    shared_ = std::make_shared<TaskState>(taskName_, events_);
}

bool PcoControl::connect()
{
    shared_->running = true;
    // The task's own reference to the shared state; the task releases it when it ends.
    auto* taskReference = new std::shared_ptr<TaskState>(shared_);
    task_ = p_create(taskName_.c_str(), &PcoControl::controlTaskMain, 0, taskReference, 16000);
    if (task_ <= 0) {
        delete taskReference;
        task_ = 0;
        fatalError("Error: ... error while contacting server");
        return false;
    }
    if (p_start(task_) != 0) {
        p_delete(task_); // a task that never started never runs: its reference is ours to drop
        delete taskReference;
        task_ = 0;
        fatalError("Error: ... server not found");
        return false;
    }
    serverQueue_ = pco::kDefaultServerQueue;
    if (!waitForOwnQueue()) {
        return false;
    }
    s_mode(110);
    return true;
}

PcoControl::~PcoControl()
{
    // The server's acknowledgement of PCO_EXIT arrives on the control queue, so the server is
    // stopped while the control task still reads it.
    stopServer();
    endControlTask();
    stopBridge();
    serverProcess_ = 0;
}

std::optional<FatalOutcome> PcoControl::fatalOutcome() const
{
    return shared_->fatalOutcome();
}

void PcoControl::endControlTask()
{
    shared_->running = false;
    if (task_ == 0 || ownTaskId() == task_) {
        return;
    }
    // The message wakes the task's read; it then sees the running flag cleared and ends.
    if (sendMessage(nullptr, 0, pco::kExit, taskName_.c_str(), taskName_.c_str()) == 0) {
        int handle = task_;
        do {
            p_sleep(10, 0);
            p_close(handle);
            handle = p_open(taskName_.c_str());
        } while (handle != TAVRA_NOT_FOUND);
    }
    task_ = 0;
}

bool PcoControl::waitForOwnQueue()
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.ownQueueBoundMs);
    int queue = q_open(taskName_.c_str());
    while (queue == TAVRA_NOT_FOUND) {
        // A task that has ended will never make its queue.
        if (p_open(taskName_.c_str()) == TAVRA_NOT_FOUND || std::chrono::steady_clock::now() > deadline) {
            fatalError("Error: ... error while contacting server");
            return false;
        }
        p_sleep(10, 0);
        queue = q_open(taskName_.c_str());
    }
    q_close(queue);
    return true;
}

void PcoControl::controlTaskMain(void* argument)
{
    const std::unique_ptr<std::shared_ptr<TaskState>> state(
        static_cast<std::shared_ptr<TaskState>*>(argument));
    (*state)->run();
}

void PcoControl::TaskState::run()
{
    const int queue = q_create(taskName.c_str(), kControlQueueEntries, kControlMessageSize);
    if (queue < 0) {
        return;
    }
    std::uint8_t buffer[kControlMessageSize];
    while (running) {
        const int length = q_read(queue, buffer, sizeof buffer, -1, -1);
        if (!running) {
            break;
        }
        if (length > 0) {
            PcoMessage message;
            if (parseMessage(&message, buffer, static_cast<std::uint16_t>(length)) == 0) {
                handleMessage(message);
            }
        } else if (length != TAVRA_TIMEOUT) {
            break; // a broken or deleted queue delivers nothing any more
        }
    }
    q_delete(queue);
}

void PcoControl::TaskState::handleMessage(const PcoMessage& message)
{
    if (message.opcode == pco::kAck && message.payloadLength >= 2) {
        handleAck(readU16(message.payload));
    } else if (message.opcode == pco::kError) {
        const int code = message.payloadLength >= 3 ? message.payload[2] : -1;
        lastError = code;
        keepFatal(errorText(code));
        // A command waiting for its acknowledgement would otherwise sit out its whole wait
        // before the error could be shown.
        events[SendPrimAck]->set();
    }
}

void PcoControl::TaskState::handleAck(std::uint16_t acknowledged)
{
    switch (acknowledged) {
    case pco::kExit: events[ExitAck]->set(); break;
    case pco::kStopTestSession: events[StopSessionAck]->set(); break;
    case pco::kStartTestSession: events[StartSessionAck]->set(); break;
    case pco::kSendPrim: events[SendPrimAck]->set(); break;
    case pco::kSetSessionPath: events[SetSessionPathAck]->set(); break;
    default: break;
    }
}

// The first fatal outcome is the one shown; later ones are what it caused.
void PcoControl::TaskState::keepFatal(const char* text)
{
    std::lock_guard lock(fatalLock);
    if (!fatal) {
        fatal = FatalOutcome{text, kFatalExitCode};
    }
}

std::optional<FatalOutcome> PcoControl::TaskState::fatalOutcome() const
{
    std::lock_guard lock(fatalLock);
    return fatal;
}

const char* PcoControl::errorText(int code)
{
    for (const ErrorText& entry : kErrorTexts) {
        if (entry.code == code) {
            return entry.text;
        }
    }
    return kUnknownErrorText;
}

int PcoControl::startServer(const std::string& settingsPath)
{
    if (isProgramRunning(kServerProgram)) {
        return 1;
    }
    if (startBridge() != 1) {
        return 2;
    }
    std::string command = kServerProgram;
    if (settingsPath.find(".ini") != std::string::npos) {
        command += " -i \"" + settingsPath + "\"";
    }
    serverRunner_ = std::make_unique<ProcessRunner>();
    serverProcess_ = serverRunner_->start(pcoDir_, command, 4, 0);
    // Commands and the trace client's connection go to the server's queue at once, so the
    // server counts as started when its queue is there too.
    if (serverProcess_ == 0 ||
        !waitUntil([this] { return isProgramRunning(kServerProgram) && serverQueueExists(); },
                   kServerPollMs)) {
        tell(kServerNotStarted);
        return 2;
    }
    return 1;
}

int PcoControl::startBridge()
{
    for (;;) {
        bridgeRunner_ = std::make_unique<ProcessRunner>();
        bridgeCount_ = 1;
        bridgeProcesses_.assign(bridgeCount_, 0);
        if (!isProgramRunning(kBridgeProgram)) {
            break;
        }
        bridgeProcesses_[0] = 0;
        if (!closeProgram(kBridgeProgram, false)) {
            tell(kBridgeNotClosed);
            return 2;
        }
    }
    const std::string command = std::string(kBridgeProgram) + " quenlormode com " + settings_.comPortNumber +
                                " N " + settings_.comPortBaudRate;
    bridgeProcesses_[0] = bridgeRunner_->start(pcoDir_, command, 0, 0);
    // A bridge that could not be created will not show up: no need to wait for it.
    if (bridgeProcesses_[0] == 0 ||
        !waitUntil([] { return isProgramRunning(kBridgeProgram); }, kBridgePollMs)) {
        tell(kBridgeNotStarted);
        return 2;
    }
    sleepMs(settings_.bridgeSettleMs);
    return 1;
}

bool PcoControl::serverQueueExists() const
{
    const int queue = q_open(serverQueue_.c_str());
    if (queue > 0) {
        q_close(queue);
    }
    return queue > 0;
}

bool PcoControl::waitUntil(const std::function<bool()>& started, int pollMs)
{
    const auto deadline =
        std::chrono::steady_clock::now() + std::chrono::milliseconds(settings_.programStartBoundMs);
    while (!started()) {
        if (std::chrono::steady_clock::now() > deadline) {
            return false;
        }
        sleepMs(pollMs);
    }
    return true;
}

int PcoControl::stopBridge()
{
    if (!bridgeProcesses_.empty()) {
        closeProgram(kBridgeProgram, false);
        sleepMs(kBridgeCloseSettleMs);
    }
    return 1;
}

void PcoControl::stopServer()
{
    if (serverProcess_ != 0) {
        if (sendMessage(nullptr, 0, pco::kExit, taskName_.c_str(), serverQueue_.c_str()) == 0) {
            events_[ExitAck]->wait(settings_.ackTimeoutMs);
        }
        serverProcess_ = 0;
    }
}

int PcoControl::sendPrimitive(const std::string& entity, const std::string& text)
{
    if (entity.size() + text.size() > kMaxPrimitiveLength) {
        return kTooLong;
    }
    // After a fatal outcome nothing more goes to the server: the program is about to end.
    if (fatalOutcome()) {
        return kNotAcknowledged;
    }
    std::string payload = entity;
    payload += '\0';
    payload += text;
    payload += '\0';
    // The longest texts the limit lets through do not fit a queue message together with the
    // queue names; such a command is not sent, so no acknowledgement can come.
    PcoMessage message;
    message.sender = taskName_.c_str();
    message.receiver = serverQueue_.c_str();
    message.payload = reinterpret_cast<const std::uint8_t*>(payload.data());
    message.payloadLength = static_cast<std::uint16_t>(payload.size());
    message.opcode = pco::kSendPrim;
    std::uint8_t probe[kQueueMessageMax];
    if (encodeMessage(message, probe, sizeof probe) == 0) {
        return kNotAcknowledged;
    }
    if (sendMessage(payload.data(), message.payloadLength, pco::kSendPrim, message.sender,
                    message.receiver) != 0) {
        return kNotAcknowledged;
    }
    const int waited = events_[SendPrimAck]->wait(settings_.ackTimeoutMs);
    return fatalOutcome() ? kNotAcknowledged : waited;
}

int PcoControl::setTraceClass(const std::string& entity, const std::string& mask)
{
    return sendPrimitive(entity, withoutHexMarks("TRACECLASS " + mask));
}

int PcoControl::duplicate(const std::string& entity, const std::string& target)
{
    return sendPrimitive(entity, "DUPLICATE " + target + " PCO");
}

int PcoControl::configure(const std::string& text, const std::string& entity)
{
    return sendPrimitive(entity, "CONFIG " + text);
}

void PcoControl::tell(const std::string& text)
{
    channel_.messageBox("%s", 0, kOkBox, text.c_str());
}

void PcoControl::fatalError(const char* text)
{
    shared_->keepFatal(text);
}
