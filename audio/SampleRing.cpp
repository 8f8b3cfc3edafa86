/*
 * Defines the ring and its cursors, which start together at place 0.
 */
#include "audio/SampleRing.h"

namespace audio {

static_assert(std::atomic<float>::is_always_lock_free);
static_assert(std::atomic<int32_t>::is_always_lock_free);

std::array<std::atomic<float>, kRingLength> loopQueue{};
std::atomic<int32_t> nextWrite{0};
std::atomic<int32_t> readAt{0};

int32_t w = 0;
double volume = facts::kVolume.defaultValue;

int32_t r = 0;
int32_t numFrames = 512;
// Starts set, so the first slice's length replaces the 512 above.
uint8_t firstPass = 1;
float* left = nullptr;
float* right = nullptr;

}  // namespace audio
