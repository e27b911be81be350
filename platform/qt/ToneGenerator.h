#pragma once

#include <cstdint>
#include <vector>

// Pure generation of a sine tone as 16-bit mono samples. The tone fades in and out over a few
// milliseconds so that starting and stopping it does not click.
class ToneGenerator {
  public:
    static constexpr int kFadeMs = 5;
    static constexpr double kDefaultAmplitude = 0.5; // of full scale
    static constexpr int kMaxDurationMs = 10000;     // longer requests are cut to this

    // kSampleRate * durationMs / 1000 samples starting at phase 0; each fade lasts kFadeMs, or
    // half the tone when that is shorter. Amplitude is held to 0..1 of full scale. A frequency,
    // duration or sample rate that is not positive gives no samples.
    static std::vector<std::int16_t> sine(int frequencyHz, int durationMs, int kSampleRate,
                                          double amplitude = kDefaultAmplitude);
};
