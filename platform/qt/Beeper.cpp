#include "platform/qt/Beeper.h"

#include "platform/qt/GuiThread.h"
#include "platform/qt/ToneGenerator.h"

#include <QApplication>

#include <alsa/asoundlib.h>

#include <algorithm>
#include <cstdio>
#include <memory>
#include <mutex>
#include <utility>
#include <vector>

namespace {

constexpr unsigned kOutputLatencyUs = 100000;
constexpr snd_pcm_uframes_t kFramesPerWrite = Beeper::kSampleRate / 100; // 10 ms: a stop is heard soon

// ALSA prints its own complaints (such as a missing card) to standard error; the outcome
// already says what happened.
void silentAlsaErrors(const char*, int, const char*, int, const char*, ...) {}

struct PcmCloser {
    void operator()(snd_pcm_t* pcm) const { snd_pcm_close(pcm); }
};
using PcmHandle = std::unique_ptr<snd_pcm_t, PcmCloser>;

PcmHandle openOutput(const std::string& device)
{
    static std::once_flag quietAlsa;
    std::call_once(quietAlsa, [] { snd_lib_error_set_handler(silentAlsaErrors); });
    snd_pcm_t* raw = nullptr;
    // Non-blocking open: a device held by another program must not stall the worker.
    if (snd_pcm_open(&raw, device.c_str(), SND_PCM_STREAM_PLAYBACK, SND_PCM_NONBLOCK) < 0)
        return nullptr;
    PcmHandle pcm(raw);
    if (snd_pcm_nonblock(pcm.get(), 0) < 0 ||
        snd_pcm_set_params(pcm.get(), SND_PCM_FORMAT_S16, SND_PCM_ACCESS_RW_INTERLEAVED, 1,
                           Beeper::kSampleRate, 1, kOutputLatencyUs) < 0)
        return nullptr;
    return pcm;
}

} // namespace

Beeper::Beeper(std::string device, Bell bell) : device(std::move(device)), bell(std::move(bell)) {}

Beeper::~Beeper()
{
    stopping = true;
    std::lock_guard lock(workerMutex);
    if (worker.joinable())
        worker.join();
}

Beeper& Beeper::instance()
{
    static Beeper beeper;
    return beeper;
}

void Beeper::beep(int frequencyHz, int durationMs)
{
    instance().play(frequencyHz, durationMs);
}

void Beeper::play(int frequencyHz, int durationMs, Done done)
{
    if (playing.exchange(true)) {
        if (done)
            done(Outcome::Dropped);
        return;
    }
    std::lock_guard lock(workerMutex);
    // The previous worker has cleared playing, so it is finishing or finished: joining is short.
    if (worker.joinable())
        worker.join();
    worker = std::thread(
        [this, frequencyHz, durationMs, done = std::move(done)] { run(frequencyHz, durationMs, done); });
}

void Beeper::ringSystemBell()
{
    GuiThread::post([] {
        if (qobject_cast<QApplication*>(QCoreApplication::instance()) != nullptr)
            QApplication::beep();
        else
            std::fputc('\a', stderr);
    });
}

void Beeper::run(int frequencyHz, int durationMs, const Done& done)
{
    const bool played = playOnDevice(frequencyHz, durationMs);
    if (!played && bell)
        bell();
    // Reported before the beeper is free again, so a done that asks for another tone gets
    // Dropped instead of waiting for its own thread.
    if (done)
        done(played ? Outcome::Played : Outcome::SystemBell);
    playing = false;
}

bool Beeper::playOnDevice(int frequencyHz, int durationMs)
{
    const PcmHandle pcm = openOutput(device);
    if (!pcm)
        return false;
    const std::vector<std::int16_t> samples = ToneGenerator::sine(frequencyHz, durationMs, kSampleRate);
    for (std::size_t offset = 0; offset < samples.size() && !stopping;) {
        const auto frames = std::min<snd_pcm_uframes_t>(kFramesPerWrite, samples.size() - offset);
        snd_pcm_sframes_t written = snd_pcm_writei(pcm.get(), samples.data() + offset, frames);
        if (written < 0)
            written = snd_pcm_recover(pcm.get(), static_cast<int>(written), 1);
        if (written < 0)
            return true; // the output broke off part-way; the tone was under way, so no bell
        offset += static_cast<std::size_t>(written);
    }
    if (stopping)
        snd_pcm_drop(pcm.get());
    else
        snd_pcm_drain(pcm.get());
    return true;
}
