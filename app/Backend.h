#pragma once

// A source of values. The channel thread owns it: initialize() once at thread start, poll()
// on every idle turn, shutdown() as the thread exits; stop() comes from the GUI thread when
// the user first closes the main window and must make a running poll() return soon.
//
// This class itself is the "Tarvik" backend, which forwards to the handset engines.
class Backend {
  public:
    // What poll() reports to the channel thread.
    enum class PollOutcome {
        Idle, // nothing to do until an event arrives: the thread blocks on its queue
        Busy, // more work right away: the thread calls again, at most every 10 ms
    };

    virtual ~Backend() = default;
    virtual int initialize();
    virtual PollOutcome poll();
    virtual void stop();
    virtual void shutdown();
};
