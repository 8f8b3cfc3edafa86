#pragma once

#include <array>
#include <atomic>
#include <cstdint>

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

}  // namespace audio
