/*
 * Checks the text shown for a key's pitch, which keys count as sounding, and the naming of MIDI
 * notes. The frequencies cluster where the answer flips: the quarter tone between two notes, the
 * change of octave, the 15000 Hz cutoff, zero, and values that are not finite.
 */
#include "model/KeyPitch.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <limits>
#include <string>
#include <utility>

namespace {

// Used as the direction for std::nextafter as well as for input, to get the first double above the
// cutoff.
constexpr double kInf = std::numeric_limits<double>::infinity();
constexpr double kNaN = std::numeric_limits<double>::quiet_NaN();

// The frequency that lies the given cents away from A4.
double centsFromA4(double cents) {
    return 440.0 * std::exp2(cents / 1200.0);
}

TEST(KeyPitch, TextNamesFrequencyPartialNoteAndCents) {
    struct Case {
        double freq;
        int64_t partial;
        const char* text;
    };
    // Cents are rounded to a tenth before the note is chosen: 249.94 becomes 249.9 and stays B4
    // +49.9, while 249.96 becomes 250.0 and turns into C5 -50.0. 5e-324 is the smallest double, 2
    // to the power -1074, so it lies 1074 octaves below 1 Hz with the same cents. The partial
    // 2147483657 does not fit in 32 signed bits.
    const Case cases[] = {
        {660.0, 30, "660.000 Hz · partial 30 · E5 +2.0 ¢"},
        {440.0, 20, "440.000 Hz · partial 20 · A4 +0.0 ¢"},
        {22.0, 1, "22.000 Hz · partial 1 · F0 +13.7 ¢"},
        {770.0, 35, "770.000 Hz · partial 35 · G5 -31.2 ¢"},
        {centsFromA4(-900.3), 12, "261.580 Hz · partial 12 · C4 -0.3 ¢"},
        // A quarter tone above B4, or a hair below it, after rounding to a tenth of a cent.
        {centsFromA4(249.9), 23, "508.326 Hz · partial 23 · B4 +49.9 ¢"},
        {centsFromA4(249.94), 23, "508.338 Hz · partial 23 · B4 +49.9 ¢"},
        {centsFromA4(249.96), 23, "508.343 Hz · partial 23 · C5 -50.0 ¢"},
        {centsFromA4(250.0), 23, "508.355 Hz · partial 23 · C5 -50.0 ¢"},
        // The octave number changes between B3 and C4.
        {centsFromA4(-950.1), 11, "254.163 Hz · partial 11 · B3 +49.9 ¢"},
        {centsFromA4(-950.0), 11, "254.178 Hz · partial 11 · C4 -50.0 ¢"},
        {1.0, 1, "1.000 Hz · partial 1 · C-4 -37.6 ¢"},
        {5e-324, 1, "0.000 Hz · partial 1 · C-1078 -37.6 ¢"},
        {15000.0, 40, "15000.000 Hz · partial 40 · A#9 +9.6 ¢"},
        {440.0, 2147483657, "440.000 Hz · partial 2147483657 · A4 +0.0 ¢"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyPitchText(c.freq, c.partial), c.text) << c.freq;
    }
}

TEST(KeyPitch, KeysWithoutANoteSayWhy) {
    struct Case {
        double freq;
        const char* text;
    };
    // The double just above the cutoff prints as 15000.000 but is still refused, so the comparison
    // uses the unrounded frequency. Negative zero prints without its sign.
    const Case cases[] = {
        {16500.0, "16500.000 Hz · partial 30 · above the 15000 Hz cutoff: will not sound"},
        {std::nextafter(15000.0, kInf),
         "15000.000 Hz · partial 30 · above the 15000 Hz cutoff: will not sound"},
        {kInf, "inf Hz · partial 30 · above the 15000 Hz cutoff: will not sound"},
        {kNaN, "not a number · partial 30: will not sound"},
        {0.0, "0.000 Hz · partial 30 · zero frequency, no note name"},
        {-0.0, "0.000 Hz · partial 30 · zero frequency, no note name"},
        {-660.0, "-660.000 Hz · partial 30 · negative frequency, no note name"},
        {-kInf, "-inf Hz · partial 30 · infinite frequency: will not sound"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keyPitchText(c.freq, 30), c.text) << c.freq;
    }
}

TEST(KeyPitch, KeySoundsUpToTheCutoffAndBelowZero) {
    struct Case {
        double freq;
        bool sounds;
    };
    // Zero and negative frequencies sound although they have no note name, so a missing name does
    // not mean silence.
    const Case cases[] = {
        {15000.0, true},
        {std::nextafter(15000.0, kInf), false},
        {kInf, false},
        {kNaN, false},
        {0.0, true},
        {-660.0, true},
        {std::numeric_limits<double>::lowest(), true},
        {-kInf, false},  // sin(-inf) would put a NaN into the ring
    };
    for (const Case& c : cases) {
        EXPECT_EQ(keySounds(c.freq), c.sounds) << c.freq;
    }
}

}  // namespace

TEST(KeyPitch, NoteNamesByMidiNumber) {
    // Octaves begin at C, and 60 / 12 - 1 = 4 gives C4. Note -1 needs a division that rounds down;
    // truncating toward zero would put its B in octave -1 instead of -2.
    const std::pair<int64_t, const char*> cases[] = {{69, "A4"},  {60, "C4"}, {61, "C#4"},
                                                     {71, "B4"},  {72, "C5"}, {0, "C-1"},
                                                     {-1, "B-2"}, {127, "G9"}};
    for (const auto& [midi, name] : cases) {
        EXPECT_EQ(noteName(midi), name) << midi;
    }
}
