/*
 * Maps MIDI notes to keys by their distance from a movable first note, which a refused change
 * leaves as it was.
 */
#include "app/MidiMap.h"

#include "platform/Log.h"

bool MidiMap::setFirstNote(int note) {
    if (note < 0 || note > kHighestFirstNote) {
        platform::logFormat("MidiMap setFirstNote: %d is outside 0 ... %d.", note,
                            kHighestFirstNote);
        return false;
    }
    firstNote_ = note;
    return true;
}

std::optional<KeyPosition> MidiMap::keyForNoteOn(int note, int velocity) const {
    if (velocity <= 0) {
        return std::nullopt;
    }
    return keyForNote(note);
}

std::optional<KeyPosition> MidiMap::keyForNote(int note) const {
    if (note < firstNote_ || note - firstNote_ >= kKeyCount) {
        return std::nullopt;
    }
    // With a first note of 36, note 59 has index 23: row 3, key 3.
    const int index = note - firstNote_;
    return KeyPosition{index / 10 + 1, index % 10};
}
