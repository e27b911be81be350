#pragma once

#include "app/Backend.h"
#include "session/ReplayFeed.h"

// The "Replay" backend: plays the recording named by "ReplayFile" into the channel (see
// ReplayFeed, which the replay bar steers).
//
// Threads: initialize() and shutdown() on the channel thread; feed() from any thread, for the
// calls that ReplayFeed allows there.
class BackendReplay : public Backend {
  public:
    int initialize(KVTChannel& channel) override;
    PollOutcome poll() override { return PollOutcome::Idle; }
    void stop() override {}
    void shutdown() override { feed_.shutdown(); }

    ReplayFeed& feed() { return feed_; }

  private:
    ReplayFeed feed_;
};
