#pragma once

#include <cstdint>

#include "platform/OutputFormat.h"

// Finds the default slice length: the lowest the device plays without underruns. Playing starts
// at 64 frames; underruns within the first two seconds of a start double the length for the
// next start, up to 1024; a start that plays those seconds without one settles the length.
// Plain arithmetic on counts and times, so that the output's thread never takes part.
class SliceLengthProbe {
  public:
    static constexpr uint32_t kFirstFrames = platform::kMinSliceFrames;
    static constexpr uint32_t kLongestFrames = platform::kMaxSliceFrames;
    static constexpr int64_t kIntervalMs = 2000;

    // Lengths outside 64 ... 1024 are brought to the nearest bound.
    explicit SliceLengthProbe(uint32_t frames = kFirstFrames);

    // The length to play at; once settled, the one to keep.
    uint32_t frames() const { return frames_; }
    bool settled() const { return settled_; }

    // The output started at frames(), its underrun count then `underruns`, at `nowMs`.
    void started(uint64_t underruns, int64_t nowMs);
    // While it plays: true when this start has just decided, by underruns within the interval
    // (frames() longer, or settled at the longest) or by an interval without any (settled).
    // Decides once per start.
    bool decide(uint64_t underruns, int64_t nowMs);

  private:
    uint32_t frames_;
    bool settled_ = false;
    bool probing_ = false;  // started and not yet decided
    uint64_t underrunsAtStart_ = 0;
    int64_t startMs_ = 0;
};
