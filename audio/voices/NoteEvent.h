#pragma once

#include <cstdint>

#include "facts/InstrumentFacts.h"

// What the voice engine is told and what it tells back. Plain values, copied through the
// lock-free queues between the main thread, a MIDI thread and the audio thread.
namespace audio::voices {

// A key's index is (row - 1) * kKeysPerRow + tag, for row 1 ... kRowCount, tag 0 ... 9.
using facts::kKeyCount;
using facts::kKeysPerRow;
using facts::kRowCount;

// -1 for a row or tag outside the keyboard. Any thread.
constexpr int32_t keyIndex(int32_t row, int32_t tag) noexcept {
    if (row < 1 || row > kRowCount || tag < 0 || tag >= kKeysPerRow) {
        return -1;
    }
    return (row - 1) * kKeysPerRow + tag;
}

// The key of a voice that sounds a frequency of its own (a note of a harmonic chord): no key
// retunes it, and the window shows no key for it.
inline constexpr uint8_t kNoKey = 0xFF;

struct NoteEvent {
    enum class Kind : uint8_t {
        On,          // starts note `id` on `key` with `velocity` 1 ... 127
        Off,         // releases note `id`
        ReleaseAll,  // releases every note, as if each had its note-off
        Silence,     // fades every note out within a few milliseconds
        Glide,       // moves note `id` to `frequency` over the glide time
    };
    Kind kind = Kind::On;
    uint8_t key = 0;
    uint8_t velocity = 0;
    // Frame within the slice that the event takes effect at: the audio thread's own MIDI gives
    // the event's frame; events from other threads give 0 (the next slice's start).
    uint32_t frame = 0;
    uint32_t id = 0;
    // On: when above 0, the note sounds this frequency (in hertz) instead of its key's, and
    // keeps it whatever the keyboard does; Glide: the frequency it moves to.
    double frequency = 0.0;
    // On: the MIDI note a note of its own frequency was played on, for other synthesizers.
    uint8_t note = 0;
};

struct NoteReport {
    enum class Kind : uint8_t {
        Started,  // the note's attack began at `frame`
        Ended,    // the note fell silent at `frame`: the key is no longer sounding
        Refused,  // the note was not started: its key's frequency is above the cutoff or not finite
    };
    enum class Why : uint8_t { None, Released, Stolen, Retuned, Silenced };
    Kind kind = Kind::Started;
    Why why = Why::None;
    uint8_t key = 0;
    uint32_t id = 0;
    uint64_t frame = 0;  // counted from the engine's prepare, at the device's rate
};

}  // namespace audio::voices
