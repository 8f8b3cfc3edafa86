#pragma once

#include <cstdint>
#include <memory>

#include "facts/InstrumentFacts.h"
#include "platform/PolyphaseResampler.h"

struct SRC_STATE_tag;

namespace platform {

// Brings the short notes' ring, written at its own rate, to the device's rate, so they keep
// their pitch and length at every rate. At the ring's rate its samples pass as they are. The
// usual rates, whose ratio to the ring's has few phases, take a fixed-ratio polyphase filter
// (PolyphaseResampler) that passes everything a key may sound, up to the cutoff; any other rate
// takes libsamplerate's medium sinc converter, which allocates nothing once set up and works
// sample by sample rather than in bursts of its own block length. Each slice takes exactly the
// ring frames that its length is worth at the device's rate (counted exactly, so nothing
// drifts); the converter's own delay delays the ring's sound by a millisecond or a few, once.
class RingResampler {
  public:
    static constexpr uint32_t kRingRate = facts::kRingSampleRate;

    RingResampler() noexcept;
    ~RingResampler();
    RingResampler(const RingResampler&) = delete;
    RingResampler& operator=(const RingResampler&) = delete;

    // Sets up the conversion to deviceRate for slices of at most maxFrames device frames,
    // allocating everything process needs. False, with one log line, when libsamplerate or the
    // memory fails. Main thread, while no process runs.
    bool prepare(uint32_t deviceRate, uint32_t maxFrames) noexcept;
    bool converting() const noexcept { return polyphase_ || converter_ != nullptr; }
    // Whether the conversion takes the fixed-ratio filter rather than libsamplerate.
    bool polyphase() const noexcept { return polyphase_; }

    // The ring frames that the next slice of outFrames device frames takes. Audio thread.
    uint32_t ringFramesFor(uint32_t outFrames) const noexcept;
    // Converts those ringFrames ring samples into outFrames device samples. Allocates nothing:
    // libsamplerate works in the buffers prepare made. Audio thread.
    void process(const float* ring, uint32_t ringFrames, float* out, uint32_t outFrames) noexcept;

  private:
    void release() noexcept;

    PolyphaseResampler fixedRatio_;
    bool polyphase_ = false;
    SRC_STATE_tag* converter_ = nullptr;
    uint32_t deviceRate_ = kRingRate;
    uint64_t ringTotal_ = 0;            // ring frames taken since prepare
    uint64_t deviceTotal_ = 0;          // device frames given since prepare
    std::unique_ptr<float[]> pending_;  // converted samples not yet played
    uint32_t pendingCount_ = 0;
    uint32_t pendingCapacity_ = 0;
};

}  // namespace platform
