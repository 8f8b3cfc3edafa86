#pragma once

#include <cstdint>
#include <memory>

namespace platform {

// Converts between two rates whose ratio reduces to outRate / inRate = L / M with few enough
// phases: output n is the input at time n * M / L, read through one of L short filters made
// once from a Kaiser-windowed sinc. It passes everything up to its passband flat and keeps what
// the conversion would image or alias above it under kStopDecibels, at a few multiplications a
// sample where a converter for any ratio interpolates a long filter at each one. The output
// lags the input by a fixed delay of about half a filter.
class PolyphaseResampler {
  public:
    static constexpr double kStopDecibels = 100.0;
    // More phases than this and the filters would take more memory than they are worth.
    static constexpr uint32_t kMostPhases = 2048;
    static constexpr uint32_t kMostTaps = 512;

    PolyphaseResampler() noexcept = default;
    PolyphaseResampler(const PolyphaseResampler&) = delete;
    PolyphaseResampler& operator=(const PolyphaseResampler&) = delete;

    // Makes the filters for inRate to outRate, passing up to passbandHz, for slices of at most
    // maxInFrames input frames. False, without a log line, when the ratio needs more phases or
    // taps than the limits, when the passband does not fit under both rates' halves, or when
    // the memory fails: the caller chooses what to do instead. Main thread, while no process
    // runs.
    bool prepare(uint32_t inRate, uint32_t outRate, double passbandHz,
                 uint32_t maxInFrames) noexcept;

    // The input frames that the next outFrames output frames take. Audio thread.
    uint32_t inputFramesFor(uint32_t outFrames) const noexcept;
    // Converts those inFrames input samples into outFrames output samples. Allocates nothing.
    // Audio thread.
    void process(const float* in, uint32_t inFrames, float* out, uint32_t outFrames) noexcept;

    uint32_t phases() const noexcept { return up_; }
    uint32_t taps() const noexcept { return taps_; }
    // The output's lag behind the input, in input frames.
    double delayInInputFrames() const noexcept;

  private:
    bool makeFilters(double passbandHz, double stopHz, uint32_t inRate) noexcept;

    uint32_t up_ = 1;                   // L
    uint32_t down_ = 1;                 // M
    uint32_t taps_ = 0;                 // per phase, a multiple of kLanes
    std::unique_ptr<float[]> filters_;  // phase p's taps at [p * taps_], oldest sample first
    std::unique_ptr<float[]> history_;  // the last taps_ input samples, then the slice's
    uint32_t historyCapacity_ = 0;
    uint64_t outTotal_ = 0;  // output frames given since prepare
    uint64_t inTotal_ = 0;   // input frames taken since prepare
};

}  // namespace platform
