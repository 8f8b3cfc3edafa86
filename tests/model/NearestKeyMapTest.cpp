#include "model/NearestKeyMap.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <initializer_list>
#include <limits>

#include "model/State.h"

namespace {

constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kAboveCutoff = 20000.0;

struct RowSpec {
    int32_t x2, x3, x5, x7, firstPartial;
};

// A keyboard as the window makes it: a base frequency and four rows of exponents and partials.
MapKeyFrequencies keyboard(double base, std::initializer_list<RowSpec> rows) {
    auto state = State::mint();
    state->setBaseFreq(base);
    int32_t row = 1;
    for (const RowSpec& wanted : rows) {
        state->setPrimePowerInRow(row, 2, wanted.x2);
        state->setPrimePowerInRow(row, 3, wanted.x3);
        state->setPrimePowerInRow(row, 5, wanted.x5);
        state->setPrimePowerInRow(row, 7, wanted.x7);
        EXPECT_TRUE(state->setFirstPartialInRow(row, wanted.firstPartial));
        ++row;
    }
    MapKeyFrequencies keys{};
    for (int32_t index = 0; index < facts::kKeyCount; ++index) {
        keys[static_cast<std::size_t>(index)] =
            state->keyFreqInRow(index / facts::kKeysPerRow + 1, index % facts::kKeysPerRow);
    }
    return keys;
}

// Every key silent but the given ones, by index.
MapKeyFrequencies onlyKeys(std::initializer_list<std::pair<int32_t, double>> sounding) {
    MapKeyFrequencies keys{};
    keys.fill(kAboveCutoff);
    for (const auto& [index, freq] : sounding) {
        keys[static_cast<std::size_t>(index)] = freq;
    }
    return keys;
}

// Base 110 Hz; rows 1, 3/2, 5/4 from partial 2, and 7/8 from partial 8.
const MapKeyFrequencies kMixed =
    keyboard(110.0, {{0, 0, 0, 0, 1}, {-1, 1, 0, 0, 1}, {-2, 0, 1, 0, 2}, {-3, 0, 0, 1, 8}});
// The default keyboard: base 22 Hz, every row the ratio 1 from partial 1.
const MapKeyFrequencies kDefault = keyboard(22.0, {});
// Base 65.406 Hz (C2) with rows 1 from partial 3, 16/9, 8/5 from partial 5, 12/7 from 7.
const MapKeyFrequencies kLowC =
    keyboard(65.406, {{0, 0, 0, 0, 3}, {4, -2, 0, 0, 1}, {3, 0, -1, 0, 5}, {2, 1, 0, -1, 7}});

TEST(NearestKeyMap, ANotePlaysTheNearestKeyWithinTheTolerance) {
    struct Case {
        const MapKeyFrequencies& keys;
        double referenceHz;
        double toleranceCents;
        int32_t note;
        int32_t key;
    };
    const MapKeyFrequencies tieInARow = onlyKeys({{0, 220.0}, {1, 440.0}});
    const MapKeyFrequencies tieAcrossRows = onlyKeys({{15, 262.0}, {25, 261.0}, {35, 262.0}});
    const MapKeyFrequencies noPitch =
        onlyKeys({{0, kNaN}, {1, -440.0}, {2, 0.0}, {3, kInf}, {4, -kInf}, {5, 450.0}});
    const MapKeyFrequencies atCutoff = onlyKeys({{7, 15000.0}, {8, std::nextafter(15000.0, kInf)}});
    const MapKeyFrequencies justPast = onlyKeys({{9, std::nextafter(15000.0, kInf)}});
    const MapKeyFrequencies quarterTone = onlyKeys({{0, 440.0 * std::exp2(50.0 / 1200.0)}});
    const MapKeyFrequencies pastQuarter = onlyKeys({{0, 440.0 * std::exp2(50.001 / 1200.0)}});
    const MapKeyFrequencies baroque = onlyKeys({{12, 415.0}});
    const Case cases[] = {
        {kMixed, 440.0, 50.0, 57, 1},     // A3 220 Hz: row 1's partial 2, exact
        {kMixed, 440.0, 50.0, 64, 2},     // E4: 330 Hz on rows 1 and 2, the lower row wins
        {kMixed, 440.0, 50.0, 61, 20},    // C#4: 275 Hz, row 3's first key, -13.7 cents
        {kMixed, 440.0, 50.0, 66, -1},    // F#4: 412.5 Hz is 188 cents away, nothing nearer
        {kMixed, 440.0, 50.0, 79, 6},     // G5: 770 Hz on rows 1 and 4, -31.2 cents
        {kMixed, 440.0, 50.0, 85, 9},     // C#6: 1100 Hz on rows 1 and 3, -13.7 cents
        {kMixed, 440.0, 50.0, 89, 28},    // F6: row 3's 10 * 137.5 = 1375 Hz, -27.4 cents
        {kMixed, 440.0, 50.0, 44, -1},    // G#2, below the lowest key
        {kDefault, 440.0, 50.0, 41, 3},   // F2: 88 Hz on all four rows, row 1 wins
        {kDefault, 440.0, 50.0, 17, 0},   // F0: 22 Hz, +13.7 cents
        {kDefault, 440.0, 50.0, 16, -1},  // E0: 22 Hz is 86.3 cents away
        {kLowC, 440.0, 50.0, 46, 10},     // A#2: row 2's 16/9 * 65.406 Hz, +3.9 cents
        {kLowC, 440.0, 50.0, 60, 1},      // C4: row 1's partial 4, +0.01 cents
        {kLowC, 440.0, 50.0, 81, 31},     // A5: row 4's 12/7 * 8 * 65.406 Hz, +33.1 cents
        {kLowC, 440.0, 50.0, 89, 28},     // F6: row 3's 8/5 * 13 * 65.406 Hz, -45.8 cents
        {kLowC, 440.0, 45.0, 89, -1},
        {kLowC, 440.0, 50.0, 94, -1},
        {tieInARow, 440.0, 600.0, 63, 0},      // D#4 lies 600 cents from both: the lower key
        {tieInARow, 440.0, 599.0, 63, -1},     // ... and from neither within 599
        {tieAcrossRows, 440.0, 50.0, 60, 15},  // 262 Hz on rows 2 and 4: the lower row
        {tieAcrossRows, 440.0, 50.0, 59, -1},
        {noPitch, 440.0, 50.0, 69, 5},     // keys with no pitch are passed over for 450 Hz
        {atCutoff, 440.0, 400.0, 127, 7},  // 15000 Hz sounds; a hair above it does not
        {justPast, 440.0, 400.0, 127, -1},
        {quarterTone, 440.0, 50.0, 69, 0},  // exactly at the tolerance is within it
        {quarterTone, 440.0, 50.0, 70, 0},  // ... as it is below A#4
        {pastQuarter, 440.0, 50.0, 69, -1},
        {baroque, 415.0, 50.0, 69, 12},  // A4 at 415 Hz
        {baroque, 440.0, 50.0, 69, -1},
        {baroque, 440.0, 50.0, 68, 12},  // G#4 at 440's tuning, -1.3 cents
        {kMixed, 440.0, 0.0, 57, 1},     // a tolerance of zero still takes an exact key
        {kMixed, 440.0, 0.0, 64, -1},
        {kMixed, 0.0, 50.0, 57, -1},  // no reference, no map
        {kMixed, kNaN, 50.0, 57, -1},
        {kMixed, 440.0, kNaN, 57, -1},
        {kMixed, 440.0, -1.0, 57, -1},
        {kMixed, 440.0, 50.0, -1, -1},  // outside the MIDI notes
        {kMixed, 440.0, 50.0, 128, -1},
    };
    for (const Case& c : cases) {
        NearestKeyMap map;
        map.rebuild(c.keys, c.referenceHz, c.toleranceCents);
        EXPECT_EQ(map.keyOf(c.note), c.key) << "note " << c.note << ", reference " << c.referenceHz
                                            << ", tolerance " << c.toleranceCents;
    }
}

TEST(NearestKeyMap, PlaysNothingBeforeItsFirstRebuildAndFollowsEachRebuild) {
    NearestKeyMap map;
    EXPECT_EQ(map.keyOf(57), NearestKeyMap::kNoKey);
    map.rebuild(kMixed, 440.0, 50.0);
    EXPECT_EQ(map.keyOf(57), 1);
    map.rebuild(onlyKeys({{39, 220.0}}), 440.0, 50.0);
    EXPECT_EQ(map.keyOf(57), 39);
    map.rebuild(kMixed, 0.0, 50.0);
    EXPECT_EQ(map.keyOf(57), NearestKeyMap::kNoKey);
}

}  // namespace
