#include "audio/voices/Voice.h"

#include <algorithm>
#include <cmath>
#include <numbers>

namespace audio::voices {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

uint32_t rampFrames(double frames) noexcept {
    return frames < 1.0 ? 1U : static_cast<uint32_t>(std::lround(frames));
}

}  // namespace

void Voice::start(uint32_t id, uint8_t key, double frequency, double level,
                  const TimbreTable& timbre, uint64_t order, double attackFrames) noexcept {
    stage_ = Stage::Attack;
    why_ = NoteReport::Why::None;
    id_ = id;
    key_ = key;
    order_ = order;
    timbre_ = &timbre;
    level_ = level;
    envelope_ = 0.0;
    rampLeft_ = rampFrames(attackFrames);
    step_ = 1.0 / rampLeft_;
    phase_ = 0.0;
    frequency_ = frequency;
    glideFrom_ = frequency;
    glideTo_ = frequency;
    glideLength_ = 0.0;
    glideDone_ = 0.0;
}

void Voice::release(double releaseFrames, NoteReport::Why why) noexcept {
    if (!held()) {
        return;
    }
    stage_ = Stage::Release;
    why_ = why;
    rampLeft_ = rampFrames(releaseFrames);
    step_ = -envelope_ / rampLeft_;
}

void Voice::fade(double fadeFrames, NoteReport::Why why) noexcept {
    if (!sounding()) {
        return;
    }
    const uint32_t frames = rampFrames(fadeFrames);
    if (!held() && rampLeft_ <= frames) {
        stage_ = Stage::Fade;  // its own ramp ends it sooner: it keeps that, and its reason
        return;
    }
    stage_ = Stage::Fade;
    why_ = why;
    rampLeft_ = frames;
    step_ = -envelope_ / rampLeft_;
}

void Voice::glideTo(double frequency, double glideFrames) noexcept {
    if (glideFrames < 1.0) {
        frequency_ = frequency;
        glideFrom_ = frequency;
        glideLength_ = 0.0;
    } else {
        glideFrom_ = frequency_;
        glideLength_ = glideFrames;
    }
    glideTo_ = frequency;
    glideDone_ = 0.0;
}

double Voice::frequencyAt(double framesIntoGlide) const noexcept {
    if (framesIntoGlide >= glideLength_) {
        return glideTo_;
    }
    const double share = framesIntoGlide / glideLength_;
    if (glideFrom_ > 0.0 && glideTo_ > 0.0) {
        return glideFrom_ * std::pow(glideTo_ / glideFrom_, share);
    }
    return glideFrom_ + (glideTo_ - glideFrom_) * share;
}

void Voice::ramp(double* envelope, uint32_t frames) noexcept {
    uint32_t f = 0;
    while (f < frames) {
        if (rampLeft_ > 0) {
            const uint32_t run = std::min(frames - f, rampLeft_);
            for (uint32_t i = 0; i < run; ++i) {
                envelope[f + i] = envelope_ + step_ * i;
            }
            envelope_ += step_ * run;
            rampLeft_ -= run;
            f += run;
            if (rampLeft_ == 0) {
                envelope_ = stage_ == Stage::Attack ? 1.0 : 0.0;
                stage_ = stage_ == Stage::Attack ? Stage::Hold : Stage::Idle;
            }
        } else {
            const double level = stage_ == Stage::Hold ? envelope_ : 0.0;
            std::fill(envelope + f, envelope + frames, level);
            f = frames;
        }
    }
}

void Voice::wave(double* out, uint32_t frames, double increment, double frequency,
                 double sampleRate) noexcept {
    if (increment != rotationFor_) {
        rotationFor_ = increment;
        rotation_[0][0] = std::cos(increment);
        rotation_[0][1] = std::sin(increment);
        for (int k = 1; k < 4; ++k) {
            rotation_[k][0] =
                rotation_[k - 1][0] * rotation_[0][0] - rotation_[k - 1][1] * rotation_[0][1];
            rotation_[k][1] =
                rotation_[k - 1][1] * rotation_[0][0] + rotation_[k - 1][0] * rotation_[0][1];
        }
    }
    // The phasor of the fundamental: exact at the block's first frame, then rotated in four
    // independent chains so the loop does not wait on one long dependency.
    double cosine[kBlockFrames];
    double sine[kBlockFrames];
    ::sincos(phase_, &sine[0], &cosine[0]);  // glibc's one call for both
    for (uint32_t k = 1; k < 4 && k < frames; ++k) {
        cosine[k] = cosine[0] * rotation_[k - 1][0] - sine[0] * rotation_[k - 1][1];
        sine[k] = sine[0] * rotation_[k - 1][0] + cosine[0] * rotation_[k - 1][1];
    }
    const double c4 = rotation_[3][0];
    const double s4 = rotation_[3][1];
    for (uint32_t k = 4; k < frames; ++k) {
        cosine[k] = cosine[k - 4] * c4 - sine[k - 4] * s4;
        sine[k] = sine[k - 4] * c4 + cosine[k - 4] * s4;
    }
    phase_ += increment * frames;
    phase_ -= kTwoPi * std::floor(phase_ / kTwoPi);

    const TimbreTable& timbre = *timbre_;
    const double ratio = std::fabs(frequency) / sampleRate;
    const double first = timbre.amplitude[0] * bandLimitWeight(ratio);
    for (uint32_t f = 0; f < frames; ++f) {
        out[f] = first * sine[f];
    }
    if (timbre.count < 2) {
        return;
    }
    double previous[kBlockFrames];
    double twiceCosine[kBlockFrames];
    for (uint32_t f = 0; f < frames; ++f) {
        previous[f] = 0.0;
        twiceCosine[f] = 2.0 * cosine[f];
    }
    for (int32_t n = 2; n <= timbre.count; ++n) {
        const double weight = bandLimitWeight(n * ratio);
        if (weight == 0.0) {
            break;  // the weights only fall with n
        }
        const double amplitude = timbre.amplitude[static_cast<std::size_t>(n - 1)] * weight;
        for (uint32_t f = 0; f < frames; ++f) {
            const double next = twiceCosine[f] * sine[f] - previous[f];
            previous[f] = sine[f];
            sine[f] = next;
            out[f] += amplitude * next;
        }
    }
}

int32_t Voice::render(double* mix, uint32_t frames, double sampleRate) noexcept {
    if (!sounding()) {
        return -1;
    }
    double envelope[kBlockFrames];
    ramp(envelope, frames);
    double wav[kBlockFrames];
    uint32_t done = 0;
    while (done < frames) {
        uint32_t run = frames - done;
        double frequency = frequency_;
        if (glideDone_ < glideLength_) {
            run = std::min(run, kGlideFrames);
            frequency = frequencyAt(glideDone_ + 0.5 * run);
            glideDone_ += run;
            frequency_ = glideDone_ >= glideLength_ ? glideTo_ : frequency;
        }
        wave(wav + done, run, kTwoPi * frequency / sampleRate, frequency, sampleRate);
        done += run;
    }
    for (uint32_t f = 0; f < frames; ++f) {
        mix[f] += level_ * envelope[f] * wav[f];
    }
    if (stage_ != Stage::Idle) {
        return -1;
    }
    // The first frame whose envelope is zero: the ramp ended within this call.
    int32_t silentFrom = static_cast<int32_t>(frames);
    while (silentFrom > 0 && envelope[silentFrom - 1] == 0.0) {
        --silentFrom;
    }
    return silentFrom;
}

}  // namespace audio::voices
