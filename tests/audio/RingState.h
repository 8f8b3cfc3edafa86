#pragma once

#include <algorithm>
#include <bit>
#include <cstdint>

#include "audio/SampleRing.h"
#include "audio/ShortNote.h"

// The ring and its cursors as at process start (volume at the controller's 20), for tests that
// run while no output plays.
inline void resetRingState() {
    for (auto& entry : audio::loopQueue) {
        entry.store(0.0f);
    }
    audio::nextWrite.store(0);
    audio::readAt.store(0);
    audio::w = 0;
    audio::r = 0;
    audio::numFrames = 512;
    audio::firstPass = 1;
    audio::volume = 20.0;
    audio::left = nullptr;
    audio::right = nullptr;
}

inline float entry(int32_t index) {
    return audio::loopQueue[static_cast<std::size_t>(index)].load();
}
inline uint32_t bits(float x) {
    return std::bit_cast<uint32_t>(x);
}

// Whether the output, playing slices of `period` frames, read some of the place in the ring of
// the note rendered last before the main thread had added the note's sample there: the output
// takes each sample out as it plays it, so one added behind its read cursor stays in the ring,
// missing from the note. A busy machine that keeps the main thread away longer than a slice
// does that. Main thread, right after the render.
inline bool renderOvertaken(uint32_t period) {
    using audio::kRingLength;
    const int32_t begin = (audio::w - audio::kShortNoteLength + kRingLength) % kRingLength;
    const int32_t read = audio::nextWrite.load() - static_cast<int32_t>(period);
    const int32_t passed = ((read - begin) % kRingLength + kRingLength) % kRingLength;
    if (passed >= kRingLength / 2) {
        return false;  // not yet at the note
    }
    for (int32_t i = 0; i < std::min(passed, audio::kShortNoteLength); ++i) {
        if (entry((begin + i) % kRingLength) != 0.0f) {
            return true;
        }
    }
    return false;
}
