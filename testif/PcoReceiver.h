#pragma once

#include "pcowire/TraceValues.h"
#include "pcowire/TraceViewerConfig.h"
#include "testif/PcoClient.h"

#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>

// The viewer's two receive tasks and its settings. The data task owns the data queue (named
// "PV" and the creating thread's id unless given) and hands every message to parseData and
// onTrace; the control task owns the control queue ("PVc" and the id) and hands the server's
// replies to onControlMessage. A message that parseData finds corrupt gives onDataFault and
// the status text kCorruptDataText, and reception goes on.
//
// Threads: built and destroyed on one thread (not on its own tasks). The data task calls
// parseData, onTrace, onRawData, onDataFault and showStatus; the control task calls
// onControlMessage and, through it, onServerState and reloadSettings, the only use of the
// settings while the tasks run. running and the counters are atomic. A derived layer stops
// the tasks (stopTasks) in its destructor before any of its own parts go, so no task runs
// into a half-destroyed object.
class PcoReceiver : public PcoClient {
  public:
    // Creation status, 0 on success.
    static constexpr int kTaskNotStarted = -1;
    static constexpr int kTaskNotCreated = -2; // also: a queue did not appear in time
    static constexpr int kNoSettingsFile = -3;
    static constexpr int kConnectFailed = -4;

    // parseData results besides 0 (a trace in the values) and -1 (nothing for the viewer).
    static constexpr int kCorruptData = -2;
    static constexpr const char* kCorruptDataText = "ERROR: corrupt data received !!";

    static constexpr int kDataReadBuffer = 65535;
    static constexpr int kControlQueueEntries = 100;
    static constexpr int kControlMessageSize = 512;
    static constexpr int kQueueWaitTries = 99;
    static constexpr int kQueueWaitStepMs = 100;

    // Reads the settings (status kNoSettingsFile when none is found) and starts both tasks.
    PcoReceiver(const char* settingsFile, int& status);
    ~PcoReceiver() override;

    // PCO_EXIT ends reception, PCO_SERVER_STATE goes to onServerState, PCO_RELOAD_CONFIG to
    // reloadSettings (each 0); -1 for other opcodes and for a state message without its byte.
    virtual int onControlMessage(const std::uint8_t* payload, std::uint16_t length, std::uint16_t opcode,
                                 const char* sender);
    // 0 when values hold a trace, -1 when the message carries none, kCorruptData.
    virtual int parseData(const std::uint8_t* buffer, int length, TraceValues& values);
    virtual void onTrace(const TraceValues& values);
    virtual void onRawData(const std::uint8_t* buffer, int length);
    virtual void onDataFault();
    virtual void showStatus(const std::string& text) = 0;
    virtual void reloadSettings();

    bool isRunning() const { return running_.load(); }
    int dataQueueSize() const { return dataQueueSize_; }
    int dataSize() const { return dataSize_; }
    // Data messages read and handled so far, and how many of them were corrupt.
    std::uint64_t handledDataMessages() const { return handledDataMessages_.load(); }
    std::uint64_t corruptDataMessages() const { return corruptDataMessages_.load(); }

    // Creates a queue with create(entries), trying 10 % and one entry fewer after each
    // failure until none are left; -3, -4 and -14 end the tries. The last result.
    static int createWithFewerEntries(const std::function<int(int entries)>& create, int entries);

  protected:
    // Lets the tasks hand messages to the layers; called by the most derived layer once its
    // parts exist. Messages that arrive before wait for it.
    void openDispatch();
    // Ends both tasks and waits until they are gone; does nothing once they are.
    void stopTasks();
    void stopRunning() { running_.store(false); }
    TraceViewerConfig& settings() { return settings_; }

  private:
    static void dataTaskEntry(void* receiver);
    static void controlTaskEntry(void* receiver);
    void runDataTask();
    void runControlTask();
    void handleDataMessage(const std::uint8_t* buffer, int length);
    // Waits until dispatch is open; false when reception ended first.
    bool waitForDispatch();
    // Clears running and wakes a task waiting for dispatch.
    void endReception();
    int startTasks();
    // Waits up to kQueueWaitTries polls for the queue; false when it never appeared or
    // reception ended meanwhile.
    bool waitForQueue(const std::string& name) const;
    static void waitForTaskEnd(const std::string& name);

    int dataTask_ = 0;
    int controlTask_ = 0;
    bool tasksCreated_ = false; // the settings are saved at destruction only then
    std::atomic<bool> running_{false};
    std::mutex dispatchLock_;
    std::condition_variable dispatchOpened_;
    std::atomic<bool> dispatchOpen_{false};
    TraceViewerConfig settings_;
    int dataQueueSize_ = TraceViewerConfig::kDefaultDataQueueSize;
    int dataSize_ = TraceViewerConfig::kDefaultDataSize;
    std::atomic<std::uint64_t> handledDataMessages_{0};
    std::atomic<std::uint64_t> corruptDataMessages_{0};
    // Control task only: its queue, and the flag that tells it the receiver was destroyed
    // from within one of its own handlers.
    int controlQueueHandle_ = 0;
    bool* controlTaskOrphaned_ = nullptr;
};
