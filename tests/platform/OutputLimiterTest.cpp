#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <vector>

#include "platform/OutputLimiter.h"

namespace {

using platform::OutputLimiter;

TEST(OutputLimiterTest, TheGainMapsRingUnitsToFullScaleWithHeadroom) {
    struct Case {
        float ring;
        float out;
    };
    // Below full scale the gain is exact (a power of two): three notes at volume 20 stay below.
    const Case cases[] = {{0.0f, 0.0f}, {20.0f, 0.3125f}, {-50.0f, -0.78125f}, {60.0f, 0.9375f}};
    for (const Case& c : cases) {
        OutputLimiter limiter;
        float left = c.ring;
        float right = c.ring;
        limiter.process(&left, &right, 1);
        EXPECT_EQ(left, c.out) << c.ring;
        EXPECT_EQ(right, c.out) << c.ring;
    }
}

TEST(OutputLimiterTest, NoSampleBeyondFullScaleReachesTheDevice) {
    const float inf = std::numeric_limits<float>::infinity();
    const float nan = std::numeric_limits<float>::quiet_NaN();
    std::vector<float> left = {150.0f, -1000.0f, 64.0f, inf, nan, -inf, 1e30f, 200.0f};
    std::vector<float> right = left;
    OutputLimiter limiter;
    limiter.process(left.data(), right.data(), static_cast<uint32_t>(left.size()));
    for (std::size_t i = 0; i < left.size(); ++i) {
        EXPECT_TRUE(std::isfinite(left[i])) << i;
        EXPECT_LE(std::fabs(left[i]), 1.0f) << i;
        EXPECT_EQ(left[i], right[i]) << i;
    }
    EXPECT_EQ(left[3], 0.0f);  // not finite: silence
    EXPECT_EQ(left[4], 0.0f);
}

TEST(OutputLimiterTest, AttackIsInstantAndReleaseIsSmooth) {
    OutputLimiter limiter;
    // A 4x too loud burst, then quiet samples: the gain drops at once and recovers over ~50 ms.
    std::vector<float> samples(44100, 32.0f);
    samples[0] = 256.0f;
    limiter.process(samples.data(), nullptr, static_cast<uint32_t>(samples.size()));
    EXPECT_FLOAT_EQ(samples[0], 1.0f);
    EXPECT_NEAR(samples[1], 0.5f * 0.25f, 1e-3f);
    const float afterFiftyMs = samples[2205] / 0.5f;  // the limiting gain 50 ms later
    EXPECT_NEAR(afterFiftyMs, 1.0f - 0.75f * std::exp(-1.0f), 2e-3f);
    float largestStep = 0.0f;
    for (std::size_t i = 2; i < samples.size(); ++i) {
        largestStep = std::max(largestStep, std::fabs(samples[i] - samples[i - 1]));
    }
    EXPECT_LT(largestStep, 1e-3f);
    EXPECT_EQ(samples.back(), 0.5f);
    EXPECT_NEAR(limiter.limitingGain(), 1.0, 1e-8);
}

}  // namespace
