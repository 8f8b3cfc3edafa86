#pragma once

#include <array>
#include <cstdint>

namespace platform {

// Brings the ring's note amplitudes (volume 5 to 50 per note, notes adding up) to the device's
// full scale: a fixed gain of 1/64 keeps three notes at volume 20 (peak 60) below full scale,
// and a look-ahead limiter keeps louder sums under kCeiling. Samples are delayed by
// delayFrames(), so that the gain can fall over that time before a crest arrives, as a smooth
// ramp instead of the crest being cut flat; it recovers with a time constant of 50 ms. Below
// the ceiling the gain is exactly 1: quiet playing passes unchanged, only delayed. A final
// clamp catches rounding; samples that are not finite become silence. Every buffer is part of
// the object: nothing is allocated, at any rate. Audio thread only (prepare() and reset()
// while no slice is being rendered).
class OutputLimiter {
  public:
    static constexpr float kGain = 1.0f / 64.0f;
    // A hair under full scale, so that a crest that peaks between two samples of equal height
    // does not leave two samples at full scale.
    static constexpr float kCeiling = 0.98f;
    static constexpr double kLookAheadSeconds = 0.0015;
    static constexpr double kReleaseSeconds = 0.050;
    // The gain stays down this long after a crest, and as long as crests about as loud (within
    // kHoldMargin of it) keep coming: a steady chord whose waveform peaks every period gets one
    // steady gain instead of one that falls and recovers every period.
    static constexpr double kHoldSeconds = 0.100;
    static constexpr double kHoldMargin = 1.01;
    // The look-ahead is whole up to this rate (the highest the voices render at); above it the
    // buffers' length bounds it.
    static constexpr uint32_t kMaxFullRate = 384000;

    // The frames a sample is delayed by at `sampleRate`. Any thread.
    static uint32_t delayFrames(uint32_t sampleRate) noexcept;

    // Ready for 44100 Hz.
    OutputLimiter() noexcept;
    // Sets the rate the slices come at, then resets. Main thread, while no slice is rendered.
    void prepare(uint32_t sampleRate) noexcept;
    // Silence in the delay, no limiting. Audio thread, or while no slice is being rendered.
    void reset() noexcept;
    // Scales and limits one slice in place; right may be null for a single channel. Audio
    // thread.
    void process(float* left, float* right, uint32_t frames) noexcept;
    // Scales and limits one slice of `inLeft` and `inRight` into `outLeft` and `outRight`; the
    // output buffers get only the result. Rights may be null for a single channel. Audio thread.
    void process(const float* inLeft, const float* inRight, float* outLeft, float* outRight,
                 uint32_t frames) noexcept;
    // The frames a sample is delayed by at the prepared rate. Any thread while no slice is being
    // rendered.
    uint32_t delayFrames() const noexcept { return window_ - 1; }
    // The limiting gain that the release has reached, before its ramp over the look-ahead: 1
    // while nothing is too loud. Any thread while no slice is being rendered.
    double limitingGain() const noexcept { return held_; }

  private:
    static constexpr uint32_t kMaxWindow =
        static_cast<uint32_t>(kLookAheadSeconds * kMaxFullRate + 0.5) + 1;

    // The gain a frame asks for, among the window's latest; kept in ascending order from the
    // oldest, so that the front is the window's least.
    struct Wanted {
        uint64_t frame;
        double gain;
    };

    uint32_t wrapped(uint32_t i) const noexcept;
    void pushWanted(double gain) noexcept;
    double rampedGain(double held) noexcept;

    uint32_t window_ = 1;   // frames the gain is ramped over: the delay and the current one
    double release_ = 0.0;  // the share of the way back to 1 the gain goes each frame
    uint32_t hold_ = 0;     // frames the gain stays down after its latest fall
    uint32_t holdLeft_ = 0;
    uint64_t frame_ = 0;  // frames taken since reset
    std::array<float, kMaxWindow> delayLeft_{};
    std::array<float, kMaxWindow> delayRight_{};
    std::array<Wanted, kMaxWindow> wanted_{};  // a ring of the window's ascending minima
    uint32_t wantedFirst_ = 0;
    uint32_t wantedCount_ = 0;
    double held_ = 1.0;  // the least wanted gain in the window, after the release
    std::array<double, kMaxWindow> heldRing_{};  // held_ over the window's frames
    double heldSum_ = 0.0;
    uint32_t at_ = 0;  // where the newest frame goes in the delay and the held ring
};

}  // namespace platform
