/*
 * Looks notes up one by one by exact frequency and volume; a hit only restamps the entry, while a
 * miss appends or overwrites one and renders all its samples at once.
 */
#include "audio/ShortNoteSamples.h"

#include <algorithm>

#include "audio/ShortNote.h"

namespace audio {

std::span<const float> ShortNoteSamples::of(double freq, double volume) {
    ++uses_;
    for (Kept& note : kept_) {
        if (note.freq == freq && note.volume == volume) {
            note.lastUse = uses_;
            return note.samples;
        }
    }
    Kept* note = nullptr;
    if (kept_.size() < kNotesKept) {
        note = &kept_.emplace_back();
    } else {
        // The vector is reused, so an earlier span of this entry would show the new note.
        note = &*std::ranges::min_element(kept_, {}, &Kept::lastUse);
    }
    note->freq = freq;
    note->volume = volume;
    note->lastUse = uses_;
    make(*note);
    return note->samples;
}

void ShortNoteSamples::make(Kept& note) {
    ShortNoteWave wave(note.freq, note.volume);
    note.samples.resize(static_cast<std::size_t>(kShortNoteLength));
    for (float& sample : note.samples) {
        sample = static_cast<float>(wave.next());
    }
}

}  // namespace audio
