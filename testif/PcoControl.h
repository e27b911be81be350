#pragma once

#include "channel/FatalOutcome.h"
#include "testif/PcoConnectionSettings.h"
#include "testif/ProcessRunner.h"

#include <array>
#include <atomic>
#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>
#include <vector>

class KVTChannel;
class NamedEvent;
struct PcoMessage;

// Control of the trace server "obrin.exe" and the test bridge "duvik.exe": starts and stops
// them, and sends text commands to entities of the handset's stack through the server's
// queue "PCOS". The server's answers arrive on the queue of the control task "PCOC_KVT"; each
// acknowledgement sets the named auto-reset event of its command kind, which the sender
// waits on. A PCO_ERROR answer, and a control task that cannot be set up, are fatal: the
// control keeps the fatal outcome (fatalOutcome()), sends no more commands, and its owner hands
// the outcome on to the channel thread, which shows the text and ends the process.
//
// Threads: create, the destructor and every public operation run on one thread (the channel
// thread). The control task reads its queue on a thread of its own and touches only the task
// state shared with it (TaskState, which lives as long as either of them): the running flag
// and the last error (atomic), the events (each locks itself) and the fatal outcome (under its
// own lock); on PCO_ERROR it keeps the outcome and wakes a command waiting for its
// acknowledgement.
class PcoControl : public ProcessRunner {
  public:
    static constexpr const char* kTaskName = "PCOC_KVT";
    static constexpr const char* kServerProgram = "obrin.exe";
    static constexpr const char* kBridgeProgram = "duvik.exe";

    // sendPrimitive results besides the wait results 0 (acknowledged) and 258.
    static constexpr int kNotAcknowledged = 258;
    static constexpr int kTooLong = -3;
    static constexpr std::size_t kMaxPrimitiveLength = 488; // entity and text together

    // A control with its control task connected; when that failed, fatalOutcome() says why
    // (and the control sends nothing).
    static std::unique_ptr<PcoControl> create(KVTChannel& channel, const PcoConnectionSettings& settings);
    ~PcoControl() override;

    // Set once something fatal happened: the task could not be set up, or PCO_ERROR came.
    std::optional<FatalOutcome> fatalOutcome() const;

    // 1 when the server runs (already running, or started now and its queue is there); 2 when
    // it or the bridge could not be started (the user is told which).
    int startServer(const std::string& settingsPath);
    // 1 when the bridge was started; 2 when an earlier bridge could not be closed or the new
    // one did not show up in time (the user is told).
    int startBridge();
    int stopBridge();
    void stopServer();

    // 0 acknowledged; 258 not sent or not acknowledged within the settings' ackTimeoutMs (10 s
    // by default; at once after a fatal outcome); -3 entity and text together longer than 488
    // characters.
    int sendPrimitive(const std::string& entity, const std::string& text);
    int setTraceClass(const std::string& entity, const std::string& mask);
    int duplicate(const std::string& entity, const std::string& target);
    int configure(const std::string& text, const std::string& entity);

    // The text shown for a PCO_ERROR with that error code.
    static const char* errorText(int code);

  private:
    PcoControl(KVTChannel& channel, const PcoConnectionSettings& settings);
    PcoControl(const PcoControl&) = delete;
    PcoControl& operator=(const PcoControl&) = delete;

    enum AckEvent { StopSessionAck, StartSessionAck, ExitAck, SendPrimAck, SetSessionPathAck, kAckEvents };
    struct TaskState;

    static void controlTaskMain(void* argument);
    // Creates and starts the control task and waits for its queue; false (and the fatal
    // outcome kept) when that fails.
    bool connect();
    bool waitForOwnQueue();
    void endControlTask();
    // Polls until started() holds, at most the settings' programStartBoundMs; false when it
    // never did.
    bool waitUntil(const std::function<bool()>& started, int pollMs);
    bool serverQueueExists() const;
    void tell(const std::string& text);
    void fatalError(const char* text);

    KVTChannel& channel_;
    const PcoConnectionSettings settings_;
    // The programs' folder without trailing separators; ProcessRunner joins it to the
    // program name with exactly one.
    std::string pcoDir_;
    int bridgeCount_ = 0;
    ProcessHandle serverProcess_ = 0;            // 0 when this object did not start the server
    std::vector<ProcessHandle> bridgeProcesses_; // empty until this object starts the bridge
    std::unique_ptr<ProcessRunner> serverRunner_;
    std::unique_ptr<ProcessRunner> bridgeRunner_;
    std::string serverQueue_;
    std::string taskName_;
    int task_ = 0;
    // Made before the control task starts, so the task never sees them half-made.
    const std::array<std::shared_ptr<NamedEvent>, kAckEvents> events_;
    // Shared with the control task, which may outlive this object when its queue never came.
    std::shared_ptr<TaskState> shared_;
};
