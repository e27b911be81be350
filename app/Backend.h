#pragma once

#include "channel/FatalOutcome.h"
#include "engines/EnvironmentFile.h"

#include <memory>
#include <mutex>
#include <optional>

class AtEngine;
class KVTChannel;
class ModemEngine;
class PcoEmEngine;

// A source of values. The channel thread drives it: initialize() once at thread start with
// the channel to deliver through, poll() on every idle turn, shutdown() as the thread exits;
// stop() comes from the GUI thread when the user first closes the main window and must make a
// running poll() return soon. A step that meets an error after which the program cannot go on
// keeps it as the fatal outcome; the channel thread looks after initialize() and every poll(),
// and shows it and ends the process.
//
// This class itself is the "Tarvik" backend, which forwards to the handset engines and to the
// engine of a module over AT. It owns the environment file it reads and the engine it starts; shutdown()
// destroys the engine, and a later initialize() reads the file again and makes a new one.
//
// Threads: everything but stop() runs on the channel thread. engineLock_ guards the engine
// pointers and the interface kind between the channel thread, which sets them in initialize()
// and takes them out in shutdown(), and stop() on the GUI thread.
class Backend {
  public:
    // What poll() reports to the channel thread.
    enum class PollOutcome {
        Idle, // nothing to do until an event arrives: the thread blocks on its queue
        Busy, // more work right away: the thread calls again, at most every 10 ms
    };

    Backend();
    virtual ~Backend();
    Backend(const Backend&) = delete;
    Backend& operator=(const Backend&) = delete;

    virtual int initialize(KVTChannel& channel);
    virtual PollOutcome poll();
    virtual void stop();
    virtual void shutdown();

    // Set once a step met a fatal error; channel thread only.
    const std::optional<FatalOutcome>& fatalOutcome() const { return fatal_; }
    // The environment file once a start read it, else null; channel thread only.
    const EnvironmentFile* environment() const { return environment_ ? &*environment_ : nullptr; }

  protected:
    // Reads ./KVT_Env.ini unless it was read already; null (and the fatal outcome kept) when
    // it is missing or incomplete.
    const EnvironmentFile* readEnvironment();
    // Makes and starts the AT engine on the environment file (read first when needed). False
    // when that met a fatal error (kept).
    bool startAtEngine(KVTChannel& channel, int pollIntervalMs);
    // The started AT engine, else null; channel thread only.
    AtEngine* atEngine() const { return atEngine_.get(); }
    void keepFatal(FatalOutcome fatal);

  private:
    // Which engine the environment file's interface names, compared exactly.
    enum class Interface { None, At, Pco, Modem };

    bool startPcoEngine(KVTChannel& channel, int pollIntervalMs);
    bool startModemEngine(KVTChannel& channel);

    std::optional<EnvironmentFile> environment_; // channel thread only
    std::optional<FatalOutcome> fatal_;          // channel thread only
    std::mutex engineLock_;
    Interface interface_ = Interface::None;    // guarded by engineLock_ (the channel thread reads it freely)
    std::unique_ptr<AtEngine> atEngine_;       // guarded by engineLock_ (the channel thread reads it freely)
    std::unique_ptr<PcoEmEngine> pcoEngine_;   // guarded by engineLock_ (the channel thread reads it freely)
    std::unique_ptr<ModemEngine> modemEngine_; // guarded by engineLock_ (the channel thread reads it freely)
};
