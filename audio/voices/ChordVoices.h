#pragma once

#include <array>
#include <cstdint>

#include "audio/voices/NoteModes.h"
#include "model/Chord.h"
#include "model/ChordSolver.h"

namespace audio::voices {

// The harmonic-chords map: every MIDI note held (by its key or the sustain pedal) has a voice of
// its own, at its frequency in the chord of all the notes held. Each change of the held notes
// solves the chord again: a new note starts at its frequency, and every note that sounds on
// glides to its new one. One instance per producer thread; no member allocates or locks, so
// the audio thread owns one for the MIDI it reads itself.
class ChordVoices {
  public:
    // Builds the solver's tables. Main thread.
    ChordVoices(NoteSink& sink, uint32_t idSpace) noexcept;

    // Taken up at the next change of the held notes. The producer's thread.
    void setSettings(const ChordSettings& settings) noexcept { settings_ = settings; }

    // Each returns true when the held notes changed, and the chord with them. The producer's
    // thread, every one.
    bool noteOn(int32_t note, int32_t velocity, uint32_t frame = 0) noexcept;
    bool noteOff(int32_t note, uint32_t frame = 0) noexcept;
    // MIDI control change 64 (sustain pedal) and 123 (all notes off); others do nothing.
    bool controlChange(int32_t controller, int32_t value, uint32_t frame = 0) noexcept;
    // Forgets every note and lifts the pedal, sending nothing: the voices were silenced.
    void forget() noexcept;
    // The engine reported the note ended (stolen, silenced): it no longer sounds.
    void noteEnded(uint32_t id) noexcept;

    // The chord of the notes held now.
    const Chord& chord() const noexcept { return chord_; }

  private:
    struct Note {
        uint32_t id = 0;  // the voice's note, 0 when none sounds
        bool pressed = false;
        bool sustained = false;  // released while the pedal was down
        uint8_t velocity = 0;
        double frequency = 0.0;  // as last sent
    };

    bool held(const Note& note) const noexcept { return note.pressed || note.sustained; }
    void resolve(uint32_t frame) noexcept;
    void end(Note& note, uint32_t frame) noexcept;

    NoteSink& sink_;
    uint32_t idSpace_;
    uint32_t nextId_ = 0;
    bool pedal_ = false;
    ChordSettings settings_{};
    ChordSolver solver_;
    Chord chord_{};
    std::array<Note, facts::kMidiNoteCount> notes_{};
    std::array<int32_t, facts::kMidiNoteCount> heldScratch_{};
};

}  // namespace audio::voices
