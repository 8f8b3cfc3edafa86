/*
 * Pins down two ways of turning a frequency into MIDI pitch data: a tuning word, made of a key and
 * a fraction of a semitone, and a nearest note with a channel bend. Tables fix the exact results,
 * including clamped and pitchless input. Two sweeps convert frequencies there and back through
 * frequencyOf and bound the error in cents.
 */
#include <gtest/gtest.h>

#include <cmath>
#include <limits>

#include "midiout/ChannelBend.h"
#include "midiout/TuningWord.h"

namespace {

using midiout::TuningWord;

double cents(double a, double b) {
    return 1200.0 * std::log2(a / b);
}

struct WordCase {
    double hz;
    TuningWord word;
};

// The first rows are the examples of the MIDI Tuning Standard; then just intervals above 440.
TEST(TuningWord, FrequenciesGiveTheirWords) {
    // 440 * 5 / 4 = 550 Hz lies 3.86314 semitones above key 69, so the key is 72 (0x48) and the
    // fraction 0.86314 * 16384 rounds to 14142. That is 110 * 128 + 62, the seven-bit halves 0x6E
    // and 0x3E.
    const WordCase cases[] = {
        {8.1757989, {0x00, 0x00, 0x00}},     {8.1758, {0x00, 0x00, 0x00}},
        {8.1758278, {0x00, 0x00, 0x01}},     {8.6619572, {0x01, 0x00, 0x00}},
        {261.6255653, {0x3C, 0x00, 0x00}},   {439.9984, {0x44, 0x7F, 0x7F}},
        {440.0, {0x45, 0x00, 0x00}},         {440.0016, {0x45, 0x00, 0x01}},
        {8372.0180, {0x78, 0x00, 0x00}},     {12543.8981, {0x7F, 0x00, 0x01}},
        {440.0 * 5 / 4, {0x48, 0x6E, 0x3E}}, {264.0, {0x3C, 0x14, 0x03}},
        {22.0 * 7 * 11, {0x5C, 0x2B, 0x27}},
    };
    for (const auto& c : cases) {
        const TuningWord word = midiout::tuningWordFor(c.hz);
        EXPECT_EQ(word, c.word) << c.hz << " Hz gave " << int{word.semitone} << " "
                                << word.fraction();
    }
}

TEST(TuningWord, OutsideTheRangeClampsAndNeverGivesNoChange) {
    const double infinity = std::numeric_limits<double>::infinity();
    // 7F 7F 7F is the standard's code for "no change", so a pitch at or past the top has to stop
    // one step lower.
    const WordCase cases[] = {
        {13289.7301, {0x7F, 0x7F, 0x7E}},  // rounds past the top
        {20000.0, {0x7F, 0x7F, 0x7E}},    {infinity, {0x7F, 0x7F, 0x7E}},
        {5.0, {0x00, 0x00, 0x00}},        {0.0, {0x00, 0x00, 0x00}},
        {-440.0, {0x00, 0x00, 0x00}},     {std::nan(""), {0x00, 0x00, 0x00}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(midiout::tuningWordFor(c.hz), c.word) << c.hz;
    }
}

// The words' range, half a step beyond each end included: a key beyond it is left out.
TEST(TuningWord, WhatAWordCanSay) {
    // Half a step is about 0.003 cents, which takes the top word's 13289.6566 Hz up to about
    // 13289.680. tuningWordFor clamps what is refused here, so its result alone does not show that
    // a key is out of range.
    const struct {
        double hz;
        bool sayable;
    } cases[] = {
        {8.1757989, true},     {8.17579, true},    {8.17578, false},
        {5.0, false},          {0.0, false},       {-440.0, false},
        {std::nan(""), false}, {440.0, true},      {13289.6566, true},
        {13289.68, true},      {13289.681, false}, {13289.73, false},
        {14000.0, false},      {15000.0, false},   {std::numeric_limits<double>::infinity(), false},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(midiout::mtsCanSay(c.hz), c.sayable) << c.hz;
    }
    EXPECT_EQ(midiout::keysLeftOutLine(6, "the .syx"),
              "6 keys are left out of the .syx: MIDI Tuning can say only 8.1758 Hz to 13289.66 Hz");
    EXPECT_EQ(
        midiout::keysLeftOutLine(1, "the MIDI output"),
        "1 key is left out of the MIDI output: MIDI Tuning can say only 8.1758 Hz to 13289.66 "
        "Hz");
}

TEST(TuningWord, RoundTripIsWithinHalfAStep) {
    const double halfStepCents = 100.0 / midiout::kFractionSteps / 2.0;
    for (double hz = 8.2; hz < 13289.0; hz *= 1.0137) {
        const double back = midiout::frequencyOf(midiout::tuningWordFor(hz));
        ASSERT_LE(std::fabs(cents(back, hz)), halfStepCents + 1e-9) << hz;
    }
}

struct BendCase {
    double hz;
    int range;
    midiout::BentNote bent;
};

TEST(ChannelBend, NearestNoteAndItsBend) {
    // 550 Hz is 0.1369 semitones below note 73: a range of 48 gives 8192 - 0.1369 / 48 * 8192 =
    // 8169, a range of 2 gives 7631. Offsets past the range clamp to 0 or 16383; a zero frequency
    // or range gives note 0 unbent.
    const BendCase cases[] = {
        {440.0, 48, {69, 8192}},    {550.0, 48, {73, 8169}}, {264.0, 48, {60, 8219}},
        {550.0, 2, {73, 7631}},     {5.0, 48, {0, 6739}},    {5.0, 2, {0, 0}},
        {20000.0, 2, {127, 16383}}, {0.0, 48, {0, 8192}},    {440.0, 0, {0, 8192}},
    };
    for (const auto& c : cases) {
        const auto bent = midiout::bentNoteFor(c.hz, c.range);
        EXPECT_EQ(bent.note, c.bent.note) << c.hz << " Hz, range " << c.range;
        EXPECT_EQ(bent.bend, c.bent.bend) << c.hz << " Hz, range " << c.range;
    }
}

TEST(ChannelBend, DefaultRangeIsWithinAThirdOfACent) {
    // At a range of 48 semitones one bend step is 4800 / 8192 = 0.586 cents, so rounding costs at
    // most 0.293.
    for (double hz = 8.2; hz < 12000.0; hz *= 1.0071) {
        const double back = midiout::frequencyOf(midiout::bentNoteFor(hz));
        ASSERT_LE(std::fabs(cents(back, hz)), 0.3) << hz;
    }
}

}  // namespace
