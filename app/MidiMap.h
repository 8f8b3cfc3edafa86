#pragma once

#include <optional>

#include "app/KeyPosition.h"
#include "audio/voices/CallbackMidi.h"

// MIDI notes play the window's keys: 40 consecutive notes from the first note, row 1's ten keys
// first, then rows 2, 3 and 4, each left to right.
class MidiMap {
  public:
    static constexpr int kDefaultFirstNote = audio::voices::CallbackMidi::kDefaultFirstNote;
    static constexpr int kKeyCount = 40;
    static constexpr int kKeysPerRow = 10;
    // So that the highest key still has a MIDI note (127).
    static constexpr int kHighestFirstNote = 127 - (kKeyCount - 1);

    int firstNote() const { return firstNote_; }
    // False, with one log line, outside 0 ... 88; the first note stays.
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
