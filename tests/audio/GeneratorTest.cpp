#include <gtest/gtest.h>

#include <chrono>
#include <cstdlib>
#include <string>
#include <thread>
#include <vector>

#include "audio/Generator.h"
#include "audio/Pump.h"
#include "audio/ShortNote.h"
#include "tests/audio/RingState.h"
#include "tests/support/LogCapture.h"

namespace {

const std::vector<std::string> kNoOutputLines = {
    "Failed to find default output component.", "Error upon opening the component.",
    "SetRenderCallback resulted in an error.", "AudioUnitInitialize resulted in an error."};

class GeneratorTest : public ::testing::Test {
  protected:
    void SetUp() override { resetRingState(); }
    void TearDown() override { audio::defOUInst.reset(); }
};

TEST_F(GeneratorTest, WithoutAnyOutputSetupLogsFourLinesAndStartFails) {
    struct Case {
        const char* setting;
        std::vector<std::string> extraLines;
    };
    const Case cases[] = {
        // A JACK server of a name nobody runs: no output at all.
        {"jack", {}},
        {"jack:nosuchdevice", {}},
        {"oss", {"JUSTKEYS_AUDIO names no audio back end: use jack, pulse, alsa or null."}},
    };
    setenv("JACK_DEFAULT_SERVER", "justkeys-test-nobody-runs-this", 1);
    for (const Case& c : cases) {
        setenv("JUSTKEYS_AUDIO", c.setting, 1);
        Generator gen;
        LogCapture log;
        gen.setup();
        std::vector<std::string> expected = c.extraLines;
        expected.insert(expected.end(), kNoOutputLines.begin(), kNoOutputLines.end());
        EXPECT_EQ(log.lines(), expected) << c.setting;
        EXPECT_FALSE(audio::defOUComp.has_value());
        EXPECT_FALSE(audio::defOUInst);
        EXPECT_FALSE(gen.startGen());
        EXPECT_FALSE(gen.startGen());
        EXPECT_NE(audio::aouStartRslt, 0);
        EXPECT_FALSE(gen.stopGen());
    }
}

TEST_F(GeneratorTest, TheDescriptionAskedForIsTheDefaultOutput) {
    setenv("JUSTKEYS_AUDIO", "null", 1);
    Generator gen;
    gen.setup();
    EXPECT_EQ(audio::defOUCmpDesc.componentType, 0x61756f75u);  // 'auou'
    EXPECT_EQ(audio::defOUCmpDesc.componentSubType, 0x64656620u);
    EXPECT_EQ(audio::defOUCmpDesc.componentManufacturer, 0x6170706cu);
    EXPECT_EQ(audio::defOUCmpDesc.componentFlags, 0u);
    EXPECT_EQ(audio::defOUCmpDesc.componentFlagsMask, 0u);
    EXPECT_EQ(audio::cBack.inputProc, &audio::genOneSlice);
    EXPECT_EQ(audio::cBack.inputProcRefCon, nullptr);
}

// The device-less back end pulls slices like a sound card, so notes land in the ring and play.
TEST_F(GeneratorTest, TheNullOutputPlaysTheRingWhileStarted) {
    setenv("JUSTKEYS_AUDIO", "null", 1);
    Generator gen;
    LogCapture log;
    gen.setup();
    EXPECT_EQ(log.lines(), std::vector<std::string>{});
    EXPECT_EQ(audio::openCompRslt, 0);
    EXPECT_EQ(audio::setPropRslt, 0);
    EXPECT_EQ(audio::auInitRslt, 0);
    audio::loopQueue[5].store(1.0f);
    ASSERT_TRUE(gen.startGen());
    EXPECT_EQ(entry(5), 0.0f);  // startGen clears the ring
    const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
    while (audio::nextWrite.load() == 0 && std::chrono::steady_clock::now() < deadline) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
    }
    gen.render(440.0);
    const int32_t placed = audio::w - 7056;
    // Until the slices have gone past the note: the write cursor, a slice ahead of the read one,
    // moved on by the note's length and two slices more.
    int32_t seen = audio::nextWrite.load();
    int64_t moved = 0;
    const auto played = std::chrono::steady_clock::now() + std::chrono::seconds(10);
    while (moved < 7056 + 2 * 256 && std::chrono::steady_clock::now() < played) {
        std::this_thread::sleep_for(std::chrono::milliseconds(1));
        const int32_t now = audio::nextWrite.load();
        moved += (now - seen + audio::kRingLength) % audio::kRingLength;
        seen = now;
    }
    ASSERT_GE(moved, 7056 + 2 * 256) << "the null output's slices did not go past the note";
    ASSERT_TRUE(gen.stopGen());
    EXPECT_EQ(audio::numFrames, 256);
    for (int32_t i = 0; i < 7056; ++i) {
        ASSERT_EQ(entry((placed + i + audio::kRingLength) % audio::kRingLength), 0.0f) << i;
    }
    // Stopped: no more slices, the cursors stay; a new start goes on from there.
    const int32_t stoppedAt = audio::r;
    std::this_thread::sleep_for(std::chrono::milliseconds(30));
    EXPECT_EQ(audio::r, stoppedAt);
    ASSERT_TRUE(gen.startGen());
    ASSERT_TRUE(gen.stopGen());
    EXPECT_EQ(audio::numFrames, 256);
}

// A start at 1024 frames a slice, then one at 64: from the second start's first slice on,
// short notes are placed 64 frames ahead of what plays, not 1024.
TEST_F(GeneratorTest, EachStartLearnsItsOwnSliceLength) {
    setenv("JUSTKEYS_AUDIO", "null", 1);
    Generator gen;
    gen.setup();
    for (const uint32_t frames : {1024u, 64u, 256u}) {
        platform::OutputPreferences preferences;
        preferences.sliceFrames = frames;
        gen.useOutputPreferences(preferences);
        const int32_t before = audio::nextWrite.load();
        ASSERT_TRUE(gen.startGen());
        // The first slice of this start moves nextWrite: it leads r by a slice of this start.
        const auto deadline = std::chrono::steady_clock::now() + std::chrono::seconds(5);
        while (audio::nextWrite.load() == before && std::chrono::steady_clock::now() < deadline) {
            std::this_thread::sleep_for(std::chrono::milliseconds(1));
        }
        ASSERT_TRUE(gen.stopGen());
        EXPECT_EQ(audio::numFrames, static_cast<int32_t>(frames)) << frames;
        EXPECT_EQ(audio::nextWrite.load(),
                  (audio::r + static_cast<int32_t>(frames)) % audio::kRingLength)
            << frames;
        gen.render(440.0);
        const int32_t noteFrames =
            audio::kShortNoteAttack + audio::kShortNoteSustain + audio::kShortNoteRelease;
        EXPECT_EQ(audio::w - noteFrames, audio::r + static_cast<int32_t>(frames)) << frames;
    }
}

TEST_F(GeneratorTest, DestroyingTheGeneratorLogsIt) {
    LogCapture log;
    { Generator gen; }
    EXPECT_EQ(log.lines(), std::vector<std::string>{"Generator - dealloc called."});
}

}  // namespace
