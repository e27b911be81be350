#pragma once

#include "maker/prismel/prismel.h"
#include "testif/PcoViewerBase.h"

#include <array>
#include <atomic>
#include <chrono>
#include <condition_variable>
#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>
#include <string>

class KVTChannel;
class NamedEvent;

// The program's trace client: connects to the trace server, starts the view and asks the
// stack for its STR2IND version once the view is acknowledged, and keeps the received text
// traces that begin with the filter prefix in a ring of kRingSlots texts until takeTrace
// hands them out. A full ring, and a text of kSlotSize characters or more, drop the text.
//
// Threads: built and destroyed on one thread, which must not be one of the viewer's tasks.
// onTrace runs on the data task, onControlMessage and onServerState on the control task;
// setFilterPrefix, takeTrace, ringStatistics and waitUntilViewing on any thread. ringLock_ guards
// filterPrefix_, the ring, its count and positions and the statistics; viewLock_ guards only
// the hand-over between the control task and a thread waiting for the view to start.
class PcoViewer : public PcoViewerBase {
  public:
    static constexpr int kRingSlots = 200;
    static constexpr int kSlotSize = 2000;
    static constexpr const char* kVersionRequestEntity = "TST";
    static constexpr const char* kVersionRequestText = "STR2INDVERSION";
    static constexpr const char* kNoTableText = "STR2IND: ERROR - no table for version";
    static constexpr const char* kAbsolutePathHint =
        "\nPossible reason: the Str2IndPath in the pco.ini needs to be an absolute path\n";

    // settingsFile as the design passes it (".\\pco.ini"; backslashes made usable with
    // TraceViewerConfig::nativePath). status: in/out, 0 on entry; the codes of PcoReceiver.
    PcoViewer(KVTChannel& channel, const std::string& settingsFile, int& status,
              std::shared_ptr<NamedEvent> viewEvent, const std::string& testName, const std::string& unused1,
              const std::string& unused2, const std::string& unused3);
    ~PcoViewer() override;

    void setFilterPrefix(const std::string& prefix);
    // Copies the oldest waiting text with its NUL into buffer (kSlotSize bytes) and frees its
    // slot; false, buffer untouched, when none waits.
    bool takeTrace(char* buffer);

    // Text traces that did not enter the ring, by cause, and the most texts ever waiting.
    struct RingStatistics {
        std::uint64_t filtered = 0; // no filter prefix yet, or the text does not begin with it
        std::uint64_t ringFull = 0; // kRingSlots texts were waiting
        std::uint64_t tooLong = 0;  // kSlotSize characters or more
        unsigned highestCount = 0;
    };
    RingStatistics ringStatistics();

    // The server sends traces only once the view is started, and the stack's STR2IND version is
    // asked for when that start is acknowledged. Waits until both have happened (true), or
    // until reception ended or the limit passed (false), so that requests sent afterwards are
    // answered with traces this viewer receives and can expand.
    bool waitUntilViewing(std::chrono::milliseconds limit);

    // A usable state starts the view (0); any other disconnects (-1).
    int onServerState(const std::uint8_t* payload, const char* sender) override;
    // Besides the receiver's opcodes: acknowledgements of disconnect and view stop end
    // reception, that of view start asks for the STR2IND version; a refused connect or log
    // file ends reception. -1 for opcodes handled nowhere.
    int onControlMessage(const std::uint8_t* payload, std::uint16_t length, std::uint16_t opcode,
                         const char* sender) override;
    void onTrace(const TraceValues& values) override;

  private:
    using Slot = std::array<char, kSlotSize>;

    int onAcknowledgement(const std::uint8_t* payload, std::uint16_t length);
    int onError(const std::uint8_t* payload, std::uint16_t length);
    void store(std::string_view text);
    // Wakes a thread in waitUntilViewing when the view started or reception ended.
    void noteHandshakeProgress();

    KVTChannel& channel_;
    std::shared_ptr<NamedEvent> viewEvent_; // kept for the creator; not used here
    PdiContext* decoderContext_ = nullptr;

    std::mutex ringLock_;
    std::string filterPrefix_;
    unsigned ringCount_ = 0;
    std::size_t ringRead_ = 0;
    std::size_t ringWrite_ = 0;
    std::array<Slot, kRingSlots> ring_{};
    RingStatistics statistics_;

    std::mutex viewLock_;
    std::condition_variable viewChanged_;
    std::atomic<bool> viewing_{false};
};
