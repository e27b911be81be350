#pragma once

#include <memory>
#include <string>

// The master side of a pseudo-terminal in raw mode, with a watch that reports each opening
// of its device. The simulator keeps no descriptor of the device open, so the master reports
// the peer's close as a hang-up.
class PseudoTerminal {
  public:
    // Null when no pseudo-terminal can be had; *error then says why.
    static std::unique_ptr<PseudoTerminal> open(std::string* error);
    ~PseudoTerminal();
    PseudoTerminal(const PseudoTerminal&) = delete;
    PseudoTerminal& operator=(const PseudoTerminal&) = delete;

    int master() const { return master_; }
    // Readable when the device has been opened since the last takeOpenings().
    int openingWatch() const { return watch_; }
    const std::string& devicePath() const { return path_; }

    // Drains the watch; true when the device was opened meanwhile.
    bool takeOpenings();
    // After the peer closed the device: drops what was queued for it, makes the line raw
    // again and lifts an exclusive lock (TIOCEXCL) the peer left, which outlives its holder
    // while the master stays open. False when the device stays locked: without privilege the
    // lock cannot be lifted, and nobody can open the device again.
    bool forgetPeer();

  private:
    PseudoTerminal(int master, int watch, std::string path)
        : master_(master), watch_(watch), path_(std::move(path))
    {
    }
    bool makeRaw();

    int master_;
    int watch_;
    std::string path_;
};
