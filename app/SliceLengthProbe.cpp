#include "app/SliceLengthProbe.h"

#include <algorithm>

SliceLengthProbe::SliceLengthProbe(uint32_t frames)
    : frames_(std::clamp(frames, kFirstFrames, kLongestFrames)) {}

void SliceLengthProbe::started(uint64_t underruns, int64_t nowMs) {
    probing_ = !settled_;
    underrunsAtStart_ = underruns;
    startMs_ = nowMs;
}

bool SliceLengthProbe::decide(uint64_t underruns, int64_t nowMs) {
    if (!probing_) {
        return false;
    }
    // Underruns seen at the first look after the interval may have come within it: they count.
    if (underruns > underrunsAtStart_) {
        probing_ = false;
        if (frames_ >= kLongestFrames) {
            settled_ = true;  // nothing longer to try
        } else {
            frames_ = std::min(2 * frames_, kLongestFrames);
        }
        return true;
    }
    if (nowMs - startMs_ >= kIntervalMs) {
        probing_ = false;
        settled_ = true;
        return true;
    }
    return false;
}
