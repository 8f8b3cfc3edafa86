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

// Where a component at `frequency` lands when sampled at `rate`.
double folded(double frequency, double rate) {
    const double wrapped = std::fmod(frequency, rate);
    return wrapped <= rate / 2 ? wrapped : rate - wrapped;
}

// Each harmonic sounds at its table's level (1/n of the fundamental), faded near half the rate,
// within 0.01 dB; and nothing is summed at or above half the rate: where its harmonics would
// fold back to, and where harmonics it has not would sound, stays 100 dB below the fundamental.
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
    const auto sounds = [&](double frequency) {
        const double n = frequency / c.frequency;
        return n == std::round(n) && n <= c.harmonics && frequency < c.rate / 2;
    };
    for (int32_t n = 1; n <= 40; ++n) {
        const double frequency = n * c.frequency;
        if (sounds(frequency)) {
            const double expected = level / n * bandLimitWeight(frequency / c.rate);
            const double measured = amplitudeAt(probe.left, from, count, frequency, c.rate);
            EXPECT_NEAR(20.0 * std::log10(measured / expected), 0.0, 0.01) << n;
        } else if (const double at = folded(frequency, c.rate); !sounds(at)) {
            EXPECT_LT(amplitudeAt(probe.left, from, count, at, c.rate), 1e-5 * level) << n;
        }
    }
}

// Rates and notes whose harmonics fade near half the rate or cross it, the lowest rate's too.
INSTANTIATE_TEST_SUITE_P(Timbres, TimbreSpectrumTest,
                         ::testing::Values(TimbreCase{Timbre::Sine, 1, 48000.0, 2100.0},
                                           TimbreCase{Timbre::Sine, 1, 32000.0, 14000.0},
                                           TimbreCase{Timbre::Harmonics8, 8, 44100.0, 500.0},
                                           TimbreCase{Timbre::Harmonics8, 8, 48000.0, 2900.0},
                                           TimbreCase{Timbre::Harmonics8, 8, 44100.0, 3000.0},
                                           TimbreCase{Timbre::Harmonics16, 16, 48000.0, 2100.0},
                                           TimbreCase{Timbre::Harmonics16, 16, 96000.0, 3100.0},
                                           TimbreCase{Timbre::Harmonics16, 16, 88200.0, 300.0},
                                           TimbreCase{Timbre::Harmonics16, 16, 8000.0, 1100.0}));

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
