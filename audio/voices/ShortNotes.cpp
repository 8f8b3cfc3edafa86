/*
 * Mixes a fixed pool of short notes into the ring's samples. A note is claimed by start, placed
 * and advanced by render, and handed back by end once its last sample is added or a silence cuts
 * it. Each one either replays samples kept from an earlier playing or computes its wave and, given
 * a slot, stores it for later ones. Only the silence request crosses threads, as an atomic flag
 * that the next render takes.
 */
#include "audio/voices/ShortNotes.h"

#include <algorithm>

namespace audio::voices {

bool ShortNotes::start(double freq, double volume, uint32_t frame) noexcept {
    for (Note& note : notes_) {
        if (!note.sounds() && !note.starting) {
            // A complete slot is read back and needs no wave; otherwise the note makes its own,
            // filling the slot if it was given one.
            const KeptShortNotes::Use use = kept_.take(freq, volume);
            note.slot = use.slot;
            note.reading = use.complete;
            note.read = 0;
            note.wave = use.complete ? ShortNoteWave() : ShortNoteWave(freq, volume);
            note.frame = frame;
            note.starting = true;
            return true;
        }
    }
    return false;
}

// A slice longer than the ring's buffers comes in parts: a note starts in the first, at its
// frame or at the part's last, as the voices' events do.
void ShortNotes::render(float* left, float* right, uint32_t ringFrames,
                        uint32_t deviceFrames) noexcept {
    // The exchange takes each request once, and does so before the empty-slice return. Notes still
    // waiting to start are spared: they belong to this slice, not to what was sounding.
    if (silence_.exchange(false, std::memory_order_acquire)) {
        for (Note& note : notes_) {
            if (!note.starting) {
                end(note);
            }
        }
    }
    // With no frames there is no last frame to clamp to and nothing to divide by; starting notes
    // keep their flag and begin in a later render.
    if (ringFrames == 0 || deviceFrames == 0) {
        return;
    }
    for (Note& note : notes_) {
        if (!note.sounds()) {
            continue;
        }
        uint32_t from = 0;
        if (note.starting) {
            note.starting = false;
            // Frame 240 of 480 with 441 ring frames gives 240 * 441 / 480 = 220. The clamp keeps
            // from below ringFrames, so the subtraction below cannot wrap; the product is made in
            // 64 bits.
            const uint64_t frame = std::min(note.frame, deviceFrames - 1);
            from = static_cast<uint32_t>(frame * ringFrames / deviceFrames);
        }
        const int32_t made = note.reading ? note.read : note.wave.at();
        const auto rest = static_cast<uint32_t>(kShortNoteLength - made);
        add(note, left, right, from, std::min(ringFrames - from, rest));
    }
}

// The kept samples are the floats the wave gave, so that a note read adds what it added when
// it was made.
void ShortNotes::add(Note& note, float* left, float* right, uint32_t frame,
                     uint32_t count) noexcept {
    float* const l = left + frame;
    float* const r = right != nullptr ? right + frame : nullptr;
    if (note.reading) {
        const float* const kept = kept_.samples(note.slot) + note.read;
        for (uint32_t i = 0; i < count; ++i) {
            l[i] += kept[i];
        }
        if (r != nullptr) {
            for (uint32_t i = 0; i < count; ++i) {
                r[i] += kept[i];
            }
        }
        note.read += static_cast<int32_t>(count);
    } else {
        // Taken before the loop, while at() still gives the position of the first sample to be
        // made. Without a slot the note is heard but not kept.
        float* const keep = note.slot != KeptShortNotes::kNoSlot
                                ? kept_.samplesToFill(note.slot) + note.wave.at()
                                : nullptr;
        for (uint32_t i = 0; i < count; ++i) {
            const auto sample = static_cast<float>(note.wave.next());
            l[i] += sample;
            if (r != nullptr) {
                r[i] += sample;
            }
            if (keep != nullptr) {
                keep[i] = sample;
            }
        }
    }
    if (!note.sounds()) {
        end(note);
    }
}

// The slot is reported filled only when this note made the wave to its end; one cut short passes
// false. The release must come before the record is cleared, which would lose the slot and the
// wave's state.
void ShortNotes::end(Note& note) noexcept {
    kept_.release(note.slot, !note.reading && note.wave.done());
    note = Note{};
}

// Drops the uses of all slots at once instead of ending note by note, and a pending silence with
// them, so that it cannot cut notes started afterwards.
void ShortNotes::reset() noexcept {
    notes_.fill(Note{});
    kept_.forgetUses();
    silence_.store(false, std::memory_order_relaxed);
}

}  // namespace audio::voices
