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

extern int32_t w;      // main thread only: write cursor of the note being rendered
extern double volume;  // main thread only: amplitude of the notes rendered from now on

// Audio thread only (tests read them while no output runs; firstPass is set again by
// learnSliceLengthAnew while no slice is played).
extern int32_t r;
extern int32_t numFrames;
extern uint8_t firstPass;
extern float* left;
extern float* right;

// Adds a note's samples to the ring from the place the output will write next, which
// `outputAt()` tells (nextWrite), and returns the place after the note's last sample. Only the
// main thread adds, and the output takes only places before nextWrite, so each place ahead of
// it takes a plain load and store rather than a read-modify-write. The places the output has
// reached while the note is being added (the main thread held up for a slice or more) are
// skipped: added then, they would sound a lap of the ring later. Main thread.
template <typename OutputAt>
int32_t addAhead(std::span<const float> samples, OutputAt&& outputAt) noexcept {
    constexpr int32_t kBlock = 256;  // samples added between two looks at the output
    const int32_t start = outputAt();
    const auto length = static_cast<int32_t>(samples.size());
    for (int32_t done = 0; done < length;) {
        const int32_t reached = (outputAt() - start + kRingLength) % kRingLength;
        if (reached > done) {
            done = std::min(reached, length);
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
