#pragma once

#include "app/ItemListSink.h"
#include "app/SingleProcessChannel.h"

#include <QThread>

#include <atomic>
#include <memory>

class Backend;

// The channel thread: owns the backend and the channel it delivers through. It initialises
// the backend once, then alternates between handling its events (timer ticks, the item list,
// the quit request) and calling the backend's poll(). When poll() reports nothing to do, the
// thread sleeps on its event queue; a backend that always has work is polled at most once every
// kPollPeriodMs, counted from the start of each poll.
//
// Threads: stop(), hasEnded() and itemListSink().setItemList() are for the GUI thread; run()
// and everything it calls run on the channel thread. The flags are atomic.
class SingleProcessModel : public QThread {
  public:
    static constexpr int kPollPeriodMs = 10;

    SingleProcessModel();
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

    SingleProcessChannel channel_;
    Sink sink_{*this};
    std::unique_ptr<QObject> receiver_; // lives on the channel thread; posted work goes to it
    Backend* backend_ = nullptr;        // channel thread only
    std::atomic<bool> started_{false};
    std::atomic<bool> quitRequested_{false};
    std::atomic<bool> ended_{false};
};
