#pragma once

#include <cstdint>

namespace platform {

// Brings the ring's note amplitudes (volume 5 to 50 per note, notes adding up) to the device's
// full scale: a fixed gain of 1/64 keeps three notes at volume 20 (peak 60) below full scale,
// and a limiter with instant attack and a 50 ms release keeps louder sums within it. A final
// clamp catches rounding; samples that are not finite become silence. Audio thread only
// (reset() while no slice is being rendered).
class OutputLimiter {
  public:
    static constexpr float kGain = 1.0f / 64.0f;

    // Audio thread, or while no slice is being rendered.
    void reset() noexcept { gain_ = 1.0; }
    // Scales and limits one slice in place; right may be null for a single channel. Audio
    // thread.
    void process(float* left, float* right, uint32_t frames) noexcept;
    // Scales and limits one slice of `inLeft` and `inRight` into `outLeft` and `outRight`; the
    // output buffers get only the result. Rights may be null for a single channel. Audio thread.
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                 uint32_t frames) noexcept;
    // Any thread while no slice is being rendered.
    double limitingGain() const noexcept { return gain_; }

  private:
    double gain_ = 1.0;  // limiting gain on top of kGain: 1 while nothing is too loud
};

}  // namespace platform
