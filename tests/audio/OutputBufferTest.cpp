#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstdlib>
#include <thread>

#include "audio/Generator.h"
#include "platform/AudioOutput.h"
#include "tests/audio/RingState.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/JackTestServer.h"

// The device's buffer, read in the middle of every slice (after the ring was played, before
// the device is written): it holds what the limiter made of earlier slices, never the ring's
// own values, however loud the notes.
namespace {

std::atomic<float> largestSeenMidway{0.0f};
std::atomic<int> slicesSeen{0};

void readDeviceBuffer(const float* left, const float* right, uint32_t frames) noexcept {
    float largest = largestSeenMidway.load(std::memory_order_relaxed);
    for (uint32_t i = 0; i < frames; ++i) {
        largest = std::max({largest, std::fabs(left[i]), std::fabs(right[i])});
    }
    largestSeenMidway.store(largest, std::memory_order_relaxed);
    slicesSeen.fetch_add(1, std::memory_order_relaxed);
}

TEST(OutputBuffer, NeverHoldsAnUnscaledSampleWhileTheCallbackIsMidway) {
    JackTestServer server;
    ASSERT_TRUE(server.start(44100, 256)) << server.failure();
    resetRingState();
    setenv("JUSTKEYS_AUDIO", "jack", 1);
    Generator gen;
    gen.setup();
    platform::setSliceHookForTests(readDeviceBuffer);
    ASSERT_TRUE(gen.startGen());
    JackRecorder recorder;
    ASSERT_TRUE(recorder.open());
    ASSERT_TRUE(recorder.connectTo("justkeys"));

    // Three loud notes at once: the ring holds peaks of about 150, the device at most 1.
    audio::volume = 50.0;
    float largestInRing = 0.0f;
    for (double freq : {220.0, 330.0, 440.0}) {
        gen.render(freq);
    }
    for (int i = 0; i < 7056; ++i) {
        const int32_t at = (audio::nextWrite.load() + i) % audio::kRingLength;
        largestInRing = std::max(largestInRing, std::fabs(entry(at)));
    }
    recorder.recordUntil(recorder.framesSeen() + 3 * 7056);
    EXPECT_TRUE(gen.stopGen());
    platform::setSliceHookForTests(nullptr);
    unsetenv("JUSTKEYS_AUDIO");

    float largestHeard = 0.0f;
    for (float x : recorder.left()) {
        largestHeard = std::max(largestHeard, std::fabs(x));
    }
    EXPECT_GT(largestInRing, 20.0f);
    EXPECT_GT(largestHeard, 0.5f);  // the notes were played, and limited
    EXPECT_LE(largestHeard, 1.0f);
    EXPECT_GT(slicesSeen.load(), 10);
    EXPECT_LE(largestSeenMidway.load(), 1.0f);
}

}  // namespace
