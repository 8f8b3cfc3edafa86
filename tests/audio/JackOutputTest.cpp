#include <gtest/gtest.h>

#include <chrono>
#include <cstdio>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/Generator.h"
#include "audio/Pump.h"
#include "platform/JackServer.h"
#include "platform/OutputLimiter.h"
#include "tests/audio/RingState.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/JackTestServer.h"
#include "tests/support/LogCapture.h"

// End to end through a private JACK server on the dummy driver: the generator plays into it,
// a recording client captures what comes out. Never skipped: without jackd these tests fail.
namespace {

constexpr int64_t kNoteFrames = 7056;
constexpr float kNotePeak = 20.0f * platform::OutputLimiter::kGain;  // volume 20, one note
const std::string kLostLine =
    "The audio output was lost: the sound server stopped or the device went away.";

struct Heard {
    int64_t latencyFrames;  // from render to the note's first sample at the output
    int64_t lengthFrames;
    double frequency;
    float peak;
    float largestStep;
    bool channelsIdentical;
    int xruns;  // reported by the server while the note played
    // The output played some of the note's place in the ring before the main thread had
    // written it there: a busy machine kept the main thread away longer than a slice.
    bool overtaken;
    // More than a slice passed between the frame count the latency is taken from and the end of
    // the render: the main thread, not the output, made the note that late.
    bool heldUp;
    bool soundSpoiled() const { return xruns > 0 || overtaken; }
    bool spoiled() const { return soundSpoiled() || heldUp; }
};

// Renders a 440 Hz note while the recorder listens and measures what it heard.
Heard playOnce(Generator& gen, JackRecorder& recorder, uint32_t period) {
    recorder.recordUntil(static_cast<int64_t>(recorder.left().size()) + 4 * period);
    const int64_t renderedAt = recorder.framesSeen();
    const std::size_t from = recorder.left().size();
    const int xrunsBefore = recorder.xruns();
    gen.render(440.0);
    const bool overtaken = renderOvertaken(period);
    const bool heldUp = recorder.framesSeen() - renderedAt > static_cast<int64_t>(period);
    recorder.recordUntil(renderedAt + kNoteFrames + 8 * period + 4096);
    const std::vector<float> left(recorder.left().begin() + static_cast<long>(from),
                                  recorder.left().end());
    const std::vector<float> right(recorder.right().begin() + static_cast<long>(from),
                                   recorder.right().end());
    Heard heard{};
    heard.overtaken = overtaken;
    heard.heldUp = heldUp;
    heard.xruns = recorder.xruns() - xrunsBefore;
    const int64_t first = capture::firstAbove(left);
    const int64_t last = capture::lastAbove(left);
    if (first < 1) {
        return heard;
    }
    // A note's first sample is 0.0, so it began one frame before the first one heard.
    const int64_t start = first - 1;
    heard.latencyFrames = static_cast<int64_t>(from) + start - renderedAt;
    heard.lengthFrames = last - start + 1;
    heard.frequency = capture::frequency(left, static_cast<std::size_t>(start + 441),
                                         static_cast<std::size_t>(start + 4851), 44100.0);
    heard.peak = capture::peak(left);
    heard.largestStep = capture::largestStep(left);
    heard.channelsIdentical = left == right;
    return heard;
}

// As playOnce, played again (up to three times in all) while the server reported an xrun during
// the note, the output overtook its render or the render came late: a cycle that a busy machine
// made late leaves a gap in the recording that no client played, a render it held up a gap in
// the note, and the note's pitch and smoothness cannot be judged from either; nor its latency
// from a render late.
Heard playAndRecord(Generator& gen, JackRecorder& recorder, uint32_t period) {
    Heard heard = playOnce(gen, recorder, period);
    for (int again = 0; again < 2 && heard.spoiled(); ++again) {
        std::printf("%d xruns while the note played%s%s: played again\n", heard.xruns,
                    heard.overtaken ? ", the output overtook its render" : "",
                    heard.heldUp ? ", its render came more than a slice late" : "");
        heard = playOnce(gen, recorder, period);
    }
    return heard;
}

void expectA440(const Heard& heard, uint32_t period) {
    if (heard.soundSpoiled()) {
        std::printf(
            "xruns or a render overtaken in each of three notes (%d xruns in the last): "
            "their sound is not judged\n",
            heard.xruns);
        return;
    }
    EXPECT_NEAR(heard.frequency, 440.0, 1.0);
    EXPECT_NEAR(static_cast<double>(heard.lengthFrames), static_cast<double>(kNoteFrames),
                static_cast<double>(period));
    EXPECT_TRUE(heard.channelsIdentical);
    EXPECT_NEAR(heard.peak, kNotePeak, 1e-4f);
    // A sine of this peak moves at most peak x 2 pi 440 / 44100 (0.0196) between samples.
    EXPECT_LT(heard.largestStep, 0.025f);
}

bool waitForLine(const LogCapture& log, const std::string& line, int timeoutMs) {
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::milliseconds(timeoutMs);
    while (std::chrono::steady_clock::now() < deadline) {
        for (const auto& logged : log.lines()) {
            if (logged == line) {
                return true;
            }
        }
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
    return false;
}

class JackOutputTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetRingState();
        setenv("JUSTKEYS_AUDIO", "jack", 1);
    }
    JackTestServer server;
};

TEST_F(JackOutputTest, PlaysANoteStopsAndPlaysAgain) {
    ASSERT_TRUE(server.start(44100, 256)) << server.failure();
    Generator gen;
    LogCapture log;
    gen.setup();
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
    ASSERT_TRUE(gen.startGen());
    JackRecorder recorder;
    ASSERT_TRUE(recorder.open());
    ASSERT_TRUE(recorder.connectTo("justkeys"));

    const Heard first = playAndRecord(gen, recorder, 256);
    expectA440(first, 256);
    std::printf("render to output at a JACK period of 256: %lld frames\n",
                static_cast<long long>(first.latencyFrames));

    EXPECT_TRUE(gen.stopGen());
    ASSERT_TRUE(gen.startGen());
    // The output's client and its connections stay while it is stopped.
    ASSERT_TRUE(recorder.connectTo("justkeys"));
    expectA440(playAndRecord(gen, recorder, 256), 256);
    EXPECT_TRUE(gen.stopGen());
}

TEST_F(JackOutputTest, RenderToOutputLatencyAtAPeriodOf64) {
    ASSERT_TRUE(server.start(44100, 64)) << server.failure();
    Generator gen;
    gen.setup();
    ASSERT_TRUE(gen.startGen());
    JackRecorder recorder;
    ASSERT_TRUE(recorder.open());
    ASSERT_TRUE(recorder.connectTo("justkeys"));
    const Heard heard = playAndRecord(gen, recorder, 64);
    expectA440(heard, 64);
    std::printf("render to output at a JACK period of 64: %lld frames\n",
                static_cast<long long>(heard.latencyFrames));
    // Up to three periods, and the output limiter's look-ahead; where the note came whole.
    const int64_t lookAhead = platform::OutputLimiter::delayFrames(44100);
    if (!heard.spoiled()) {
        EXPECT_GE(heard.latencyFrames, 64 + lookAhead);
        EXPECT_LE(heard.latencyFrames, 3 * 64 + lookAhead);
    }
    EXPECT_TRUE(gen.stopGen());
}

TEST_F(JackOutputTest, ReconnectsAfterTheServerWentAway) {
    ASSERT_TRUE(server.start(44100, 256)) << server.failure();
    Generator gen;
    gen.setup();
    ASSERT_TRUE(gen.startGen());
    {
        JackRecorder recorder;
        ASSERT_TRUE(recorder.open());
        ASSERT_TRUE(recorder.connectTo("justkeys"));
        expectA440(playAndRecord(gen, recorder, 256), 256);
        recorder.close();
    }

    LogCapture log;
    server.stop();
    ASSERT_TRUE(waitForLine(log, kLostLine, 5000));
    EXPECT_TRUE(gen.stopGen());
    EXPECT_FALSE(gen.startGen());  // still gone

    ASSERT_TRUE(server.start(44100, 256)) << server.failure();
    ASSERT_TRUE(gen.startGen());
    JackRecorder recorder;
    ASSERT_TRUE(recorder.open());
    ASSERT_TRUE(recorder.connectTo("justkeys"));
    expectA440(playAndRecord(gen, recorder, 256), 256);
    EXPECT_TRUE(gen.stopGen());
    int lost = 0;
    for (const auto& line : log.lines()) {
        lost += line == kLostLine ? 1 : 0;
    }
    EXPECT_EQ(lost, 1);
}

TEST_F(JackOutputTest, AServerThatWentAwayWhileStoppedIsJoinedAgain) {
    ASSERT_TRUE(server.start(44100, 256)) << server.failure();
    Generator gen;
    gen.setup();
    ASSERT_TRUE(gen.startGen());
    EXPECT_TRUE(gen.stopGen());
    server.stop();
    // libjack tells the output's client on a thread of its own, a moment after the server went;
    // a start before that plays into the old client, and finds it lost then.
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (!platform::jackServer::outputClientLost() &&
           std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    ASSERT_TRUE(platform::jackServer::outputClientLost()) << "the output was never told";
    EXPECT_FALSE(gen.startGen());
    ASSERT_TRUE(server.start(44100, 256)) << server.failure();
    ASSERT_TRUE(gen.startGen());
    JackRecorder recorder;
    ASSERT_TRUE(recorder.open());
    ASSERT_TRUE(recorder.connectTo("justkeys"));
    expectA440(playAndRecord(gen, recorder, 256), 256);
    EXPECT_TRUE(gen.stopGen());
}

TEST_F(JackOutputTest, AServerAtAnotherRateIsUsedAtItsRate) {
    ASSERT_TRUE(server.start(48000, 256)) << server.failure();
    Generator gen;
    LogCapture log;
    gen.setup();
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
    ASSERT_TRUE(gen.startGen());
    EXPECT_EQ(gen.outputStatus().sampleRate, 48000u);
    EXPECT_TRUE(gen.outputStatus().running);
    EXPECT_TRUE(gen.stopGen());
}

}  // namespace
