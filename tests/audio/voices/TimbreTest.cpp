#include <gtest/gtest.h>

#include <cmath>
#include <numbers>

#include "audio/voices/Level.h"
#include "tests/audio/voices/EngineProbe.h"

namespace audio::voices {
namespace {

using test::amplitudeAt;
using test::EngineProbe;

struct TimbreCase {
    Timbre timbre;
    int32_t harmonics;
    double rate;
    double frequency;
};

class TimbreSpectrumTest : public ::testing::TestWithParam<TimbreCase> {};

// Each harmonic sounds at 1/n of the fundamental, faded near half the rate, and nothing is
// summed at or above half the rate: the frequencies its harmonics would fold back to are empty.
TEST_P(TimbreSpectrumTest, HasItsHarmonicsAndNothingAtOrAboveHalfTheRate) {
    const TimbreCase c = GetParam();
    EngineProbe probe(c.rate);
    probe.engine->setTimbre(c.timbre);
    probe.setKey(0, c.frequency);
    probe.on(1, 0);
    probe.play(1.2);
    const std::size_t from = probe.frames(0.1);
    const auto count = static_cast<std::size_t>(c.rate);  // one second: whole periods of all
    const double level = kDefaultVolume * kVoiceShare * timbreTable(c.timbre).amplitude[0];
    for (int32_t n = 1; n <= 40; ++n) {
        const double frequency = n * c.frequency;
        const double expected =
            n <= c.harmonics ? level / n * bandLimitWeight(frequency / c.rate) : 0.0;
        const double folded = frequency < c.rate / 2 ? frequency : std::fabs(c.rate - frequency);
        if (frequency >= c.rate / 2 && n <= c.harmonics) {
            // Folded back, it would land here; it must not be there.
            EXPECT_LT(amplitudeAt(probe.left, from, count, folded, c.rate), 1e-4 * level) << n;
        } else if (frequency < c.rate / 2) {
            EXPECT_NEAR(amplitudeAt(probe.left, from, count, frequency, c.rate), expected,
                        1e-4 * level)
                << n;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Timbres, TimbreSpectrumTest,
                         ::testing::Values(TimbreCase{Timbre::Sine, 1, 48000.0, 2100.0},
                                           TimbreCase{Timbre::Harmonics8, 8, 44100.0, 500.0},
                                           TimbreCase{Timbre::Harmonics8, 8, 48000.0, 2900.0},
                                           TimbreCase{Timbre::Harmonics16, 16, 48000.0, 2100.0},
                                           TimbreCase{Timbre::Harmonics16, 16, 96000.0, 3100.0},
                                           TimbreCase{Timbre::Harmonics16, 16, 88200.0, 300.0}));

TEST(TimbreTest, EveryTimbrePeaksAtItsLevel) {
    for (const Timbre timbre : {Timbre::Sine, Timbre::Harmonics8, Timbre::Harmonics16}) {
        EngineProbe probe;
        probe.engine->setTimbre(timbre);
        probe.setKey(0, 100.0);
        probe.on(1, 0);
        probe.play(0.2);
        const double peak = probe.peak(probe.frames(0.1), probe.left.size());
        EXPECT_LE(peak, kDefaultVolume * kVoiceShare);
        EXPECT_GT(peak, 0.99 * kDefaultVolume * kVoiceShare);
    }
}

// The table's own waveform, on a grid four times as fine as the one its peak was found on:
// the highest point is 1 within the margin, wherever the peak lies.
TEST(TimbreTest, EveryTableWaveformPeaksAtOne) {
    constexpr int kSteps = 1 << 18;
    for (const Timbre timbre : {Timbre::Sine, Timbre::Harmonics8, Timbre::Harmonics16}) {
        const TimbreTable& table = timbreTable(timbre);
        double peak = 0.0;
        for (int step = 0; step <= kSteps / 2; ++step) {
            const double x = 2.0 * std::numbers::pi * step / kSteps;
            double sum = 0.0;
            for (int32_t n = 1; n <= table.count; ++n) {
                sum += table.amplitude[static_cast<std::size_t>(n - 1)] * std::sin(n * x);
            }
            peak = std::fmax(peak, std::fabs(sum));
        }
        EXPECT_LE(peak, 1.0) << static_cast<int>(timbre);
        EXPECT_GT(peak, 0.9998) << static_cast<int>(timbre);
    }
}

TEST(TimbreTest, BandLimitWeightByTable) {
    struct Case {
        double ratio;
        double weight;
    };
    const Case cases[] = {{0.0, 1.0}, {0.3, 1.0}, {kFadeStart, 1.0}, {0.46, 0.5},
                          {0.5, 0.0}, {0.7, 0.0}, {-0.46, 0.5},      {NAN, 0.0}};
    for (const Case& c : cases) {
        EXPECT_NEAR(bandLimitWeight(c.ratio), c.weight, 1e-12) << c.ratio;
    }
}

}  // namespace
}  // namespace audio::voices
