#pragma once

#include <cstdint>

#include "audio/voices/NoteEvent.h"
#include "audio/voices/Timbre.h"

namespace audio::voices {

// One note: an oscillator whose phase is kept in double precision at the device's rate, the
// harmonics of its timbre summed by the Chebyshev recurrence sin((n+1)x) = 2 cos x sin(nx) -
// sin((n-1)x) (one sine and cosine per block instead of one per harmonic and frame), and a
// linear envelope whose every ramp starts where the level is, so nothing ever steps.
// Audio thread only, as every member.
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

  private:
    void ramp(double* envelope, uint32_t frames) noexcept;
    void wave(double* out, uint32_t frames, double increment, double frequency,
              double sampleRate) noexcept;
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
    double phase_ = 0.0;  // radians, in [0, 2 pi)
    double frequency_ = 0.0;
    double glideFrom_ = 0.0;
    double glideTo_ = 0.0;
    double glideLength_ = 0.0;    // frames
    double glideDone_ = 0.0;      // frames
    double rotationFor_ = 0.0;    // the increment that the rotations below belong to
    double rotation_[4][2] = {};  // cos and sin of 1 ... 4 increments
};

}  // namespace audio::voices
