#include "platform/PolyphaseResampler.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <new>
#include <numeric>
#include <vector>

namespace platform {

namespace {

// Taps are summed in this many independent lanes, which the compiler keeps in one vector.
constexpr uint32_t kLanes = 8;

// The zeroth modified Bessel function of the first kind, by its power series.
double besselI0(double x) {
    double sum = 1.0;
    double term = 1.0;
    for (int k = 1; k < 200 && term > 1e-16 * sum; ++k) {
        const double factor = x / (2.0 * k);
        term *= factor * factor;
        sum += term;
    }
    return sum;
}

}  // namespace

bool PolyphaseResampler::prepare(uint32_t inRate, uint32_t outRate, double passbandHz,
                                 uint32_t maxInFrames) noexcept {
    filters_.reset();
    history_.reset();
    taps_ = 0;
    outTotal_ = 0;
    inTotal_ = 0;
    if (inRate == 0 || outRate == 0 || !(passbandHz > 0.0)) {
        return false;
    }
    const uint32_t common = std::gcd(inRate, outRate);
    up_ = outRate / common;
    down_ = inRate / common;
    // What lies above the passband folds back no lower than the lower rate less the passband.
    const double stopHz = std::min(inRate, outRate) - passbandHz;
    if (up_ > kMostPhases || !(stopHz > passbandHz)) {
        return false;
    }
    if (!makeFilters(passbandHz, stopHz, inRate)) {
        return false;
    }
    historyCapacity_ = taps_ + maxInFrames + 1;
    history_.reset(new (std::nothrow) float[historyCapacity_]);
    if (!history_) {
        filters_.reset();
        return false;
    }
    std::fill_n(history_.get(), historyCapacity_, 0.0f);  // silence before the first slice
    return true;
}

uint32_t PolyphaseResampler::inputFramesFor(uint32_t outFrames) const noexcept {
    return static_cast<uint32_t>((outTotal_ + outFrames) * down_ / up_ - inTotal_);
}

double PolyphaseResampler::delayInInputFrames() const noexcept {
    const double prototypeLength = static_cast<double>(up_) * taps_;
    return 1.0 + (prototypeLength - 1.0) / (2.0 * up_);
}

void PolyphaseResampler::process(const float* in, uint32_t inFrames, float* out,
                                 uint32_t outFrames) noexcept {
    if (!filters_ || !history_ || inFrames != inputFramesFor(outFrames) ||
        inFrames > historyCapacity_ - taps_) {
        std::fill_n(out, outFrames, 0.0f);
        return;
    }
    // history_[j] is input frame inTotal_ - taps_ + j.
    std::memcpy(history_.get() + taps_, in, sizeof(float) * inFrames);
    uint64_t base = outTotal_ * down_ / up_;
    uint32_t phase = static_cast<uint32_t>(outTotal_ * down_ % up_);
    const uint32_t whole = down_ / up_;
    const uint32_t part = down_ % up_;
    for (uint32_t i = 0; i < outFrames; ++i) {
        // Output n reads the taps_ input frames before frame floor(n * M / L).
        const float* x = history_.get() + (base - inTotal_);
        const float* h = filters_.get() + std::size_t{phase} * taps_;
        float lanes[kLanes] = {};
        for (uint32_t k = 0; k < taps_; k += kLanes) {
            for (uint32_t l = 0; l < kLanes; ++l) {
                lanes[l] += h[k + l] * x[k + l];
            }
        }
        float sum = 0.0f;
        for (const float lane : lanes) {
            sum += lane;
        }
        out[i] = sum;
        base += whole;
        phase += part;
        if (phase >= up_) {
            phase -= up_;
            ++base;
        }
    }
    std::memmove(history_.get(), history_.get() + inFrames, sizeof(float) * taps_);
    inTotal_ += inFrames;
    outTotal_ += outFrames;
}

bool PolyphaseResampler::makeFilters(double passbandHz, double stopHz, uint32_t inRate) noexcept {
    // The prototype runs at the input's rate times the phases; Kaiser's estimate of its length.
    const double upRate = static_cast<double>(up_) * inRate;
    const double transition = (stopHz - passbandHz) / upRate;
    const double length = (kStopDecibels - 7.95) / (2.285 * 2.0 * M_PI * transition) + 1.0;
    const auto perPhase = static_cast<uint64_t>(std::ceil(length / up_));
    const uint64_t taps = (perPhase + kLanes - 1) / kLanes * kLanes;
    if (taps > kMostTaps) {
        return false;
    }
    taps_ = static_cast<uint32_t>(taps);
    const std::size_t total = std::size_t{up_} * taps_;
    filters_.reset(new (std::nothrow) float[total]);
    if (!filters_) {
        return false;
    }
    const double cutoff = (passbandHz + stopHz) / 2.0 / upRate;  // cycles per prototype sample
    const double beta = 0.1102 * (kStopDecibels - 8.7);
    const double centre = (static_cast<double>(total) - 1.0) / 2.0;
    const double windowScale = 1.0 / besselI0(beta);
    std::vector<double> phase(taps_);
    for (uint32_t p = 0; p < up_; ++p) {
        double sum = 0.0;
        for (uint32_t k = 0; k < taps_; ++k) {
            const double t = static_cast<double>(p) + static_cast<double>(k) * up_ - centre;
            const double x = 2.0 * cutoff * t;
            const double sinc = t == 0.0 ? 1.0 : std::sin(M_PI * x) / (M_PI * x);
            const double edge = t / (centre + 0.5);
            const double window = besselI0(beta * std::sqrt(std::max(0.0, 1.0 - edge * edge)));
            phase[k] = sinc * window * windowScale;
            sum += phase[k];
        }
        // Each phase passes a constant exactly, so no phase is louder than the next.
        for (uint32_t k = 0; k < taps_; ++k) {
            filters_[std::size_t{p} * taps_ + (taps_ - 1 - k)] = static_cast<float>(phase[k] / sum);
        }
    }
    return true;
}

}  // namespace platform
