/*
 * Plays a synthesized 440 Hz note through the resampler in slices and checks the result: pitch and
 * length at several output rates, equality sample for sample at 44100 Hz, and no allocation while
 * processing. Before each slice the resampler is asked how many ring frames it needs, and exactly
 * that many are handed to it. The pitch test measures ring and output with the same code, so the
 * two lengths can be compared directly.
 */
#include "platform/RingResampler.h"

#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "tests/support/MallocCounter.h"

namespace {

constexpr double kRingRate = platform::RingResampler::kRingRate;

// A short note as the ring holds it: 440 Hz, 160 ms with a 10 ms rise and a 50 ms fall, after
// 50 ms of silence and before 200 ms of it.
std::vector<float> ringWithNote() {
    // At 44100 Hz this is 18081 frames, with the note starting at frame 2205. The long silence
    // behind it keeps the note whole although play() can leave the ring's last frames unplayed.
    std::vector<float> ring(static_cast<std::size_t>(0.41 * kRingRate), 0.0f);
    const std::size_t start = static_cast<std::size_t>(0.05 * kRingRate);
    for (int i = 0; i < 7056; ++i) {
        // Full level lasts from frame 441 to 4850, then the level falls linearly to the end: frame
        // 6615 has 441 / 2205 = 0.2 of it.
        const double envelope = i < 441 ? i / 441.0 : (i < 4851 ? 1.0 : (7056 - i) / 2205.0);
        ring[start + static_cast<std::size_t>(i)] =
            static_cast<float>(20.0 * envelope * std::sin(2.0 * M_PI * 440.0 * i / kRingRate));
    }
    return ring;
}

// Plays the ring through the resampler slice by slice, as an output callback does.
std::vector<float> play(platform::RingResampler& resampler, const std::vector<float>& ring,
                        uint32_t slice, std::size_t* ringUsed = nullptr) {
    std::vector<float> out;
    std::size_t at = 0;
    std::vector<float> buffer(slice);
    while (true) {
        // Asked anew for each slice, since the answer has to vary: 64 frames at 48000 Hz
        // correspond to 58.8 ring frames, which no fixed whole number meets.
        const uint32_t take = resampler.ringFramesFor(slice);
        if (at + take > ring.size()) {
            break;
        }
        resampler.process(ring.data() + at, take, buffer.data(), slice);
        at += take;
        out.insert(out.end(), buffer.begin(), buffer.end());
    }
    if (ringUsed != nullptr) {
        *ringUsed = at;
    }
    return out;
}

struct Sounding {
    double seconds;    // from the first to the last sample above a twentieth of the peak
    double frequency;  // from the rising zero crossings of its middle 80 ms
};

Sounding measure(const std::vector<float>& samples, double rate) {
    double peak = 0.0;
    for (const float s : samples) {
        peak = std::fmax(peak, std::fabs(s));
    }
    std::size_t first = samples.size();
    std::size_t last = 0;
    for (std::size_t i = 0; i < samples.size(); ++i) {
        if (std::fabs(samples[i]) > peak / 20.0) {
            first = std::min(first, i);
            last = i;
        }
    }
    // Starts 40 ms after the first loud sample, well past the 10 ms rise. The samples must reach
    // 120 ms beyond that first one.
    const auto middle = first + static_cast<std::size_t>(0.04 * rate);
    const auto end = middle + static_cast<std::size_t>(0.08 * rate);
    double firstCrossing = -1.0;
    double lastCrossing = 0.0;
    int crossings = 0;
    for (std::size_t i = middle + 1; i < end; ++i) {
        const double a = samples[i - 1];
        const double b = samples[i];
        if (a < 0.0 && b >= 0.0) {
            // The crossing is placed between the two samples by a straight line: a = -1 and b = 3
            // put it a quarter of a sample after i - 1.
            const double t = static_cast<double>(i - 1) + a / (a - b);
            if (firstCrossing < 0.0) {
                firstCrossing = t;
            } else {
                ++crossings;
            }
            lastCrossing = t;
        }
    }
    // The first crossing only opens the count, so crossings is the number of whole periods between
    // first and last: 35 periods over 3507.95 samples at 44100 Hz give 440 Hz.
    return {static_cast<double>(last - first) / rate,
            crossings * rate / (lastCrossing - firstCrossing)};
}

TEST(RingResamplerTest, ShortNoteKeepsItsPitchAndLengthAtEveryRate) {
    const std::vector<float> ring = ringWithNote();
    const Sounding original = measure(ring, kRingRate);
    // 47999 Hz has too many phases for the fixed-ratio filter and takes libsamplerate.
    for (const uint32_t rate : {48000U, 88200U, 96000U, 47999U}) {
        for (const uint32_t slice : {64U, 256U}) {
            platform::RingResampler resampler;
            ASSERT_TRUE(resampler.prepare(rate, 4096));
            EXPECT_TRUE(resampler.converting());
            EXPECT_EQ(resampler.polyphase(), rate != 47999U) << rate;
            std::size_t used = 0;
            const std::vector<float> out = play(resampler, ring, slice, &used);
            // The ring is taken at exactly its own rate: no frame gained or lost.
            EXPECT_EQ(used, out.size() * 44100 / rate) << rate;
            const Sounding converted = measure(out, rate);
            EXPECT_NEAR(converted.frequency, 440.0, 1.0) << rate;
            EXPECT_NEAR(converted.seconds, original.seconds, 0.001) << rate;
        }
    }
}

TEST(RingResamplerTest, At44100TheRingPassesAsItIs) {
    const std::vector<float> ring = ringWithNote();
    platform::RingResampler resampler;
    ASSERT_TRUE(resampler.prepare(44100, 4096));
    EXPECT_FALSE(resampler.converting());
    const std::vector<float> out = play(resampler, ring, 64);
    // Only whole slices are played: 18081 ring frames give 282 slices, or 18048 frames.
    ASSERT_EQ(out.size(), ring.size() / 64 * 64);
    for (std::size_t i = 0; i < out.size(); ++i) {
        ASSERT_EQ(out[i], ring[i]) << i;
    }
}

TEST(RingResamplerTest, ProcessAllocatesNothing) {
    const std::vector<float> ring = ringWithNote();
    for (const uint32_t rate : {48000U, 96000U, 47999U}) {
        platform::RingResampler resampler;
        ASSERT_TRUE(resampler.prepare(rate, 4096));
        std::vector<float> out(1024);
        std::size_t at = 0;
        // Armed after prepare() and the buffers, so that only the calls made while playing are
        // counted.
        test_support::armMallocCount();
        for (const uint32_t slice : {64U, 1024U, 17U, 256U, 64U, 1024U, 64U}) {
            for (int i = 0; i < 20; ++i) {
                const uint32_t take = resampler.ringFramesFor(slice);
                // The wrap leaves 2048 frames readable behind each start, ample for a 1024-frame
                // slice, which takes about 941 at 48000 Hz.
                resampler.process(ring.data() + at % (ring.size() - 2048), take, out.data(), slice);
                at += take;
            }
        }
        EXPECT_EQ(test_support::disarmMallocCount(), 0) << rate;
    }
}

}  // namespace
