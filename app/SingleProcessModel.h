#pragma once

#include "app/ItemListSink.h"
#include "app/SingleProcessChannel.h"

#include <QThread>

#include <atomic>
#include <functional>
#include <memory>

class Backend;

// The channel thread: drives the backend and owns the channel it delivers through. It gets
// the backend from its factory, initialises it once, then alternates between handling its
// events (timer ticks, the item list, the quit request) and calling the backend's poll(). When
// poll() reports nothing to do, the thread sleeps on its event queue; a backend that always has
// work is polled at most once every kPollPeriodMs, counted from the start of each poll.
//
// It is the one place where a fatal error of the backend ends the program: after initialize()
// and after every poll() it looks at the backend's fatal outcome, and when there is one it shows
// its text in an OK box through the channel and ends the process with its exit code.
//
// Threads: stop(), hasEnded() and itemListSink().setItemList() are for the GUI thread; run()
// and everything it calls (the factory too) run on the channel thread. The flags and the
// backend pointer are atomic.
class SingleProcessModel : public QThread {
  public:
    static constexpr int kPollPeriodMs = 10;

    // Called once on the channel thread as it starts. The backend is not owned: it must outlive
    // the thread.
    using BackendFactory = std::function<Backend&()>;

    explicit SingleProcessModel(BackendFactory backendFactory);
    ~SingleProcessModel() override;

    KVTChannel& channel() { return channel_; }
    ItemListSink& itemListSink() { return sink_; }

    // The stop step: the backend's stop(), then ask the thread to run its exit step and end.
    void stop();
    // True once the exit step (the backend's shutdown()) has run.
    bool hasEnded() const { return ended_.load(); }
    bool isStarted() const { return started_.load(); }

  protected:
    void run() override;

  private:
    class Sink : public ItemListSink {
      public:
        explicit Sink(SingleProcessModel& model) : model_(model) {}
        void setItemList(SharedItemList itemIds) override;

      private:
        SingleProcessModel& model_;
    };

    void runLoop();
    void wakeUp();
    // Shows the backend's fatal outcome and ends the process, when there is one.
    void endOnFatalOutcome();

    BackendFactory backendFactory_;
    SingleProcessChannel channel_;
    Sink sink_{*this};
    std::unique_ptr<QObject> receiver_;      // lives on the channel thread; posted work goes to it
    std::atomic<Backend*> backend_{nullptr}; // set on the channel thread, read by stop()
    std::atomic<bool> started_{false};
    std::atomic<bool> quitRequested_{false};
    std::atomic<bool> ended_{false};
};
