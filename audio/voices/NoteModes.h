#pragma once

#include <array>
#include <cstdint>

#include "audio/voices/NoteEvent.h"
#include "facts/InstrumentFacts.h"

namespace audio::voices {

// Short: the short notes of the ring, nothing for the voices; Held: a key sounds from its press
// to its release; Latch: a press turns its key's note on, the next press of it turns it off.
using facts::NoteMode;

// Where note events go: the engine's queue on the main thread, its inject in the callback.
class NoteSink {
  public:
    virtual bool send(const NoteEvent& event) noexcept = 0;

  protected:
    ~NoteSink() = default;
};

// Turns key presses and releases, the sustain pedal and all-notes-off into note events, by the
// note mode. One instance per producer thread; every member is called on that thread only and
// allocates nothing, so the audio thread may own one for the MIDI it reads itself.
class NoteModes {
  public:
    static constexpr int32_t kSustainController = 64;
    static constexpr int32_t kAllNotesOffController = 123;

    // Note ids are idSpace in the top four bits and a counter below, so that the ids of two
    // instances feeding one engine never meet.
    NoteModes(NoteSink& sink, uint32_t idSpace) noexcept;

    // A change of mode ends every note first.
    void setMode(NoteMode mode, uint32_t frame = 0) noexcept;
    NoteMode mode() const noexcept { return mode_; }

    // False when the press makes no event (Short mode, a key off the keyboard) or the sink was
    // full; true when a note was started or, in Latch mode, stopped.
    bool keyDown(int32_t row, int32_t tag, int32_t velocity, uint32_t frame = 0) noexcept;
    void keyUp(int32_t row, int32_t tag, uint32_t frame = 0) noexcept;
    // MIDI control change: 64 (sustain pedal, down from 64 on) and 123 (all notes off).
    void controlChange(int32_t controller, int32_t value, uint32_t frame = 0) noexcept;
    // Ends every note within a few milliseconds, and lifts the pedal.
    void silence(uint32_t frame = 0) noexcept;
    // The engine reported the note ended (released, stolen, retuned away): its key is free.
    void noteEnded(uint32_t id) noexcept;

    bool sounding(int32_t row, int32_t tag) const noexcept;

  private:
    struct Key {
        uint32_t id = 0;
        bool on = false;         // an On was sent and no Off yet
        bool pressed = false;    // the key is down
        bool sustained = false;  // released while the pedal was down
    };

    bool sendOn(Key& key, uint8_t index, int32_t velocity, uint32_t frame) noexcept;
    bool sendOff(Key& key, uint32_t frame) noexcept;
    void forgetAll() noexcept;

    NoteSink& sink_;
    uint32_t idSpace_;
    uint32_t nextId_ = 0;
    NoteMode mode_ = NoteMode::Short;
    bool pedal_ = false;
    std::array<Key, kKeyCount> keys_{};
};

}  // namespace audio::voices
