/*
 * Lends out slots of a fixed sample store, found again by frequency and volume. Each take() that
 * gives a slot is to be paired with one release() of it, which completes or frees a slot being
 * filled, or counts one reader less. State and reader count together decide whether a slot may be
 * replaced.
 */
#include "audio/voices/KeptShortNotes.h"

#include <new>

#include "platform/Log.h"

namespace audio::voices {

KeptShortNotes::KeptShortNotes() noexcept
    : samples_(new (std::nothrow) float[std::size_t{kNotesKept} * kShortNoteLength]()) {
    if (!samples_) {
        platform::logLine("KeptShortNotes found no memory: every short note is made anew.");
    }
}

KeptShortNotes::Use KeptShortNotes::take(double freq, double volume) noexcept {
    if (!samples_) {
        return {};
    }
    ++uses_;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        Slot& slot = slots_[i];
        // Both values must be exactly equal, since the slightest difference would give other
        // samples.
        if (slot.state != State::Free && slot.freq == freq && slot.volume == volume) {
            if (slot.state == State::Filling) {
                return {};  // one note fills it; a second would keep the same samples twice
            }
            slot.lastUse = uses_;
            ++slot.readers;
            return {static_cast<int32_t>(i), true};
        }
    }
    const int32_t index = replaceable();
    if (index != kNoSlot) {
        // Marked as filling at once, so that neither a second note of the same pitch nor
        // replaceable() can take it before release().
        slots_[static_cast<std::size_t>(index)] = {freq, volume, uses_, 0, State::Filling};
    }
    return {index, false};
}

// A free slot first, else the complete one used longest ago that no note reads.
int32_t KeptShortNotes::replaceable() const noexcept {
    int32_t found = kNoSlot;
    for (std::size_t i = 0; i < slots_.size(); ++i) {
        const Slot& slot = slots_[i];
        if (slot.state == State::Free) {
            return static_cast<int32_t>(i);
        }
        if (slot.state == State::Complete && slot.readers == 0 &&
            (found == kNoSlot || slot.lastUse < slots_[static_cast<std::size_t>(found)].lastUse)) {
            found = static_cast<int32_t>(i);
        }
    }
    return found;
}

void KeptShortNotes::release(int32_t slot, bool allMade) noexcept {
    // Turns away kNoSlot, so a note that was given no slot can be released like the others.
    if (slot < 0 || slot >= static_cast<int32_t>(kNotesKept)) {
        return;
    }
    Slot& used = slots_[static_cast<std::size_t>(slot)];
    if (used.state == State::Filling) {
        used.state = allMade ? State::Complete : State::Free;
    } else if (used.state == State::Complete && used.readers > 0) {
        // Two notes reading a slot need two releases. The test above keeps the unsigned count from
        // wrapping below 0.
        --used.readers;
    }
}

void KeptShortNotes::forgetUses() noexcept {
    for (Slot& slot : slots_) {
        slot.readers = 0;
        if (slot.state == State::Filling) {
            slot.state = State::Free;
        }
    }
}

}  // namespace audio::voices
