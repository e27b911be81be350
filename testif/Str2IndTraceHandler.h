#pragma once

#include "testif/Str2IndTable.h"
#include "testif/Str2IndViewer.h"

#include <atomic>
#include <cstdint>
#include <functional>
#include <mutex>
#include <string>
#include <string_view>

// The trace viewer's STR2IND handling: a stack's version announcement ("&<version>" from
// SYST) finds and loads the matching table below the table directory, and each compressed
// trace ("%" followed by the index and the argument bytes) is expanded with it, or replaced by
// an error text listing the arguments and a hex dump of them. Every outcome is a text that
// replaces the trace; nothing is raised.
//
// Threads: the trace hooks and requestTableVersion run on the viewer's data task, which alone
// uses the table store, statusText and the table state. setStr2IndPath and cancelSearch may be
// called from any thread (the control task reloads the settings); pathLock_ guards
// str2indPath_, and searchAllowed_ is atomic so that a running search sees it cleared.
class Str2IndTraceHandler {
  public:
    static constexpr const char* kStatusSender = "~PCO";
    static constexpr const char* kVersionRequestEntity = "TST";
    static constexpr const char* kVersionRequestText = "STR2INDVERSION";
    static constexpr std::int64_t kVersionRequestInterval = 10;

    static constexpr int kNoTableState = 0;
    static constexpr int kLoadedState = 1;
    static constexpr int kSearchingState = 3;

    // Seconds from any fixed start; tests give their own.
    using Clock = std::function<std::int64_t()>;

    Str2IndTraceHandler(Str2IndViewer& viewer, Str2IndTable& table, Clock clock = {});
    ~Str2IndTraceHandler();
    Str2IndTraceHandler(const Str2IndTraceHandler&) = delete;
    Str2IndTraceHandler& operator=(const Str2IndTraceHandler&) = delete;

    // A text trace from SYST beginning with "&". False when the trace is to be dropped (its
    // version is the loaded one); true when its text becomes statusText() and its sender
    // kStatusSender.
    bool onVersionAnnouncement(std::string_view text);

    // A text trace beginning with "%"; its text becomes statusText().
    void onCompressedTrace(std::string_view text);

    // Asks the stack for its table version, without waiting for the answer.
    void requestTableVersion();

    void setStr2IndPath(const std::string& path);
    std::string str2indPath() const;
    // Ends a running table search early.
    void cancelSearch() { searchAllowed_.store(false); }

    const std::string& statusText() const { return statusText_; }
    int tableState() const { return tableState_; }
    std::uint32_t tableVersion() const { return tableVersion_; }

  private:
    void searchAndLoad();
    void describeFailure(int result, std::uint32_t index);
    void describeArguments(std::string_view bytes);
    void appendFormatted(const char* format, ...) __attribute__((format(printf, 2, 3)));
    void appendText(std::string_view text);

    Str2IndViewer& viewer_;
    Str2IndTable& table_;
    Clock clock_;
    std::int64_t lastVersionRequest_;
    mutable std::mutex pathLock_;
    std::string str2indPath_ = ".";
    int tableState_ = kNoTableState;
    std::uint32_t tableVersion_ = 0;
    std::string statusText_;
    std::atomic<bool> searchAllowed_{false};
};
