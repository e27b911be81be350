#pragma once

#include "testif/EmTraceSource.h"
#include "testif/PcoConnectionSettings.h"

#include <atomic>
#include <chrono>
#include <cstdint>
#include <memory>

class KVTChannel;
class NamedEvent;
class PcoControl;
class PcoViewer;

// The test interface as the engineering-mode engine uses it: owns the control of the trace
// server and bridge and the trace client, configures the stack for engineering-mode reports
// and hands out the report texts received.
//
// Threads: instance, the destructor and every operation run on the channel thread; the
// viewer's tasks fill its ring under the viewer's own lock.
class PcoInterface : public EmTraceSource {
  public:
    static constexpr const char* kViewerSettingsFile = ".\\pco.ini";
    static constexpr const char* kEmPrefix = "EM_";
    // How long creation waits for the viewer's handshake: as long as a command waits for its
    // acknowledgement.
    static constexpr std::chrono::milliseconds kViewStartLimit{10000};

    // Creates on first call: control connected, server started unless one runs, viewer
    // created and its view started (within kViewStartLimit), initial configuration sent.
    // Later calls return the same object.
    static PcoInterface* instance(KVTChannel& channel, const PcoConnectionSettings& settings);
    ~PcoInterface() override; // deletes the viewer, then the control; clears the accessor

    int sendInitialConfiguration() override;
    int requestEm(int mode, int bitmask) override;
    std::uint8_t pollTrace(char* buffer) override;

    // The trace client, for its ring statistics.
    PcoViewer* viewer() const { return viewer_; }

  private:
    PcoInterface(KVTChannel& channel, const PcoConnectionSettings& settings);
    PcoInterface(const PcoInterface&) = delete;
    PcoInterface& operator=(const PcoInterface&) = delete;

    KVTChannel& channel_;
    bool logTraces_;
    PcoControl* control_ = nullptr;
    PcoViewer* viewer_ = nullptr;
    std::shared_ptr<NamedEvent> viewEvent_;

    static std::atomic<PcoInterface*> instance_;
};
