#pragma once

#include <array>
#include <cstdint>
#include <memory>

#include "audio/ShortNote.h"

namespace audio::voices {

// The samples of the short notes the callback played last, kept so that a key played again
// adds the floats it added before instead of one sine a sample: a note's samples depend only on
// its frequency and volume. A note not kept fills a slot as it plays, a slice at a time, so
// that no slice makes more than it would without the store; a slot is read only once complete,
// and replaced (the one used longest ago first) only while no note fills or reads it. The
// memory is taken at construction; without it nothing is kept and every note is made.
class KeptShortNotes {
  public:
    static constexpr uint32_t kNotesKept = 64;  // more than a keyboard's keys
    static constexpr int32_t kNoSlot = -1;

    // Where a note finds its samples: a slot complete to read, or one to fill as it plays.
    struct Use {
        int32_t slot = kNoSlot;  // none: the note is made and not kept
        bool complete = false;   // its samples are there to read
    };

    // Takes the store's memory, all of it written once so that no page is first touched on
    // the audio thread; one log line without it. Main thread.
    KeptShortNotes() noexcept;

    // The slot of a note of freq hertz at volume, now in use: its kept samples, else a free
    // slot or the one used longest ago to fill; none while the same note is being filled (by
    // a note still sounding) or every slot is in use. Audio thread.
    Use take(double freq, double volume) noexcept;
    // The slot's kShortNoteLength samples. Audio thread.
    const float* samples(int32_t slot) const noexcept { return slotSamples(slot); }
    float* samplesToFill(int32_t slot) noexcept { return slotSamples(slot); }
    // The note filling the slot ends: with all its samples made the slot is complete, else it
    // is forgotten. A note reading it ends: the slot may be replaced once no other reads it.
    // Audio thread.
    void release(int32_t slot, bool allMade) noexcept;
    // No note uses a slot any more: the ones being filled are forgotten, the complete ones
    // kept. Main thread, while no slice is rendered.
    void forgetUses() noexcept;

  private:
    enum class State : uint8_t { Free, Filling, Complete };
    struct Slot {
        double freq = 0.0;
        double volume = 0.0;
        uint64_t lastUse = 0;
        uint32_t readers = 0;
        State state = State::Free;
    };

    float* slotSamples(int32_t slot) const noexcept {
        return samples_.get() + static_cast<std::size_t>(slot) * kShortNoteLength;
    }
    int32_t replaceable() const noexcept;

    std::unique_ptr<float[]> samples_;  // kNotesKept notes, one after another
    std::array<Slot, kNotesKept> slots_{};
    uint64_t uses_ = 0;
};

}  // namespace audio::voices
