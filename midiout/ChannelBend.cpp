/*
 * Turns frequencies into a note and a pitch bend and back, working in semitones, where bend is
 * linear: the full range is kBendCentre steps.
 */
#include "midiout/ChannelBend.h"

#include <algorithm>
#include <cmath>

#include "midiout/TuningWord.h"

namespace midiout {

BentNote bentNoteFor(double hz, int rangeSemitones) noexcept {
    // Written as a negation so that NaN is caught too.
    if (!(hz > 0.0) || rangeSemitones <= 0) {
        return {0, kBendCentre};
    }
    const double semitones = std::clamp(semitonesOf(hz), -1000.0, 1000.0);
    const int note = std::clamp(static_cast<int>(std::lround(semitones)), 0, 127);
    // With range 48, 60.5 semitones rounds to note 61, and -0.5 / 48 * 8192 gives -85 steps, a
    // bend of 8107.
    const double steps = std::round((semitones - note) / rangeSemitones * kBendCentre);
    const double bend = std::clamp(kBendCentre + steps, 0.0, static_cast<double>(kBendMax));
    return {note, static_cast<int>(bend)};
}

double frequencyOf(BentNote note, int rangeSemitones) noexcept {
    const double offset = static_cast<double>(note.bend - kBendCentre) / kBendCentre;
    return frequencyOfSemitones(note.note + offset * rangeSemitones);
}

int bendOnto(double hz, int note, int rangeSemitones) noexcept {
    if (!(hz > 0.0) || rangeSemitones <= 0) {
        return kBendCentre;
    }
    // The note stays fixed, so the offset may exceed the range and end at the clamp.
    const double offset = (semitonesOf(hz) - note) / rangeSemitones;
    const double bend = std::round(kBendCentre + offset * kBendCentre);
    return static_cast<int>(std::clamp(bend, 0.0, static_cast<double>(kBendMax)));
}

}  // namespace midiout
