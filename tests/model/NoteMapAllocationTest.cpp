/*
 * Runs the chord solver and the key map's rebuild and lookup between arming and disarming an
 * allocation counter, and expects a count of zero along with usable results.
 */
#include <gtest/gtest.h>

#include <array>
#include <cstdint>

#include "model/ChordSolver.h"
#include "model/NearestKeyMap.h"
#include "tests/support/MallocCounter.h"

namespace {

// What the audio thread will call, and the map's rebuild besides, allocate nothing.
TEST(NoteMapAllocation, SolvingChordsAndMappingNotesAllocateNothing) {
    const ChordSolver solver;
    NearestKeyMap map;
    MapKeyFrequencies keys{};
    for (std::size_t key = 0; key < keys.size(); ++key) {
        keys[key] = 55.0 * static_cast<double>(key + 1);
    }
    const std::array<int32_t, 10> voicing = {36, 43, 52, 58, 62, 66, 69, 72, 76, 79};
    const std::array<int32_t, 17> cluster = {40, 41, 42, 43, 44, 45, 46, 47, 48,
                                             49, 50, 51, 52, 53, 54, 55, 56};
    const ChordSettings fiveLimit{PrimeLimit::Five, ChordPlacement::BassEqualTempered, 415.0};

    // Solver, map, keys and settings are all built before this call, since whatever their
    // construction allocates is outside the claim.
    test_support::armMallocCount();
    int32_t harmonics = 0;
    for (std::size_t size = 1; size <= voicing.size(); ++size) {
        harmonics += solver.solve(std::span(voicing.data(), size), ChordSettings{}).harmonics[0];
        harmonics += solver.solve(std::span(voicing.data(), size), fiveLimit).harmonics[0];
    }
    harmonics += solver.solve(cluster, ChordSettings{}).harmonics[0];
    map.rebuild(keys, 440.0, 50.0);
    // Key 1 holds 55 * 2 = 110 Hz, which is MIDI note 45 when note 69 is 440 Hz, so the lookup
    // must answer 1.
    const int32_t key = map.keyOf(45);
    EXPECT_EQ(test_support::disarmMallocCount(), 0);
    EXPECT_GT(harmonics, 0);
    EXPECT_EQ(key, 1);
}

}  // namespace
