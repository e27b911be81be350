#pragma once

#include <string>
#include <string_view>

// Keeps a log file open for appending while "Save to File" is on, so that a stream of events
// costs one write per batch rather than an open and close per line. Lines collect in a
// buffer until flush(); the file is created when missing and its contents are kept.
//
// Threads: GUI thread only (the list that owns it lives there).
class LogFileAppender {
public:
    LogFileAppender() = default;
    ~LogFileAppender();
    LogFileAppender(const LogFileAppender&) = delete;
    LogFileAppender& operator=(const LogFileAppender&) = delete;

    // 0 on success, otherwise the errno value; any file open before is closed first.
    int open(const std::string& fileName);
    void close();
    bool isOpen() const { return descriptor_ >= 0; }

    void append(std::string_view text);
    // Writes what collected; a failed write drops those lines, as the log only reports
    // failures of the whole-file save.
    void flush();

private:
    int descriptor_ = -1;
    std::string pending_;
};
