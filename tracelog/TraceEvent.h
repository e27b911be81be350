#pragma once

#include "platform/ColorRef.h"

#include <cstdint>
#include <ctime>
#include <string>

// One log line: stamped at creation with the time, the creating thread and a process-wide
// sequence number, and able to render itself as a list row or as a full file line.
//
// Threads: any thread may create events; the sequence counter is taken in one atomic step so
// no two events share a number. An event is not shared: once handed to a sink only the
// sink's thread touches it.
class TraceEvent {
  public:
    virtual ~TraceEvent() = default;
    TraceEvent(const TraceEvent&) = delete;
    TraceEvent& operator=(const TraceEvent&) = delete;

    COLORREF overrideColor = 0; // valid only while hasOverrideColor is set
    bool hasOverrideColor = false;
    std::time_t time;       // creation time, seconds since 1970
    int index;              // shown in the first column; -1 = none
    std::uint32_t threadId; // kernel thread id of the creating thread
    int sequence;           // value of the process-wide counter at creation

    virtual COLORREF getColor() const;
    // The row text: the local time as "%H:%M:%S  ", followed by the event's text if it has one.
    virtual std::string getText() const;
    // "%d  " of index, or empty when there is none.
    virtual std::string getIndexText() const;
    // The full line written to files and printed: sequence, index, thread, then getText().
    virtual std::string getLine() const;
    virtual std::string getThreadText() const;
    virtual int getLineCount() const;
    virtual int getIndex() const;
    virtual COLORREF defaultColor() const = 0;

    void setOverrideColor(COLORREF colour);

  protected:
    explicit TraceEvent(int index);
};
