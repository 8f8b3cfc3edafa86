#pragma once

#include <optional>

#include "app/KeyPosition.h"
#include "audio/voices/CallbackMidi.h"
#include "facts/InstrumentFacts.h"

// MIDI notes play the window's keys: kKeyCount consecutive notes from the first note, row 1's
// keys first, then rows 2, 3 and 4, each left to right.
class MidiMap {
  public:
    static constexpr int kDefaultFirstNote = facts::kMidiFirstNote.defaultValue;
    static constexpr int kKeyCount = facts::kKeyCount;
    static constexpr int kKeysPerRow = facts::kKeysPerRow;
    // So that the highest key still has a MIDI note (127).
    static constexpr int kHighestFirstNote = facts::kMidiFirstNote.highest;

    int firstNote() const { return firstNote_; }
    // False, with one log line, outside facts::kMidiFirstNote's bounds; the first note
    // stays.
    bool setFirstNote(int note);

    // The key a note-on plays; none for velocity 0 (a note-off) and for notes outside the 40.
    std::optional<KeyPosition> keyForNoteOn(int note, int velocity) const;
    // The key of a note, whatever its velocity; none outside the 40.
    std::optional<KeyPosition> keyForNote(int note) const;
    // The note a key plays out to other synthesizers: the same map the other way round.
    int noteOf(KeyPosition key) const { return firstNote_ + (key.row - 1) * kKeysPerRow + key.tag; }
    static int indexOf(KeyPosition key) { return (key.row - 1) * kKeysPerRow + key.tag; }

  private:
    int firstNote_ = kDefaultFirstNote;
};
