#pragma once

#include "sim/Reply.h"

#include <string>
#include <string_view>
#include <vector>

// The command line a device on the serial line offers: it echoes what it receives while echo
// is on and gathers a command up to its carriage return (a backspace takes back a character,
// line feeds are ignored, an overlong line answers ERROR). What a command does is up to the
// device that derives from it.
class CommandLine {
  public:
    virtual ~CommandLine() = default;

    // Takes received bytes and appends what the device sends back. Returns how many bytes it
    // took: it stops after a reply that begins a silence, and the rest is not heard.
    size_t receive(std::string_view bytes, std::vector<Reply>& replies);
    // The peer went away: what it half typed is forgotten; the echo setting stays, as on a
    // device that does not see the computer close its port.
    void dropPartialLine();
    // A device that hung up starts afresh: echo on, nothing half-typed.
    virtual void reset();

  protected:
    // Appends the replies to one complete command line (without its carriage return).
    virtual void execute(std::string command, std::vector<Reply>& replies) = 0;
    void setEcho(bool on) { echo_ = on; }

  private:
    static constexpr size_t kMaxLine = 256;

    bool echo_ = true;
    std::string line_;
    bool overlong_ = false;
};
