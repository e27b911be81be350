/*
 * Computes the whole tone in memory: the length and fade are derived first, then each sample is
 * the sine scaled by the peak and by a fade-in and a fade-out gain.
 */
#include "platform/qt/ToneGenerator.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace {

// Raised-cosine ramp from 0 (position 0) to 1 (position length): no corner at either end.
double fadeGain(std::size_t position, std::size_t length)
{
    // Also covers a length of 0, which would otherwise divide by zero below.
    if (position >= length)
        return 1.0;
    return 0.5 -
           0.5 * std::cos(std::numbers::pi * static_cast<double>(position) / static_cast<double>(length));
}

} // namespace

std::vector<std::int16_t> ToneGenerator::sine(int frequencyHz, int durationMs, int kSampleRate,
                                              double amplitude)
{
    if (frequencyHz <= 0 || durationMs <= 0 || kSampleRate <= 0)
        return {};
    const auto count = static_cast<std::size_t>(static_cast<long long>(kSampleRate) *
                                                std::min(durationMs, kMaxDurationMs) / 1000);
    // Half the tone at most, so the two fades do not overlap: at 48000 Hz a fade is 240 samples,
    // but a 4 ms tone of 192 samples gets 96.
    const auto fadeLength =
        std::min(static_cast<std::size_t>(static_cast<long long>(kSampleRate) * kFadeMs / 1000), count / 2);
    const double peak = std::clamp(amplitude, 0.0, 1.0) * 32767.0;
    const double step = 2.0 * std::numbers::pi * frequencyHz / kSampleRate;

    std::vector<std::int16_t> samples(count);
    for (std::size_t i = 0; i < count; ++i) {
        // The second factor counts back from the last sample, mirroring the fade-in.
        const double gain = fadeGain(i, fadeLength) * fadeGain(count - 1 - i, fadeLength);
        samples[i] =
            static_cast<std::int16_t>(std::lround(peak * gain * std::sin(step * static_cast<double>(i))));
    }
    return samples;
}
