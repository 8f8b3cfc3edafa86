#include "platform/OutputLimiter.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// 1 - exp(-1 / (0.05 s * 44100 Hz)): the gain recovers with a time constant of 50 ms.
constexpr double kRelease = 4.5341e-4;

float finiteOrSilence(float x) noexcept {
    return std::isfinite(x) ? x : 0.0f;
}

}  // namespace

void OutputLimiter::process(float* left, float* right, uint32_t frames) noexcept {
    process(left, right, left, right, frames);
}

void OutputLimiter::process(const float* inLeft, const float* inRight, float* left, float* right,
                            uint32_t frames) noexcept {
    for (uint32_t i = 0; i < frames; ++i) {
        const float a = finiteOrSilence(inLeft[i]) * kGain;
        const float b = inRight != nullptr ? finiteOrSilence(inRight[i]) * kGain : 0.0f;
        const float peak = std::max(std::fabs(a), std::fabs(b));
        const double target = peak > 1.0f ? 1.0 / peak : 1.0;
        if (target < gain_ || target - gain_ < 1e-9) {
            gain_ = target;  // instant attack; and the release ends exactly on its target
        } else {
            gain_ += (target - gain_) * kRelease;
        }
        const float g = static_cast<float>(gain_);
        left[i] = std::clamp(a * g, -1.0f, 1.0f);
        if (right != nullptr && inRight != nullptr) {
            right[i] = std::clamp(b * g, -1.0f, 1.0f);
        }
    }
}

}  // namespace platform
