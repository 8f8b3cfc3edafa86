#include "audio/voices/ShortNotes.h"

#include <algorithm>

namespace audio::voices {

bool ShortNotes::start(double freq, double volume, uint32_t frame) noexcept {
    for (Note& note : notes_) {
        if (note.wave.done() && !note.starting) {
            note.wave = ShortNoteWave(freq, volume);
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
    if (silence_.exchange(false, std::memory_order_acquire)) {
        for (Note& note : notes_) {
            if (!note.starting) {
                note.wave = ShortNoteWave();
            }
        }
    }
    if (ringFrames == 0 || deviceFrames == 0) {
        return;
    }
    for (Note& note : notes_) {
        if (note.wave.done()) {
            continue;
        }
        uint32_t from = 0;
        if (note.starting) {
            note.starting = false;
            const uint64_t frame = std::min(note.frame, deviceFrames - 1);
            from = static_cast<uint32_t>(frame * ringFrames / deviceFrames);
        }
        for (uint32_t f = from; f < ringFrames && !note.wave.done(); ++f) {
            const auto sample = static_cast<float>(note.wave.next());
            left[f] += sample;
            if (right != nullptr) {
                right[f] += sample;
            }
        }
    }
}

void ShortNotes::reset() noexcept {
    notes_.fill(Note{});
    silence_.store(false, std::memory_order_relaxed);
}

}  // namespace audio::voices
