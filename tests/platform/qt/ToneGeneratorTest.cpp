/*
 * Checks generated sine tones by measuring the samples: their number, peak level and upward zero
 * crossings. The two helpers do the measuring, and the parameterised test derives its expected
 * values from the same frequency, duration and rate that it passes to the generator. Separate
 * tests cover short tones, amplitude limits and unusable requests.
 */
#include "platform/qt/ToneGenerator.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdlib>
#include <string>
#include <vector>

namespace {

using Samples = std::vector<std::int16_t>;

int peakOf(const Samples& samples, std::size_t begin, std::size_t end)
{
    int peak = 0;
    // The end is cut to the number of samples and an empty range gives 0. Widening to int before
    // abs() matters for -32768, whose positive value does not fit 16 bits.
    for (std::size_t i = begin; i < std::min(end, samples.size()); ++i)
        peak = std::max(peak, std::abs(static_cast<int>(samples[i])));
    return peak;
}

// Counts steps from below zero to zero or above, about one for each cycle. The tone starts at zero
// without such a step, one reason why the caller allows a difference of 1.
int upwardZeroCrossings(const Samples& samples)
{
    int crossings = 0;
    for (std::size_t i = 1; i < samples.size(); ++i) {
        if (samples[i - 1] < 0 && samples[i] >= 0)
            ++crossings;
    }
    return crossings;
}

struct ToneCase {
    // Becomes part of the test's name, so it must be unique and made of letters and digits.
    const char* name;
    int frequencyHz;
    int durationMs;
    int sampleRate;
};

class ToneGeneratorTone : public testing::TestWithParam<ToneCase> {};

TEST_P(ToneGeneratorTone, hasTheLengthFrequencyAmplitudeAndFades)
{
    const ToneCase& tone = GetParam();
    const Samples samples = ToneGenerator::sine(tone.frequencyHz, tone.durationMs, tone.sampleRate);

    // For example, 250 ms at 44100 Hz gives 44100 * 250 / 1000 = 11025 samples, and 1500 Hz over
    // that time gives 375 cycles.
    ASSERT_EQ(samples.size(), static_cast<std::size_t>(tone.sampleRate * tone.durationMs / 1000));
    const int cycles = tone.frequencyHz * tone.durationMs / 1000;
    EXPECT_NEAR(upwardZeroCrossings(samples), cycles, 1);

    const int fullPeak = static_cast<int>(ToneGenerator::kDefaultAmplitude * 32767);
    const std::size_t fade = static_cast<std::size_t>(tone.sampleRate * ToneGenerator::kFadeMs / 1000);
    // One full wave, rounded up: 48000 / 1500 + 1 = 33 samples. The window right after the fade
    // therefore contains a crest, which must already be within 1% of full level.
    const std::size_t period = static_cast<std::size_t>(tone.sampleRate / tone.frequencyHz) + 1;
    EXPECT_NEAR(peakOf(samples, fade, fade + period), fullPeak, fullPeak / 100);
    EXPECT_NEAR(peakOf(samples, 0, samples.size()), fullPeak, fullPeak / 100);

    EXPECT_EQ(samples.front(), 0);
    EXPECT_EQ(samples.back(), 0);
    // A straight ramp would have its envelope at a quarter of full level here, so the limit of a
    // fifth asks for a gentler start and end.
    EXPECT_LT(peakOf(samples, 0, fade / 4), fullPeak / 5) << "fades in";
    EXPECT_LT(peakOf(samples, samples.size() - fade / 4, samples.size()), fullPeak / 5) << "fades out";
}

INSTANTIATE_TEST_SUITE_P(Tones, ToneGeneratorTone,
                         testing::Values(ToneCase{"beep48k", 1500, 250, 48000},
                                         ToneCase{"beep44k", 1500, 250, 44100},
                                         ToneCase{"low8k", 440, 100, 8000},
                                         ToneCase{"high", 3000, 50, 48000}),
                         [](const auto& info) { return std::string(info.param.name); });

TEST(ToneGenerator, toneShorterThanTwoFadesFadesOverHalfItsLength)
{
    const Samples samples = ToneGenerator::sine(1500, 4, 48000);
    ASSERT_EQ(samples.size(), 192u);
    EXPECT_EQ(samples.front(), 0);
    EXPECT_EQ(samples.back(), 0);
    EXPECT_LE(peakOf(samples, 0, samples.size()), static_cast<int>(ToneGenerator::kDefaultAmplitude * 32767));
    // Samples 80 to 111 are one 32-sample wave around the centre of the 192, where the two
    // shortened fades meet.
    EXPECT_GT(peakOf(samples, 80, 112), 10000) << "the middle is at nearly full level";
}

TEST(ToneGenerator, amplitudeIsHeldToFullScale)
{
    const Samples full = ToneGenerator::sine(1500, 20, 48000, 1.0);
    EXPECT_NEAR(peakOf(full, 0, full.size()), 32767, 100);
    // Amplitudes above 1.0 give the same samples as 1.0, and negative ones count as 0, which
    // yields silence.
    EXPECT_EQ(ToneGenerator::sine(1500, 20, 48000, 2.0), full) << "no wrap-around past full scale";
    const Samples silent = ToneGenerator::sine(1500, 20, 48000, -1.0);
    EXPECT_EQ(peakOf(silent, 0, silent.size()), 0);
}

TEST(ToneGenerator, badRequestsGiveNoSamplesAndLongOnesAreCut)
{
    EXPECT_TRUE(ToneGenerator::sine(0, 250, 48000).empty());
    EXPECT_TRUE(ToneGenerator::sine(1500, 0, 48000).empty());
    EXPECT_TRUE(ToneGenerator::sine(1500, -5, 48000).empty());
    EXPECT_TRUE(ToneGenerator::sine(1500, 250, 0).empty());
    // The request of 1000 seconds is shortened to the maximum duration instead of being refused,
    // unlike the zero and negative values above.
    EXPECT_EQ(ToneGenerator::sine(100, 1000000, 8000).size(),
              static_cast<std::size_t>(8000 * ToneGenerator::kMaxDurationMs / 1000));
}

} // namespace
