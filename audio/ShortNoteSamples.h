#pragma once

#include <cstdint>
#include <span>
#include <vector>

// The samples of the short notes played last, kept: a short note's samples depend only on its
// frequency and the volume, so a key played again adds the samples it added before instead of
// making them anew, one sine a sample. Main thread, as every member.
namespace audio {

class ShortNoteSamples {
  public:
    // As many as a keyboard has keys, and more.
    static constexpr std::size_t kNotesKept = 64;

    // The note's samples, as ShortNoteWave makes them in single precision; valid until the
    // next call. A note not kept is made now, in the place of the one used longest ago.
    std::span<const float> of(double freq, double volume);

  private:
    struct Kept {
        double freq = 0.0;
        double volume = 0.0;
        uint64_t lastUse = 0;
        std::vector<float> samples;
    };

    static void make(Kept& note);

    std::vector<Kept> kept_;
    uint64_t uses_ = 0;
};

}  // namespace audio
