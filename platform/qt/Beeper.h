#pragma once

#include <atomic>
#include <functional>
#include <mutex>
#include <string>
#include <thread>

// Plays a sine tone on an ALSA output without blocking the caller: a worker thread generates
// the tone, plays it and ends by itself. Where the output cannot be opened (no sound card) the
// system bell rings instead. A tone requested while another is still playing is dropped, so
// a value that crosses a threshold many times a second cannot pile up tones or threads.
//
// Threads: play() and beep() may be called from any thread. The mutex guards worker (the
// handle of the last worker thread); playing and stopping are atomic flags shared with the
// worker. The destructor, on the thread that owns the object, stops a tone still playing
// and waits for its worker.
class Beeper {
  public:
    enum class Outcome {
        Played,     // the tone went to the audio output
        SystemBell, // no audio output: the system bell was rung
        Dropped,    // another tone was still playing
    };
    using Bell = std::function<void()>;
    using Done = std::function<void(Outcome)>;

    static constexpr int kSampleRate = 48000;

    // device is an ALSA device name; bell rings the system bell (the default posts
    // QApplication::beep to the GUI thread).
    explicit Beeper(std::string device = "default", Bell bell = ringSystemBell);
    ~Beeper();
    Beeper(const Beeper&) = delete;
    Beeper& operator=(const Beeper&) = delete;

    // The process-wide beeper on the default output.
    static Beeper& instance();
    static void beep(int frequencyHz, int durationMs);

    // Returns at once; done (optional) is called on the worker thread with the outcome once
    // the tone has finished or the bell was rung, or at once when the tone is dropped.
    void play(int frequencyHz, int durationMs, Done done = {});

    static void ringSystemBell();

  private:
    void run(int frequencyHz, int durationMs, const Done& done);
    bool playOnDevice(int frequencyHz, int durationMs);

    const std::string device;
    const Bell bell;
    std::atomic<bool> playing{false};
    std::atomic<bool> stopping{false};
    std::mutex workerMutex;
    std::thread worker; // guarded by workerMutex
};
