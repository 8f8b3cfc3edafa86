#include "platform/OutputLimiter.h"

#include <algorithm>
#include <cmath>

namespace platform {
namespace {

// 1 - exp(-1 / (0.05 s * 44100 Hz)): the gain recovers with a time constant of 50 ms.
constexpr float kRelease = 4.5341e-4f;

float finiteOrSilence(float x) {
    return std::isfinite(x) ? x : 0.0f;
}

}  // namespace

void OutputLimiter::process(float* left, float* right, uint32_t frames) {
    for (uint32_t i = 0; i < frames; ++i) {
        const float a = finiteOrSilence(left[i]) * kGain;
        const float b = right != nullptr ? finiteOrSilence(right[i]) * kGain : 0.0f;
        const float peak = std::max(std::fabs(a), std::fabs(b));
        const float target = peak > 1.0f ? 1.0f / peak : 1.0f;
        if (target < gain_) {
            gain_ = target;
        } else if (target - gain_ < 1e-6f) {
            gain_ = target;  // the recursion below would otherwise stall just short of target
        } else {
            gain_ += (target - gain_) * kRelease;
        }
        left[i] = std::clamp(a * gain_, -1.0f, 1.0f);
        if (right != nullptr) {
            right[i] = std::clamp(b * gain_, -1.0f, 1.0f);
        }
    }
}

}  // namespace platform
