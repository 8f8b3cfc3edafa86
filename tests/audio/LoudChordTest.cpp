/*
 * Plays a chord of every key through the voice engine and the output limiter, with no audio
 * device, and checks the level that comes out. A helper renders the chord slice by slice and
 * returns the limited left channel; the test scans it at three sample rates. Engine and limiter
 * are made anew for each rate and keep their state from slice to slice, so the slices must run in
 * order.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <vector>

#include "audio/voices/VoiceEngine.h"
#include "model/State.h"
#include "platform/OutputLimiter.h"

// The voices and the output limiter as the output runs them: what the device gets when the
// whole keyboard is held at full velocity.
namespace {

using audio::voices::NoteEvent;
using audio::voices::VoiceEngine;

constexpr uint32_t kSlice = 256;

// Two seconds of the forty keys of the default keyboard held at velocity 127, at `rate`, after
// the limiter: the left channel (the right is the same).
std::vector<float> fortyHeldNotes(uint32_t rate) {
    auto engine = VoiceEngine::create();
    EXPECT_TRUE(engine->prepare(rate));
    const std::unique_ptr<State> keyboard = State::mint();
    audio::voices::KeyFrequencies frequencies{};
    for (int32_t row = 1; row <= audio::voices::kRowCount; ++row) {
        for (int32_t tag = 0; tag < audio::voices::kKeysPerRow; ++tag) {
            frequencies[static_cast<std::size_t>(audio::voices::keyIndex(row, tag))] =
                keyboard->keyFreqInRow(row, tag);
        }
    }
    engine->publishKeys(frequencies);
    for (uint32_t key = 0; key < audio::voices::kKeyCount; ++key) {
        // All the keys are queued before the first render; a refused one fails the test, since the
        // chord would lack a note.
        EXPECT_TRUE(engine->push({NoteEvent::Kind::On, static_cast<uint8_t>(key), 127, 0, key}));
    }
    platform::OutputLimiter limiter;
    limiter.prepare(rate);
    std::vector<float> out(2 * std::size_t{rate});
    std::vector<float> left(kSlice);
    std::vector<float> right(kSlice);
    std::vector<float> outRight(kSlice);
    float loudest = 0.0f;
    for (std::size_t done = 0; done < out.size(); done += kSlice) {
        // The last slice may be shorter: at 44100 the 88200 frames make 344 full slices and one of
        // 136.
        const auto frames = static_cast<uint32_t>(std::min<std::size_t>(kSlice, out.size() - done));
        std::fill(left.begin(), left.end(), 0.0f);
        std::fill(right.begin(), right.end(), 0.0f);
        engine->render(left.data(), right.data(), frames);
        for (uint32_t i = 0; i < frames; ++i) {
            // Measured before the limiter but with its gain applied, to show how far the chord
            // would overshoot without limiting.
            loudest = std::max(loudest, std::fabs(left[i]) * platform::OutputLimiter::kGain);
        }
        limiter.process(left.data(), right.data(), out.data() + done, outRight.data(), frames);
    }
    EXPECT_GT(loudest, 2.0f) << "the chord must be far too loud for the limiter to matter";
    return out;
}

TEST(LoudChord, FortyHeldNotesStayUnderFullScaleWithoutFlatCrests) {
    for (const uint32_t rate : {44100u, 48000u, 96000u}) {
        const std::vector<float> out = fortyHeldNotes(rate);
        float peak = 0.0f;
        std::size_t atFullScale = 0;
        std::size_t flatRuns = 0;
        for (std::size_t i = 0; i < out.size(); ++i) {
            peak = std::max(peak, std::fabs(out[i]));
            atFullScale += std::fabs(out[i]) >= 1.0f ? 1U : 0U;
            // Counts equal neighbours at or above full scale, so three samples in a row at 1.0 add
            // two.
            flatRuns += i > 0 && out[i] == out[i - 1] && std::fabs(out[i]) >= 1.0f ? 1U : 0U;
        }
        EXPECT_LE(peak, 1.0f) << rate;
        EXPECT_EQ(flatRuns, 0U) << rate;
        EXPECT_EQ(atFullScale, 0U) << rate;
        // Without this lower bound a silent output would pass the other checks.
        EXPECT_GT(peak, 0.5f) << rate << ": the limiter keeps the chord loud";
    }
}

}  // namespace
