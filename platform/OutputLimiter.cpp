#include "platform/OutputLimiter.h"

#include <algorithm>
#include <cmath>

#include "platform/OutputFormat.h"

namespace platform {
namespace {

float finiteOrSilence(float x) noexcept {
    return std::isfinite(x) ? x : 0.0f;
}

}  // namespace

uint32_t OutputLimiter::delayFrames(uint32_t sampleRate) noexcept {
    const auto frames = static_cast<uint32_t>(std::lround(kLookAheadSeconds * sampleRate));
    return std::min(frames, kMaxWindow - 1);
}

OutputLimiter::OutputLimiter() noexcept {
    prepare(kSampleRate);
}

void OutputLimiter::prepare(uint32_t sampleRate) noexcept {
    window_ = delayFrames(sampleRate) + 1;
    hold_ = static_cast<uint32_t>(std::lround(kHoldSeconds * sampleRate));
    // 1 - exp(-1 / (50 ms * rate)): after 50 ms the gain has come 1 - 1/e of its way back.
    release_ = sampleRate > 0 ? -std::expm1(-1.0 / (kReleaseSeconds * sampleRate)) : 1.0;
    reset();
}

void OutputLimiter::reset() noexcept {
    frame_ = 0;
    delayLeft_.fill(0.0f);
    delayRight_.fill(0.0f);
    wantedFirst_ = 0;
    wantedCount_ = 0;
    held_ = 1.0;
    holdLeft_ = 0;
    heldRing_.fill(1.0);
    heldSum_ = window_;
    at_ = 0;
}

// An index into the window's rings brought back within them: i is less than twice the window.
uint32_t OutputLimiter::wrapped(uint32_t i) const noexcept {
    return i >= window_ ? i - window_ : i;
}

// The window's least wanted gain in O(1) per frame: the oldest want leaves once it is older
// than the window, and a newer, smaller want makes every larger one before it irrelevant.
void OutputLimiter::pushWanted(double gain) noexcept {
    if (wantedCount_ > 0 && wanted_[wantedFirst_].frame + window_ <= frame_) {
        wantedFirst_ = wrapped(wantedFirst_ + 1);
        --wantedCount_;
    }
    while (wantedCount_ > 0 && wanted_[wrapped(wantedFirst_ + wantedCount_ - 1)].gain >= gain) {
        --wantedCount_;
    }
    wanted_[wrapped(wantedFirst_ + wantedCount_)] = {frame_, gain};
    ++wantedCount_;
}

// The mean of the held gain over the window: a ramp as long as the look-ahead. Each held value
// is no more than what every frame of its window asks for, so the mean that meets a delayed
// frame is no more than what that frame asks for.
double OutputLimiter::rampedGain(double held) noexcept {
    heldSum_ += held - heldRing_[at_];
    heldRing_[at_] = held;
    if (at_ == 0) {
        // Summed afresh once per window, so that rounding cannot pile up over hours.
        heldSum_ = 0.0;
        for (uint32_t i = 0; i < window_; ++i) {
            heldSum_ += heldRing_[i];
        }
    }
    return std::min(heldSum_ / window_, 1.0);
}

void OutputLimiter::process(float* left, float* right, uint32_t frames) noexcept {
    process(left, right, left, right, frames);
}

void OutputLimiter::process(const float* inLeft, const float* inRight, float* left, float* right,
                            uint32_t frames) noexcept {
    for (uint32_t i = 0; i < frames; ++i) {
        const float a = finiteOrSilence(inLeft[i]) * kGain;
        const float b = inRight != nullptr ? finiteOrSilence(inRight[i]) * kGain : 0.0f;
        const float peak = std::max(std::fabs(a), std::fabs(b));
        pushWanted(peak > kCeiling ? static_cast<double>(kCeiling) / peak : 1.0);
        const double least = wanted_[wantedFirst_].gain;
        if (least <= held_) {
            held_ = least;  // falls at once, and holds
            holdLeft_ = hold_;
        } else if (least < 1.0 && least <= held_ * kHoldMargin) {
            holdLeft_ = hold_;  // a crest about as loud: the gain stays, rather than pump
        } else if (holdLeft_ > 0) {
            --holdLeft_;
        } else if (least - held_ < 1e-9) {
            held_ = least;  // the release ends exactly on its target
        } else {
            held_ += (least - held_) * release_;
        }
        const double gain = rampedGain(held_);

        // The oldest frame of the window leaves the delay as the newest takes its place.
        const uint32_t oldest = wrapped(at_ + 1);
        delayLeft_[at_] = a;
        delayRight_[at_] = b;
        const double outA = delayLeft_[oldest] * gain;
        const double outB = delayRight_[oldest] * gain;
        left[i] = std::clamp(static_cast<float>(outA), -1.0f, 1.0f);
        if (right != nullptr && inRight != nullptr) {
            right[i] = std::clamp(static_cast<float>(outB), -1.0f, 1.0f);
        }
        at_ = oldest;
        ++frame_;
    }
}

}  // namespace platform
