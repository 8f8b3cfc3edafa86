/*
 * Brings ring samples to the device's rate in one of three ways, chosen in prepare: a plain copy
 * at equal rates, the fixed-ratio filter where it accepts the ratio, libsamplerate otherwise.
 * ringFramesFor and process branch on the same two members, polyphase_ and converter_. For each
 * slice the caller asks ringFramesFor first and hands that many frames to process, which on the
 * libsamplerate path advances the totals the next count starts from.
 */
#include "platform/RingResampler.h"

#include <samplerate.h>

#include <algorithm>
#include <cstring>
#include <new>

#include "platform/Log.h"

namespace platform {

RingResampler::RingResampler() noexcept = default;

RingResampler::~RingResampler() {
    release();
}

void RingResampler::release() noexcept {
    polyphase_ = false;
    if (converter_ != nullptr) {
        src_delete(converter_);
        converter_ = nullptr;
    }
}

bool RingResampler::prepare(uint32_t deviceRate, uint32_t maxFrames) noexcept {
    // The old choice goes first, so a return that sets up no conversion leaves process copying
    // samples through.
    release();
    deviceRate_ = deviceRate;
    ringTotal_ = 0;
    deviceTotal_ = 0;
    pendingCount_ = 0;
    if (deviceRate == kRingRate) {
        return true;
    }
    if (deviceRate == 0) {
        logFormat("RingResampler prepare failed for %u Hz", deviceRate);
        return false;
    }
    // Everything a key may sound, or as much of it as both rates can carry.
    const double passband = std::min(facts::kCutoffFreq, 0.45 * std::min(deviceRate, kRingRate));
    // One above the rounded-down length, since a slice's count can exceed it by one (see
    // ringFramesFor).
    const auto maxRingFrames =
        static_cast<uint32_t>(uint64_t{maxFrames} * kRingRate / deviceRate + 1);
    if (fixedRatio_.prepare(kRingRate, deviceRate, passband, maxRingFrames)) {
        polyphase_ = true;
        return true;
    }
    pendingCapacity_ = 4 * maxFrames + 8192;
    pending_.reset(new (std::nothrow) float[pendingCapacity_]);
    if (!pending_) {
        logFormat("RingResampler prepare failed for %u Hz", deviceRate);
        return false;
    }
    int error = 0;
    converter_ = src_new(SRC_SINC_MEDIUM_QUALITY, 1, &error);
    if (converter_ == nullptr) {
        logFormat("RingResampler prepare failed for %u Hz: %s", deviceRate, src_strerror(error));
        return false;
    }
    return true;
}

uint32_t RingResampler::ringFramesFor(uint32_t outFrames) const noexcept {
    if (polyphase_) {
        return fixedRatio_.inputFramesFor(outFrames);
    }
    if (converter_ == nullptr) {
        return outFrames;
    }
    // Rounds the running total, not the slice: at 1.5 ring frames per device frame, slices of 5
    // take 7, then 8.
    const uint64_t due = (deviceTotal_ + outFrames) * kRingRate / deviceRate_;
    return static_cast<uint32_t>(due - ringTotal_);
}

void RingResampler::process(const float* ring, uint32_t ringFrames, float* out,
                            uint32_t outFrames) noexcept {
    if (polyphase_) {
        fixedRatio_.process(ring, ringFrames, out, outFrames);
        return;
    }
    if (converter_ == nullptr) {
        std::memcpy(out, ring, sizeof(float) * outFrames);
        return;
    }
    SRC_DATA data{};
    data.data_in = ring;
    data.input_frames = ringFrames;
    // New samples go behind those still pending, which keeps their order across slices.
    data.data_out = pending_.get() + pendingCount_;
    data.output_frames = pendingCapacity_ - pendingCount_;
    data.src_ratio = static_cast<double>(deviceRate_) / kRingRate;
    if (src_process(converter_, &data) == 0) {
        pendingCount_ += static_cast<uint32_t>(data.output_frames_gen);
    }
    const uint32_t given = std::min(pendingCount_, outFrames);
    std::memcpy(out, pending_.get(), sizeof(float) * given);
    std::fill(out + given, out + outFrames, 0.0f);  // only while the converter fills up
    pendingCount_ -= given;
    // The rest may overlap its new place at the front, hence memmove.
    std::memmove(pending_.get(), pending_.get() + given, sizeof(float) * pendingCount_);
    ringTotal_ += ringFrames;
    deviceTotal_ += outFrames;
}

}  // namespace platform
