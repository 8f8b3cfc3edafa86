#pragma once

#include <bit>
#include <cstdint>

#include "audio/SampleRing.h"

// The ring and its cursors as at process start (volume at the controller's 20), for tests that
// run while no output plays.
inline void resetRingState() {
    for (auto& entry : audio::loopQueue) {
        entry.store(0.0f);
    }
    audio::nextWrite.store(0);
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
