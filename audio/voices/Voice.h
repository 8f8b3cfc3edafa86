#pragma once

#include <cstdint>
#include <limits>

#include "audio/voices/NoteEvent.h"
#include "audio/voices/Timbre.h"

namespace audio::voices {

// One note: an oscillator whose phasor (cos and sin of the fundamental's phase) is carried in
// double precision at the device's rate and brought back to unit length after every run of
// frames, the harmonics of its timbre summed from it by Clenshaw's recurrence (no sine per
// harmonic or frame), and a linear envelope whose every ramp starts where the level is, so
// nothing ever steps. Audio thread only, as every member.
class Voice {
  public:
    enum class Stage : uint8_t { Idle, Attack, Hold, Release, Fade };
    static constexpr uint32_t kBlockFrames = 64;  // the most frames one render call takes
    static constexpr uint32_t kGlideFrames = 16;  // a glide's frequency moves every 16 frames

    void start(uint32_t id, uint8_t key, double frequency, double level, const TimbreTable& timbre,
               uint64_t order, double attackFrames) noexcept;
    // Attack or Hold to Release: falls from the present level to 0 over releaseFrames.
    void release(double releaseFrames, NoteReport::Why why) noexcept;
    // Any sounding stage to Fade: a release of its own length, for stealing and silencing. A
    // voice whose release ends sooner keeps it. A fading voice no longer counts as a note.
    void fade(double fadeFrames, NoteReport::Why why) noexcept;
    // Moves the frequency to `frequency` over glideFrames along equal steps of pitch (0 jumps).
    void glideTo(double frequency, double glideFrames) noexcept;

    // Adds frames (at most kBlockFrames) of the voice to mix. Returns the frame, counted from
    // mix, at which the voice fell silent in this call, or -1 when it did not.
    int32_t render(double* mix, uint32_t frames, double sampleRate) noexcept;

    Stage stage() const noexcept { return stage_; }
    bool sounding() const noexcept { return stage_ != Stage::Idle; }
    bool held() const noexcept { return stage_ == Stage::Attack || stage_ == Stage::Hold; }
    uint32_t id() const noexcept { return id_; }
    uint8_t key() const noexcept { return key_; }
    uint64_t order() const noexcept { return order_; }
    double envelope() const noexcept { return envelope_; }
    double target() const noexcept { return glideTo_; }
    NoteReport::Why why() const noexcept { return why_; }

    static constexpr uint32_t kChunkFrames = 16;  // frames whose sums run side by side

  private:
    static constexpr uint32_t kLeaps = kBlockFrames / kChunkFrames + 1;

    void ramp(double* envelope, uint32_t frames) noexcept;
    // Adds frames of the waveform, times the level and `envelope`, to mix, and moves the
    // phasor on by frames increments.
    void wave(double* mix, const double* envelope, uint32_t frames, double increment,
              double ratio) noexcept;
    // Makes the rotations for `increment`, with the leaps a run of `frames` reaches.
    void turnTo(double increment, uint32_t frames) noexcept;
    void weighTo(double ratio) noexcept;
    double frequencyAt(double framesIntoGlide) const noexcept;

    Stage stage_ = Stage::Idle;
    NoteReport::Why why_ = NoteReport::Why::None;
    uint8_t key_ = 0;
    uint32_t id_ = 0;
    uint64_t order_ = 0;
    const TimbreTable* timbre_ = nullptr;
    double level_ = 0.0;  // from the velocity
    double envelope_ = 0.0;
    double step_ = 0.0;  // envelope change per frame while a ramp runs
    uint32_t rampLeft_ = 0;
    double cos_ = 1.0;  // the fundamental's phasor at the next frame
    double sin_ = 0.0;
    double frequency_ = 0.0;
    double glideFrom_ = 0.0;
    double glideTo_ = 0.0;
    double glideLength_ = 0.0;   // frames
    double glideDone_ = 0.0;     // frames
    double glideOctaves_ = 0.0;  // log2(glideTo_ / glideFrom_) where both are above 0
    // The rotations by i increments (i < kChunkFrames) and by kChunkFrames j increments, for
    // the increment they were made for: every frame of a block is one product of the two away
    // from the phasor.
    double turnsFor_ = std::numeric_limits<double>::quiet_NaN();  // none yet
    double turnCos_[kChunkFrames] = {};
    double turnSin_[kChunkFrames] = {};
    double leapCos_[kLeaps] = {};
    double leapSin_[kLeaps] = {};
    uint32_t leapsMade_ = 0;
    // Each harmonic's weight, its amplitude faded near half the rate, for the frequency / rate
    // they were made for; harmonics from weightCount_ on weigh 0.
    double weightsFor_ = std::numeric_limits<double>::quiet_NaN();
    int32_t weightCount_ = 0;
    double weights_[kMaxHarmonics] = {};
};

}  // namespace audio::voices
