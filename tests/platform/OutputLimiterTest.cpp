#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/OutputLimiter.h"

namespace {

using platform::OutputLimiter;

constexpr uint32_t kRates[] = {44100, 48000, 96000, 192000};

// Below the ceiling the gain is exact (a power of two), and the limiter only delays: three
// notes at volume 20 stay below it.
TEST(OutputLimiterTest, TheGainMapsRingUnitsToFullScaleWithHeadroom) {
    struct Case {
        float ring;
        float out;
    };
    const Case cases[] = {{0.0f, 0.0f}, {20.0f, 0.3125f}, {-50.0f, -0.78125f}, {60.0f, 0.9375f}};
    for (const Case& c : cases) {
        OutputLimiter limiter;
        const uint32_t delay = limiter.delayFrames();
        std::vector<float> left(delay + 1, c.ring);
        std::vector<float> right = left;
        limiter.process(left.data(), right.data(), delay + 1);
        for (uint32_t i = 0; i < delay; ++i) {
            ASSERT_EQ(left[i], 0.0f) << c.ring;  // the delay starts out silent
        }
        EXPECT_EQ(left[delay], c.out) << c.ring;
        EXPECT_EQ(right[delay], c.out) << c.ring;
    }
}

// The look-ahead is the same time at every rate.
TEST(OutputLimiterTest, TheDelayIsALookAheadOfOnePointFiveMilliseconds) {
    EXPECT_EQ(OutputLimiter::delayFrames(44100), 66U);
    EXPECT_EQ(OutputLimiter::delayFrames(48000), 72U);
    EXPECT_EQ(OutputLimiter::delayFrames(96000), 144U);
    EXPECT_EQ(OutputLimiter::delayFrames(192000), 288U);
    OutputLimiter limiter;
    EXPECT_EQ(limiter.delayFrames(), 66U);
    limiter.prepare(96000);
    EXPECT_EQ(limiter.delayFrames(), 144U);
}

// A sine just under the ceiling passes sample for sample, only delayed.
TEST(OutputLimiterTest, ASineBelowTheCeilingPassesUnchanged) {
    for (const uint32_t rate : kRates) {
        OutputLimiter limiter;
        limiter.prepare(rate);
        const uint32_t delay = limiter.delayFrames();
        std::vector<float> in(rate / 4);
        for (std::size_t i = 0; i < in.size(); ++i) {
            in[i] = 62.0f * static_cast<float>(
                                std::sin(2.0 * M_PI * 440.0 * static_cast<double>(i) / rate));
        }
        std::vector<float> left = in;
        std::vector<float> right = in;
        for (std::size_t done = 0; done < in.size(); done += 256) {
            const auto frames = static_cast<uint32_t>(std::min<std::size_t>(256, in.size() - done));
            limiter.process(left.data() + done, right.data() + done, frames);
        }
        for (std::size_t i = delay; i < in.size(); ++i) {
            ASSERT_EQ(left[i], in[i - delay] * OutputLimiter::kGain) << rate << " " << i;
            ASSERT_EQ(right[i], left[i]) << rate << " " << i;
        }
        EXPECT_EQ(limiter.limitingGain(), 1.0) << rate;
    }
}

TEST(OutputLimiterTest, NoSampleBeyondFullScaleReachesTheDevice) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    OutputLimiter limiter;
    const uint32_t delay = limiter.delayFrames();
    std::vector<float> left = {150.0f, -1000.0f, 64.0f, inf, nan, -inf, 1e30f, 200.0f};
    left.resize(left.size() + delay, 0.0f);
    std::vector<float> right = left;
    limiter.process(left.data(), right.data(), static_cast<uint32_t>(left.size()));
    for (std::size_t i = 0; i < left.size(); ++i) {
        EXPECT_TRUE(std::isfinite(left[i])) << i;
        EXPECT_LE(std::fabs(left[i]), OutputLimiter::kCeiling) << i;
        EXPECT_EQ(left[i], right[i]) << i;
    }
    EXPECT_EQ(left[delay + 3], 0.0f);  // not finite: silence
    EXPECT_EQ(left[delay + 4], 0.0f);
}

// A 4x too loud burst among quiet samples: the gain ramps down over the look-ahead before the
// burst comes out, meets the ceiling with it, holds, and recovers with a time constant of
// 50 ms, at every rate.
TEST(OutputLimiterTest, TheGainRampsDownBeforeACrestAndRecoversIn50Ms) {
    for (const uint32_t rate : kRates) {
        OutputLimiter limiter;
        limiter.prepare(rate);
        const uint32_t delay = limiter.delayFrames();
        const auto hold = static_cast<uint32_t>(std::lround(OutputLimiter::kHoldSeconds * rate));
        const auto tau = static_cast<uint32_t>(std::lround(OutputLimiter::kReleaseSeconds * rate));
        constexpr float kQuiet = 32.0f;  // 0.5 of full scale
        const uint32_t burst = 2 * delay;
        std::vector<float> samples(2 * std::size_t{rate}, kQuiet);
        samples[burst] = 256.0f;
        limiter.process(samples.data(), nullptr, static_cast<uint32_t>(samples.size()));

        const float wanted = OutputLimiter::kCeiling / 4.0f;  // the gain the burst asks for
        EXPECT_FLOAT_EQ(samples[burst - 1], 0.5f) << rate;    // before the ramp
        EXPECT_FLOAT_EQ(samples[burst + delay], OutputLimiter::kCeiling) << rate;
        float largestStep = 0.0f;
        for (uint32_t i = burst; i + 1 < burst + delay; ++i) {
            EXPECT_LE(samples[i + 1], samples[i]) << rate << " " << i;  // a ramp, not a cut
            largestStep = std::max(largestStep, samples[i] - samples[i + 1]);
        }
        EXPECT_LE(largestStep, 0.5f * (1.0f - wanted) / static_cast<float>(delay) * 1.01f) << rate;
        // Held, then the release: each frame's gain averages the look-ahead's frames, whose
        // release has gone (k - j) frames for j = 0 ... delay.
        const uint32_t releaseFrom = burst + delay + hold;
        const auto gainAt = [&](uint32_t i) { return samples[i] / 0.5f; };
        EXPECT_FLOAT_EQ(gainAt(releaseFrom), wanted) << rate;
        const uint32_t after = releaseFrom + tau;
        double expected = 0.0;
        for (uint32_t j = 0; j <= delay; ++j) {
            const double gone = static_cast<double>(tau + delay - j) - delay;  // frames released
            expected += 1.0 - (1.0 - wanted) * std::exp(-std::max(gone, 0.0) / tau);
        }
        expected /= delay + 1;
        EXPECT_NEAR(gainAt(after), expected, 2e-3) << rate;
        EXPECT_NEAR(gainAt(after), 1.0 - (1.0 - wanted) * std::exp(-1.0), 1e-2) << rate;
        largestStep = 0.0f;
        for (std::size_t i = burst + delay + 2; i < samples.size(); ++i) {
            largestStep = std::max(largestStep, std::fabs(samples[i] - samples[i - 1]));
        }
        EXPECT_LT(largestStep, 1e-3f) << rate;
        EXPECT_EQ(samples.back(), 0.5f) << rate;
        EXPECT_EQ(limiter.limitingGain(), 1.0) << rate;
    }
}

}  // namespace
