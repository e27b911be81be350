#pragma once

#include "testif/PcoReceiver.h"
#include "testif/Str2IndTraceHandler.h"
#include "testif/Str2IndViewer.h"

#include <cstdint>
#include <string>

// Trace parsing for both wire encodings (text records in state 30, binary messages in state
// 35), recognition of STR2IND version announcements and compressed traces, which the
// STR2IND handler replaces by their texts, and status texts that arrive like traces.
//
// Threads: parseData and showStatus run on the data task, reloadSettings on the control task;
// the STR2IND handler says which of its parts may be used from where.
class PcoViewerBase : public PcoReceiver, public Str2IndViewer {
  public:
    static constexpr const char* kTextTraceReceiver = "PCO";
    static constexpr const char* kUnknownName = "??";
    static constexpr const char* kVersionSender = "SYST";
    static constexpr const char* kStatusReceiver = "PCO";
    static constexpr int kStatusWriteTimeoutMs = 10000;

    PcoViewerBase(const char* settingsFile, int& status);
    ~PcoViewerBase() override;

    // 0 when the reported state is a usable protocol (30 or 35), else -1.
    int onServerState(const std::uint8_t* payload, const char* sender) override;
    int parseData(const std::uint8_t* buffer, int length, TraceValues& values) override;
    // In the binary protocol the text goes onto the viewer's own data queue as a text trace
    // from "~PCO"; in the text protocol it is not shown.
    void showStatus(const std::string& text) override;
    void reloadSettings() override;
    int postPrimitive(const std::string& entity, const std::string& text) override
    {
        return PcoClient::postPrimitive(entity, text);
    }

  protected:
    // Ends a running table search, so that the data task can end.
    void cancelTableSearch() { str2ind_.cancelSearch(); }

  private:
    int parseWireFormat(const std::uint8_t* buffer, int length, TraceValues& values) const;
    // False when the trace is to be dropped.
    bool applyStr2Ind(TraceValues& values);

    Str2IndTraceHandler str2ind_;
    bool str2indPathTaken_ = false; // only a directory read from the settings is written back
};
