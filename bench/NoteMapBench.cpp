#include <benchmark/benchmark.h>

#include <array>
#include <cstdint>
#include <vector>

#include "model/ChordSolver.h"
#include "model/NearestKeyMap.h"

// What a MIDI note costs in the two keyboard maps: a chord solved when the held notes change,
// and the nearest-key table, rebuilt when the keyboard changes and read for each note. Compare
// with the period a note must start within: 64 frames at 44.1 kHz are 1.45 ms.

namespace {

const ChordSolver& solver() {
    static const ChordSolver instance;
    return instance;
}

void solveChord(benchmark::State& state, std::vector<int32_t> notes, ChordSettings settings) {
    for (auto _ : state) {
        Chord chord = solver().solve(notes, settings);
        benchmark::DoNotOptimize(chord);
    }
}

constexpr ChordSettings kSevenLimit{};
constexpr ChordSettings kFiveLimit{PrimeLimit::Five, ChordPlacement::MeanDeviationZero,
                                   facts::kDefaultReferenceHz};

// Voicings a pianist plays, two to ten notes.
BENCHMARK_CAPTURE(solveChord, fifth_2, {60, 67}, kSevenLimit);
BENCHMARK_CAPTURE(solveChord, triad_3, {60, 64, 67}, kSevenLimit);
BENCHMARK_CAPTURE(solveChord, seventh_4, {48, 55, 64, 70}, kSevenLimit);
BENCHMARK_CAPTURE(solveChord, minor_ninth_6, {40, 47, 55, 62, 66, 69}, kSevenLimit);
BENCHMARK_CAPTURE(solveChord, two_hands_8, {36, 43, 52, 58, 62, 69, 72, 76}, kSevenLimit);
BENCHMARK_CAPTURE(solveChord, two_hands_10, {36, 43, 52, 58, 62, 66, 69, 72, 76, 79}, kSevenLimit);
BENCHMARK_CAPTURE(solveChord, two_hands_10_five_limit, {36, 43, 52, 58, 62, 66, 69, 72, 76, 79},
                  kFiveLimit);
// The hard ones: a cluster of ten semitones, and chords no numbers fit, which search to the end.
BENCHMARK_CAPTURE(solveChord, cluster_10, {60, 61, 62, 63, 64, 65, 66, 67, 68, 69}, kSevenLimit);
BENCHMARK_CAPTURE(solveChord, cluster_10_none, {60, 61, 62, 63, 64, 65, 66, 67, 68, 69},
                  kFiveLimit);
BENCHMARK_CAPTURE(solveChord, cluster_16,
                  {48, 49, 50, 51, 52, 53, 54, 55, 56, 57, 58, 59, 60, 61, 62, 63}, kSevenLimit);
// The slowest of 200 000 random chords of 2 ... 16 notes tried once by hand.
BENCHMARK_CAPTURE(solveChord, slowest_random_7, {31, 32, 35, 38, 39, 40, 41}, kSevenLimit);
BENCHMARK_CAPTURE(solveChord, spread_16,
                  {36, 43, 48, 52, 55, 58, 60, 62, 64, 66, 67, 69, 70, 72, 74, 76}, kSevenLimit);

MapKeyFrequencies spreadKeyboard() {
    MapKeyFrequencies keys{};
    for (std::size_t key = 0; key < keys.size(); ++key) {
        const double rowBase = 55.0 * static_cast<double>(key / 10 + 1) * 0.75;
        keys[key] = rowBase * static_cast<double>(key % 10 + 1);
    }
    return keys;
}

void BM_NearestKeyRebuild(benchmark::State& state) {
    const MapKeyFrequencies keys = spreadKeyboard();
    NearestKeyMap map;
    for (auto _ : state) {
        map.rebuild(keys, facts::kDefaultReferenceHz, facts::kDefaultNearestKeyToleranceCents);
        benchmark::DoNotOptimize(map);
    }
}
BENCHMARK(BM_NearestKeyRebuild);

// Every MIDI note looked up once per iteration.
void BM_NearestKeyLookup128(benchmark::State& state) {
    NearestKeyMap map;
    map.rebuild(spreadKeyboard(), facts::kDefaultReferenceHz,
                facts::kDefaultNearestKeyToleranceCents);
    for (auto _ : state) {
        int32_t sum = 0;
        for (int32_t note = 0; note < facts::kMidiNoteCount; ++note) {
            benchmark::DoNotOptimize(note);
            sum += map.keyOf(note);
        }
        benchmark::DoNotOptimize(sum);
    }
}
BENCHMARK(BM_NearestKeyLookup128);

}  // namespace

BENCHMARK_MAIN();
