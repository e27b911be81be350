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
// A fatal error of the control (fatalOutcome()) stops the start-up where it happened; the
// object stays, to be handed on with the outcome and destroyed later.
//
// Threads: create, the destructor and every operation run on the channel thread; the viewer's
// tasks fill its ring under the viewer's own lock.
class PcoInterface : public EmTraceSource {
  public:
    static constexpr const char* kViewerSettingsFile = ".\\pco.ini";
    static constexpr const char* kEmPrefix = "EM_";
    // How long creation waits for the viewer's handshake: as long as a command waits for its
    // acknowledgement.
    static constexpr std::chrono::milliseconds kViewStartLimit{10000};

    // Control connected, server started unless one runs, viewer created and its view started
    // (within kViewStartLimit), initial configuration sent. A fatal error of the control ends
    // this where it happened; see fatalOutcome().
    static std::unique_ptr<PcoInterface> create(KVTChannel& channel, const PcoConnectionSettings& settings);
    ~PcoInterface() override; // deletes the viewer, then the control

    int sendInitialConfiguration() override;
    int requestEm(int mode, int bitmask) override;
    std::uint8_t pollTrace(char* buffer) override;
    std::optional<FatalOutcome> fatalOutcome() const override;

    // The trace client, for its ring statistics.
    PcoViewer* viewer() const { return viewer_; }

  private:
    PcoInterface(KVTChannel& channel, const PcoConnectionSettings& settings);
    void connect(const PcoConnectionSettings& settings);
    PcoInterface(const PcoInterface&) = delete;
    PcoInterface& operator=(const PcoInterface&) = delete;

    KVTChannel& channel_;
    bool logTraces_;
    PcoControl* control_ = nullptr;
    PcoViewer* viewer_ = nullptr;
    std::shared_ptr<NamedEvent> viewEvent_;
};
