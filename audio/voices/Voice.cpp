#include "audio/voices/Voice.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <numbers>

namespace audio::voices {

namespace {

constexpr double kTwoPi = 2.0 * std::numbers::pi;

// What one run of frames needs to be summed: the phasor at its first frame, the rotations on
// from there (see Voice), the harmonics' weights, and where the sum goes.
struct Run {
    double* mix;
    const double* envelope;
    uint32_t frames;
    double level;
    double cos;
    double sin;
    const double* turnCos;
    const double* turnSin;
    const double* leapCos;
    const double* leapSin;
    const double* weights;
    int32_t weightCount;
};

// Adds level * envelope * sum w_n sin(n x) to mix, a chunk of frames at a time. Clenshaw:
// sum w_n sin(n x) = b_1 sin x with b_n = w_n + 2 cos x b_(n+1) - b_(n+2), for the chunk's frames
// side by side, in registers: each harmonic costs one multiplication and two additions per
// frame, and no sine. w_n - b_(n+2) comes first so that only the multiplication and one addition
// wait on the step before. Lanes is the compiler's vector of doubles, two or four of them: the
// same operations in the same order, so both give the same samples to the bit.
template <typename Lanes>
[[gnu::always_inline]] inline void addRun(const Run& run) noexcept {
    constexpr uint32_t kWidth = sizeof(Lanes) / sizeof(double);
    constexpr uint32_t kChains = Voice::kChunkFrames / kWidth;
    const int32_t last = run.weightCount - 1;
    for (uint32_t at = 0; at < run.frames; at += Voice::kChunkFrames) {
        const uint32_t leap = at / Voice::kChunkFrames;
        const double chunkCos = run.cos * run.leapCos[leap] - run.sin * run.leapSin[leap];
        const double chunkSin = run.sin * run.leapCos[leap] + run.cos * run.leapSin[leap];
        Lanes sine[kChains];
        Lanes twiceCos[kChains];
        Lanes next[kChains];
        Lanes after[kChains];
        for (uint32_t i = 0; i < kChains; ++i) {
            Lanes turnCos;
            Lanes turnSin;
            std::memcpy(&turnCos, run.turnCos + i * kWidth, sizeof turnCos);
            std::memcpy(&turnSin, run.turnSin + i * kWidth, sizeof turnSin);
            twiceCos[i] = 2.0 * (chunkCos * turnCos - chunkSin * turnSin);
            sine[i] = chunkSin * turnCos + chunkCos * turnSin;
            next[i] = Lanes{} + (last >= 0 ? run.weights[last] : 0.0);
            after[i] = Lanes{};
        }
        // Two steps at a time, b_(n+2) overwritten by b_n: no state is copied.
        int32_t n = last - 1;
        for (; n >= 1; n -= 2) {
            const double weight = run.weights[n];
            const double then = run.weights[n - 1];
            for (uint32_t i = 0; i < kChains; ++i) {
                after[i] = (weight - after[i]) + twiceCos[i] * next[i];
                next[i] = (then - next[i]) + twiceCos[i] * after[i];
            }
        }
        if (n == 0) {
            for (uint32_t i = 0; i < kChains; ++i) {
                next[i] = (run.weights[0] - after[i]) + twiceCos[i] * next[i];
            }
        }
        if (at + Voice::kChunkFrames <= run.frames) {
            for (uint32_t i = 0; i < kChains; ++i) {
                double* mix = run.mix + at + i * kWidth;
                Lanes lanes;
                Lanes envelope;
                std::memcpy(&lanes, mix, sizeof lanes);
                std::memcpy(&envelope, run.envelope + at + i * kWidth, sizeof envelope);
                lanes += run.level * envelope * (next[i] * sine[i]);
                std::memcpy(mix, &lanes, sizeof lanes);
            }
        } else {
            double sum[Voice::kChunkFrames];
            for (uint32_t i = 0; i < kChains; ++i) {
                const Lanes lanes = next[i] * sine[i];
                std::memcpy(sum + i * kWidth, &lanes, sizeof lanes);
            }
            for (uint32_t f = at; f < run.frames; ++f) {
                run.mix[f] += run.level * run.envelope[f] * sum[f - at];
            }
        }
    }
}

using Narrow = double __attribute__((vector_size(2 * sizeof(double))));  // SSE2, any x86-64
using Wide = double __attribute__((vector_size(4 * sizeof(double))));    // AVX

void addRunNarrow(const Run& run) noexcept {
    addRun<Narrow>(run);
}

[[gnu::target("avx")]] void addRunWide(const Run& run) noexcept {
    addRun<Wide>(run);
}

// Chosen once, before main, for the processor the program runs on.
using AddRun = void (*)(const Run&) noexcept;
const AddRun addRunHere = [] {
    __builtin_cpu_init();
    return __builtin_cpu_supports("avx") ? addRunWide : addRunNarrow;
}();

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
    cos_ = 1.0;
    sin_ = 0.0;
    weightsFor_ = std::numeric_limits<double>::quiet_NaN();  // another timbre's, perhaps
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
    glideOctaves_ = glideFrom_ > 0.0 && glideTo_ > 0.0 ? std::log2(glideTo_ / glideFrom_) : 0.0;
}

double Voice::frequencyAt(double framesIntoGlide) const noexcept {
    if (framesIntoGlide >= glideLength_) {
        return glideTo_;
    }
    const double share = framesIntoGlide / glideLength_;
    if (glideFrom_ > 0.0 && glideTo_ > 0.0) {
        return glideFrom_ * std::exp2(glideOctaves_ * share);  // one exp2, not a pow, a run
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

void Voice::turnTo(double increment, uint32_t frames) noexcept {
    if (increment != turnsFor_) {
        turnsFor_ = increment;
        ::sincos(increment, &turnSin_[1], &turnCos_[1]);  // glibc's one call for both
        turnCos_[0] = 1.0;
        turnSin_[0] = 0.0;
        // Up to four turns one by one, then four chains side by side, four turns a step.
        for (uint32_t i = 2; i < kChunkFrames; ++i) {
            const uint32_t by = i <= 4 ? 1 : 4;
            const uint32_t from = i - by;
            turnCos_[i] = turnCos_[from] * turnCos_[by] - turnSin_[from] * turnSin_[by];
            turnSin_[i] = turnSin_[from] * turnCos_[by] + turnCos_[from] * turnSin_[by];
        }
        constexpr uint32_t kLast = kChunkFrames - 1;
        leapCos_[0] = 1.0;
        leapSin_[0] = 0.0;
        leapCos_[1] = turnCos_[kLast] * turnCos_[1] - turnSin_[kLast] * turnSin_[1];
        leapSin_[1] = turnSin_[kLast] * turnCos_[1] + turnCos_[kLast] * turnSin_[1];
        leapsMade_ = 2;
    }
    // Only the leaps this run reaches: a glide's short runs need one.
    for (const uint32_t leaps = frames / kChunkFrames + 1; leapsMade_ < leaps; ++leapsMade_) {
        const uint32_t j = leapsMade_;
        leapCos_[j] = leapCos_[j - 1] * leapCos_[1] - leapSin_[j - 1] * leapSin_[1];
        leapSin_[j] = leapSin_[j - 1] * leapCos_[1] + leapCos_[j - 1] * leapSin_[1];
    }
}

void Voice::weighTo(double ratio) noexcept {
    if (ratio == weightsFor_) {
        return;
    }
    weightsFor_ = ratio;
    const TimbreTable& timbre = *timbre_;
    if (timbre.count * ratio <= kFadeStart) {  // no harmonic near half the rate: all weigh 1
        std::copy_n(timbre.amplitude.begin(), timbre.count, weights_);
        weightCount_ = timbre.count;
        return;
    }
    // The weights only fall with n, so the sum stops at the last one that is not 0.
    weightCount_ = 0;
    while (weightCount_ < timbre.count) {
        const auto n = static_cast<std::size_t>(weightCount_);
        const double weight = timbre.amplitude[n] * bandLimitWeight((weightCount_ + 1) * ratio);
        if (weight == 0.0) {
            break;
        }
        weights_[n] = weight;
        ++weightCount_;
    }
}

void Voice::wave(double* mix, const double* envelope, uint32_t frames, double increment,
                 double ratio) noexcept {
    turnTo(increment, frames);
    weighTo(ratio);
    const double c0 = cos_;
    const double s0 = sin_;
    addRunHere({mix, envelope, frames, level_, c0, s0, turnCos_, turnSin_, leapCos_, leapSin_,
                weights_, weightCount_});
    // On to the next run's first frame, and back to unit length: rounding neither grows nor
    // shrinks the note however long it is held.
    const uint32_t leap = frames / kChunkFrames;
    const uint32_t turn = frames % kChunkFrames;
    const double byCos = leapCos_[leap] * turnCos_[turn] - leapSin_[leap] * turnSin_[turn];
    const double bySin = leapSin_[leap] * turnCos_[turn] + leapCos_[leap] * turnSin_[turn];
    const double c = c0 * byCos - s0 * bySin;
    const double s = s0 * byCos + c0 * bySin;
    const double toUnit = 1.5 - 0.5 * (c * c + s * s);
    cos_ = c * toUnit;
    sin_ = s * toUnit;
}

int32_t Voice::render(double* mix, uint32_t frames, double sampleRate) noexcept {
    if (!sounding()) {
        return -1;
    }
    double envelope[kBlockFrames];
    ramp(envelope, frames);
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
        wave(mix + done, envelope + done, run, kTwoPi * frequency / sampleRate,
             std::fabs(frequency) / sampleRate);
        done += run;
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
