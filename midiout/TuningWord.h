#pragma once

#include <cstdint>
#include <string>

// The three-byte frequency word of the MIDI Tuning Standard: a semitone (a MIDI note number,
// 0 = 8.1758 Hz, 69 = 440 Hz) and a 14-bit fraction of a semitone above it, sent MSB then LSB,
// seven bits each. 7F 7F 7F means "no change" and is never produced here.
namespace midiout {

struct TuningWord {
    uint8_t semitone = 0;
    uint8_t fractionMsb = 0;
    uint8_t fractionLsb = 0;

    int fraction() const { return (fractionMsb << 7) | fractionLsb; }
    friend bool operator==(const TuningWord&, const TuningWord&) = default;
};

inline constexpr int kFractionSteps = 1 << 14;
inline constexpr double kA4Hz = 440.0;
inline constexpr int kA4Note = 69;

// Fractional MIDI note number of a frequency (69 at 440 Hz, 12 per octave); not clamped.
double semitonesOf(double hz);
double frequencyOfSemitones(double semitones);

// The nearest word to hz, to 1/16384 of a semitone (about 0.006 cent). Frequencies below note 0
// give note 0 exactly, those above the highest word (7F 7F 7E, about 13289.7 Hz) give that word;
// a frequency that is not positive or not a number gives note 0.
TuningWord tuningWordFor(double hz);
double frequencyOf(TuningWord word);

// Whether a word says hz to its step: from 00 00 00 (8.1758 Hz) up to 7F 7F 7E (13289.657 Hz),
// each bound and half a step beyond it included (8.17578 Hz … 13289.680 Hz). Any thread;
// noexcept, no allocation.
bool mtsCanSay(double hz) noexcept;
// The one line that says how many keys were left out of `what` (the MIDI output, the .syx)
// because no word can say their pitch. Not on the audio thread.
std::string keysLeftOutLine(int keys, const std::string& what);

}  // namespace midiout
