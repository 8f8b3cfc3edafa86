#include <gtest/gtest.h>

#include <cmath>
#include <complex>
#include <numbers>

#include "audio/voices/Level.h"
#include "tests/audio/voices/EngineProbe.h"

namespace audio::voices {
namespace {

using test::EngineProbe;

// One bin of a discrete Fourier transform over `count` samples from `from`, as amplitude and
// phase: for A sin(w t) it is A at the phase w from - pi / 2.
std::complex<double> componentAt(const std::vector<float>& samples, std::size_t from,
                                 std::size_t count, double frequency, double rate) {
    const double w = 2.0 * std::numbers::pi * frequency / rate;
    std::complex<double> sum;
    for (std::size_t i = 0; i < count; ++i) {
        sum += double{samples[from + i]} * std::polar(1.0, -w * static_cast<double>(i));
    }
    return sum * std::complex<double>(0.0, 2.0 / static_cast<double>(count));
}

// The largest change of slope between neighbouring samples: a step in the wave or in its phase
// shows here first.
double largestBend(const std::vector<float>& samples, std::size_t from, std::size_t to) {
    double most = 0.0;
    for (std::size_t i = from + 2; i < to; ++i) {
        const double bend = double{samples[i]} - 2.0 * samples[i - 1] + samples[i - 2];
        most = std::fmax(most, std::fabs(bend));
    }
    return most;
}

// A minute of a held note: the fundamental and the highest harmonic sound at the level and the
// phase they started with, so neither the pitch nor the level drifts however long it is held.
TEST(LongNoteTest, HeldForAMinuteItKeepsItsPitchAndLevel) {
    constexpr double kRate = 44100.0;
    constexpr double kFrequency = 441.0;  // whole periods in every second from the note's start
    EngineProbe probe(kRate);
    probe.engine->setTimbre(Timbre::Harmonics16);
    probe.setKey(0, kFrequency);
    probe.on(1, 0);
    probe.play(61.0);
    const TimbreTable& table = timbreTable(Timbre::Harmonics16);
    const auto second = static_cast<std::size_t>(kRate);
    for (const int32_t n : {1, 16}) {
        const double level =
            kDefaultVolume * kVoiceShare * table.amplitude[static_cast<std::size_t>(n - 1)];
        for (const std::size_t at : {1U, 30U, 60U}) {
            const std::complex<double> component =
                componentAt(probe.left, at * second, second, n * kFrequency, kRate);
            EXPECT_NEAR(std::abs(component) / level, 1.0, 1e-7) << n << " at " << at << " s";
            // The phase it would have at an exact pitch: 0.01 cent over a minute is 0.9 rad.
            EXPECT_NEAR(std::arg(component), 0.0, 1e-6) << n << " at " << at << " s";
        }
    }
}

// A glide, and a pitch bent anew at every slice, bend the wave no more than the highest pitch
// they reach does when it is held: no step, in the wave or its phase, where the pitch moves.
TEST(LongNoteTest, GlidesAndBendsMoveThePitchWithoutASeam) {
    for (const Timbre timbre : {Timbre::Sine, Timbre::Harmonics16}) {
        EngineProbe probe(48000.0);
        probe.engine->setTimbre(timbre);
        probe.engine->setGlide(0.1);
        probe.setKey(0, 880.0);
        probe.on(1, 0);
        probe.play(0.3);
        const double steady = largestBend(probe.left, probe.frames(0.1), probe.frames(0.3));
        probe.setKey(0, 440.0);  // down an octave over 0.1 s
        std::size_t from = probe.play(0.2);
        EXPECT_LE(largestBend(probe.left, from, probe.left.size()), steady * 1.001) << "glide";

        from = probe.left.size();
        for (int slice = 0; slice < 400; ++slice) {  // back up, a little every slice
            probe.engine->setBend(std::pow(2.0, slice / 400.0));
            probe.play(1.0 / probe.rate);
        }
        EXPECT_LE(largestBend(probe.left, from, probe.left.size()), steady * 1.001) << "bend";
    }
}

}  // namespace
}  // namespace audio::voices
