#pragma once

#include <algorithm>
#include <array>
#include <atomic>
#include <cstdint>
#include <span>

#include "platform/OutputFormat.h"

// The tone generator's process-wide state. The ring entries and nextWrite are shared between
// the main thread (render, resetLoopQueue) and the audio thread (genOneSlice) without a lock:
// every entry is a lock-free atomic float, and nextWrite an atomic index.
namespace audio {

// Ten seconds of the ring.
inline constexpr int32_t kRingLength = 10 * static_cast<int32_t>(platform::kSampleRate);
inline constexpr double kSampleRate = platform::kSampleRate;

extern std::array<std::atomic<float>, kRingLength> loopQueue;
extern std::atomic<int32_t> nextWrite;  // written by the audio thread after every slice
extern std::atomic<int32_t> readAt;     // the same: the place the next slice reads first

extern int32_t w;      // main thread only: write cursor of the note being rendered
extern double volume;  // main thread only: amplitude of the notes rendered from now on

// Audio thread only (tests read them while no output runs; firstPass is set again by
// learnSliceLengthAnew while no slice is played).
extern int32_t r;
extern int32_t numFrames;
extern uint8_t firstPass;
extern float* left;
extern float* right;

// Adds a note's samples to the ring from `start` (nextWrite, taken once the samples are made)
// and returns the place after the note's last sample. Only the main thread adds, and the
// output takes only places from its read place on, so a place ahead of it takes a plain load
// and store rather than a read-modify-write. Every 256 samples the render looks at the read
// place, which `readPlace()` tells (readAt): the places the output has already read (the main
// thread held up for a slice or more) are skipped, as added then they would sound a lap of the ring
// later. Main thread.
template <typename ReadPlace>
int32_t addAhead(std::span<const float> samples, int32_t start, ReadPlace&& readPlace) noexcept {
    constexpr int32_t kBlock = 256;
    const auto length = static_cast<int32_t>(samples.size());
    // Measured from where the output read as the note began, so that only its moving on
    // counts: how far the start leads that place, then how far the read place went past it.
    const int32_t readFirst = readPlace();
    const int32_t lead = (start - readFirst + kRingLength) % kRingLength;
    for (int32_t done = 0; done < length;) {
        const int32_t passed = (readPlace() - readFirst + kRingLength) % kRingLength - lead;
        if (passed > done) {
            done = std::min(passed, length);
        }
        const int32_t end = std::min(length, done + kBlock);
        int32_t place = (start + done) % kRingLength;
        for (int32_t i = done; i < end; ++i) {
            std::atomic<float>& entry = loopQueue[static_cast<std::size_t>(place)];
            entry.store(
                entry.load(std::memory_order_relaxed) + samples[static_cast<std::size_t>(i)],
                std::memory_order_relaxed);
            if (++place == kRingLength) {
                place = 0;
            }
        }
        done = std::max(done, end);
    }
    return (start + length) % kRingLength;
}

}  // namespace audio
