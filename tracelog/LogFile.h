#pragma once

#include <string>
#include <string_view>

#include <sys/types.h>

struct stat;

// The file a trace list is saved to: written whole by save(), then (while appending is on)
// kept in step by appending every new line.
//
// Saving never leaves the earlier contents half replaced. Where it can, it writes a temporary
// file beside the log, gives it the log's owner and mode and renames it over the log. Where a
// rename would change what the user sees (a hard-linked log, whose other names would keep the
// old contents; a log whose owner the new file cannot take) or is impossible (a folder the user
// may not write, a device), it rewrites the log in place, but only after the space for the
// new contents is secured, so a full disk or a file size limit leaves the log as it was.
// A symbolic link is followed, so the link itself stays.
//
// Appended lines collect in a buffer until flush(), so a stream of events costs one write per
// batch; each batch opens the file by its name, creates it when missing and keeps its contents.
//
// Threads: GUI thread only (the list that owns it lives there).
class LogFile {
  public:
    LogFile() = default;
    ~LogFile();
    LogFile(const LogFile&) = delete;
    LogFile& operator=(const LogFile&) = delete;

    // The file saved last; empty until the first successful save.
    const std::string& name() const { return name_; }

    // Replaces the contents of fileName with contents. 0 on success, when fileName becomes
    // name() and appending continues into it; otherwise the errno value of the step that
    // failed, and nothing changes.
    int save(const std::string& fileName, std::string_view contents);

    void setAppending(bool on);
    bool isAppending() const { return appending_; }
    // Collects text for name() while appending; nothing otherwise.
    void append(std::string_view text);
    // Writes what collected. A file that cannot be opened is tried again on the next flush;
    // lines whose write fails are dropped, as only failures of a whole save are reported.
    void flush();

  private:
    static int replace(const std::string& fileName, std::string_view contents);
    static int replaceByRename(const std::string& target, const struct stat* existing,
                               std::string_view contents);
    static int rewriteInPlace(const std::string& target, off_t oldSize, std::string_view contents);
    static int overwriteDevice(const std::string& target, std::string_view contents);
    static bool canReplaceByRename(const std::string& target, const struct stat& existing);
    static int writeAll(int descriptor, std::string_view contents);
    static int writeAllAt(int descriptor, std::string_view contents);

    std::string name_;
    bool appending_ = false;
    std::string pending_;
};
