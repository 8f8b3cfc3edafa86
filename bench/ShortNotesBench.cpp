// The short notes the output's callback plays from MIDI, at 100 notes a second over the 40 keys
// as bench/process-cpu.sh plays them: the CPU of one second of audio per iteration (so a tenth
// of its milliseconds is the percentage of a core), in the slices of a 48 kHz device of period
// 256, whose ring's samples are mixed at the ring's rate with the right channel left to the
// conversion.
#include <benchmark/benchmark.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/voices/ShortNotes.h"
#include "facts/InstrumentFacts.h"

namespace {

constexpr uint32_t kDeviceFrames = 256;
constexpr uint32_t kRingFrames = 235;  // 256 frames at 48 kHz are 235.2 of the ring's
constexpr uint32_t kRingRate = facts::kRingSampleRate;
constexpr uint32_t kNotesPerSecond = 100;
constexpr uint32_t kKeys = 40;

// One second of audio: a note every 441 ring frames, on the keys in turn, at the volume that
// `volumeOf` gives the note's count.
template <typename VolumeOf>
void playOneSecond(audio::voices::ShortNotes& notes, std::vector<float>& slice, uint64_t& played,
                   VolumeOf volumeOf) {
    constexpr uint32_t kSpacing = kRingRate / kNotesPerSecond;
    for (uint32_t done = 0; done < kRingRate; done += kRingFrames) {
        for (uint32_t at = (done + kSpacing - 1) / kSpacing * kSpacing; at < done + kRingFrames;
             at += kSpacing) {
            const double freq =
                65.40639 * std::pow(2.0, static_cast<double>(played % kKeys) / 12.0);
            notes.start(freq, volumeOf(played), (at - done) * kDeviceFrames / kRingFrames);
            ++played;
        }
        std::fill(slice.begin(), slice.end(), 0.0f);
        notes.render(slice.data(), nullptr, kRingFrames, kDeviceFrames);
        benchmark::ClobberMemory();
    }
}

// The keys played again and again, as a player does: after the first second each note is one
// played before.
void BM_ShortNotesKeysAgain(benchmark::State& state) {
    audio::voices::ShortNotes notes;
    std::vector<float> slice(kRingFrames);
    uint64_t played = 0;
    const auto sameVolume = [](uint64_t) { return 20.0; };
    playOneSecond(notes, slice, played, sameVolume);
    for (auto _ : state) {
        playOneSecond(notes, slice, played, sameVolume);
    }
}
BENCHMARK(BM_ShortNotesKeysAgain)->Unit(benchmark::kMillisecond);

// Every note at a volume of its own, so that none was played before: each is made sine by sine.
void BM_ShortNotesEachNew(benchmark::State& state) {
    audio::voices::ShortNotes notes;
    std::vector<float> slice(kRingFrames);
    uint64_t played = 0;
    const auto newVolume = [](uint64_t n) { return 20.0 + 1e-6 * static_cast<double>(n); };
    for (auto _ : state) {
        playOneSecond(notes, slice, played, newVolume);
    }
}
BENCHMARK(BM_ShortNotesEachNew)->Unit(benchmark::kMillisecond);

}  // namespace

BENCHMARK_MAIN();
