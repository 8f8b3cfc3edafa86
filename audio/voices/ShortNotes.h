#pragma once

#include <array>
#include <atomic>
#include <cstdint>

#include "audio/ShortNote.h"
#include "audio/voices/KeptShortNotes.h"

namespace audio::voices {

// The short notes that the output's callback plays from MIDI: each is the ring's short note
// (ShortNoteWave), begun at its message's frame and added to the ring's own samples, at the
// ring's rate and before they are brought to the device's, so that it is sample for sample the
// note the key renders into the ring, only not a slice later. A fixed pool: a note that finds
// it full is refused, and the main thread renders that one into the ring. A note played before
// adds the samples kept of it (KeptShortNotes), the same floats, without a sine a sample.
class ShortNotes {
  public:
    static constexpr uint32_t kCapacity = 64;  // 160 ms each: 400 notes a second

    // A note of `freq` hertz at `volume`, `frame` frames into the slice about to be rendered;
    // false when every note of the pool sounds. Audio thread, before the slice's render.
    bool start(double freq, double volume, uint32_t frame) noexcept;
    // Adds the next ringFrames samples of every note to left and to right (null for none): the
    // ring's samples of a slice of deviceFrames frames at the device's rate. A note started for
    // this slice begins at its frame brought to the ring's frames (the same at the ring's
    // rate). Audio thread.
    void render(float* left, float* right, uint32_t ringFrames, uint32_t deviceFrames) noexcept;
    // Every note sounding ends at the next render, as the ring's notes end when it is cleared.
    // Any thread.
    void silence() noexcept { silence_.store(true, std::memory_order_release); }
    // Forgets every note. Main thread, while no slice is rendered.
    void reset() noexcept;

  private:
    struct Note {
        ShortNoteWave wave;  // made sample by sample, while it reads no kept samples
        int32_t slot = KeptShortNotes::kNoSlot;  // the kept note it reads or fills
        bool reading = false;                    // adds the slot's samples, complete
        int32_t read = kShortNoteLength;         // of them, while reading
        uint32_t frame = 0;
        bool starting = false;  // begins in the next render, at frame

        bool sounds() const noexcept { return reading ? read < kShortNoteLength : !wave.done(); }
    };

    // Audio thread. The note's next `count` samples added from `frame` on; its slot let go
    // once it is over.
    void add(Note& note, float* left, float* right, uint32_t frame, uint32_t count) noexcept;
    void end(Note& note) noexcept;

    std::array<Note, kCapacity> notes_{};  // audio thread only, but in reset
    KeptShortNotes kept_;                  // likewise
    std::atomic<bool> silence_{false};
};

}  // namespace audio::voices
