/*
 * Drives the pump by hand, with no audio device, and checks which ring entries a slice takes,
 * clears and leaves alone. The ring is filled with its own indices, so a played sample names the
 * entry it came from, and marked output buffers show where writing stopped. The ring and its
 * cursors are globals shared by the tests, so each test starts from a reset. The recurring rule is
 * that a slice moves r on by the frames it played, and nextWrite then lies numFrames ahead of r,
 * both modulo the ring's length.
 */
#include <gtest/gtest.h>

#include <vector>

#include "audio/Generator.h"
#include "audio/Pump.h"
#include "tests/audio/RingState.h"

namespace {

// Two channel buffers with room for `room` frames each, filled with a marker so that frames
// the pump did not write stay visible.
struct Slice {
    // Eight frames more than the stated room are allocated, so a write just past the room lands in
    // marked memory and can be seen. The buffer list points into this object's own members, so a
    // copied Slice would still play into the original's channels.
    explicit Slice(uint32_t room, uint32_t buffers = 2)
        : leftChannel(room + 8, kMarker), rightChannel(room + 8, kMarker) {
        list[0] = {leftChannel.data(), room};
        list[1] = {rightChannel.data(), room};
        bufferList = {buffers, list};
    }
    // `frames` is what the device asks for and may exceed the room; the tests use that to check
    // the clamping.
    int32_t play(uint32_t frames) {
        return audio::genOneSlice(nullptr, &flags, &stamp, 0, frames, &bufferList);
    }

    // Negative, so it can't be mistaken for a ring index or for a cleared entry.
    static constexpr float kMarker = -999.0f;
    std::vector<float> leftChannel;
    std::vector<float> rightChannel;
    audio::AudioBuffer list[2];
    audio::AudioBufferList bufferList;
    uint32_t flags = 0;
    audio::AudioTimeStamp stamp{0.0};
};

// Fills the ring with its own index, so every frame shows which entry it came from.
void numberTheRing() {
    // Indices below 441000 are exact in a float, so the tests can compare them for equality.
    for (int32_t i = 0; i < audio::kRingLength; ++i) {
        audio::loopQueue[static_cast<std::size_t>(i)].store(static_cast<float>(i));
    }
}

class PumpTest : public ::testing::Test {
  protected:
    void SetUp() override {
        resetRingState();
        numberTheRing();
    }
};

TEST_F(PumpTest, ASliceCopiesTheRingToBothChannelsClearsItAndMovesTheCursors) {
    struct Case {
        int32_t r;
        int32_t firstPassNumFrames;  // 0: not the first slice, numFrames stays 512
        uint32_t frames;
        int32_t rAfter;
        int32_t nextWriteAfter;
    };
    const Case cases[] = {
        {0, 512, 512, 512, 1024},          // the first slice learns its length
        {440832, 0, 512, 344, 856},        // the copy wraps
        {439976, 0, 512, 440488, 0},       // r + numFrames = 441000 is reduced
        {439975, 0, 512, 440487, 440999},  // one less is not
        {440999, 0, 512, 511, 1023},
    };
    // Each case needs a fresh ring, because the slice before it cleared 512 entries and moved the
    // cursors.
    for (const Case& c : cases) {
        resetRingState();
        numberTheRing();
        audio::r = c.r;
        audio::firstPass = c.firstPassNumFrames != 0 ? 1 : 0;
        Slice slice(512);
        EXPECT_EQ(slice.play(c.frames), 0);
        EXPECT_EQ(audio::r, c.rAfter) << c.r;
        EXPECT_EQ(audio::readAt.load(), c.rAfter) << c.r;
        EXPECT_EQ(audio::nextWrite.load(), c.nextWriteAfter) << c.r;
        EXPECT_EQ(audio::numFrames, 512);
        EXPECT_EQ(audio::firstPass, 0);
        for (uint32_t i = 0; i < c.frames; ++i) {
            // From r = 440832 the first 168 frames reach the end of the ring, and frame 168 comes
            // from entry 0.
            const int32_t from = (c.r + static_cast<int32_t>(i)) % audio::kRingLength;
            ASSERT_EQ(bits(slice.leftChannel[i]), bits(static_cast<float>(from))) << i;
            ASSERT_EQ(bits(slice.rightChannel[i]), bits(slice.leftChannel[i])) << i;
            ASSERT_EQ(bits(entry(from)), bits(0.0f)) << from;
        }
        // The entry just after the slice keeps its number, so clearing stops exactly where playing
        // does.
        EXPECT_EQ(entry((c.r + 512) % audio::kRingLength),
                  static_cast<float>((c.r + 512) % audio::kRingLength));
        EXPECT_EQ(slice.leftChannel[512], Slice::kMarker);
        // The pump leaves its channel pointers one past the last frame it wrote.
        EXPECT_EQ(audio::left, slice.leftChannel.data() + 512);
        EXPECT_EQ(audio::right, slice.rightChannel.data() + 512);
    }
}

// Within one start the first slice learns the length and longer slices grow it; a new start
// learns it anew, so a start at a shorter length places notes one of its own slices ahead.
TEST_F(PumpTest, TheFirstSliceOfEachStartLearnsItsLength) {
    Slice first(256);
    first.play(256);
    EXPECT_EQ(audio::numFrames, 256);
    EXPECT_EQ(audio::firstPass, 0);
    EXPECT_EQ(audio::nextWrite.load(), 512);
    Slice second(256);
    second.play(256);
    EXPECT_EQ(audio::r, 512);
    EXPECT_EQ(audio::nextWrite.load(), 768);
    Slice longer(1024);
    longer.play(1024);
    EXPECT_EQ(audio::numFrames, 1024);

    // Learning anew keeps the read cursor: r goes on from 1536 to 1600, while nextWrite falls back
    // from 2560 to 1664, now just 64 ahead.
    audio::learnSliceLengthAnew();
    Slice shorter(64);
    shorter.play(64);
    EXPECT_EQ(audio::numFrames, 64);
    EXPECT_EQ(audio::firstPass, 0);
    EXPECT_EQ(audio::r, 1600);
    EXPECT_EQ(audio::nextWrite.load(), 1664);
}

TEST_F(PumpTest, AnAllZeroRingPlaysSilenceOnBothChannels) {
    resetRingState();
    Slice slice(512);
    slice.play(512);
    for (uint32_t i = 0; i < 512; ++i) {
        ASSERT_EQ(bits(slice.leftChannel[i]), bits(0.0f));
        ASSERT_EQ(bits(slice.rightChannel[i]), bits(0.0f));
    }
}

// The choices for slices of another length and short buffer lists (see genOneSlice).
TEST_F(PumpTest, SlicesOfAnotherLengthPlayWhatTheyAskWithinTheRoomTheyHave) {
    struct Case {
        const char* what;
        uint32_t buffers;
        uint32_t room;
        uint32_t asked;
        uint32_t played;
        int32_t numFramesAfter;  // learned 256 at a first slice
        int32_t nextWriteAfter;
    };
    // The lead grows by what was asked, the cursor by what was played: 400 asked with room for 300
    // gives r = 556 and nextWrite = 556 + 400 = 956.
    const Case cases[] = {
        {"shorter slice", 2, 512, 100, 100, 256, 256 + 100 + 256},
        {"longer slice grows the lead", 2, 512, 400, 400, 400, 256 + 400 + 400},
        {"asks more than the room", 2, 300, 400, 300, 400, 256 + 300 + 400},
        {"one buffer gets the ring alone", 1, 512, 256, 256, 256, 256 + 256 + 256},
        {"no buffer plays nothing", 0, 512, 256, 0, 256, 256 + 256},
        {"zero frames", 2, 512, 0, 0, 256, 256 + 256},
    };
    for (const Case& c : cases) {
        resetRingState();
        numberTheRing();
        Slice learn(256);
        learn.play(256);
        Slice slice(c.room, c.buffers);
        slice.play(c.asked);
        EXPECT_EQ(audio::r, 256 + static_cast<int32_t>(c.played)) << c.what;
        EXPECT_EQ(audio::numFrames, c.numFramesAfter) << c.what;
        EXPECT_EQ(audio::nextWrite.load(), c.nextWriteAfter) << c.what;
        for (uint32_t i = 0; i < c.played; ++i) {
            ASSERT_EQ(slice.leftChannel[i], static_cast<float>(256 + i)) << c.what;
        }
        // With 300 played into a room of 300, this index falls in the spare frames.
        EXPECT_EQ(slice.leftChannel[c.played], Slice::kMarker) << c.what;
        const float secondChannel = c.buffers >= 2 && c.played > 0 ? 256.0f : Slice::kMarker;
        EXPECT_EQ(slice.rightChannel[0], secondChannel) << c.what;
        // What was not played must stay in the ring; with nothing played, entry 256 itself is
        // still there.
        EXPECT_EQ(entry(256 + static_cast<int32_t>(c.played)), static_cast<float>(256 + c.played))
            << c.what;
    }
}

TEST_F(PumpTest, ANullBufferListOrBufferPlaysNothing) {
    Slice learn(256);
    learn.play(256);
    uint32_t flags = 0;
    EXPECT_EQ(audio::genOneSlice(nullptr, &flags, nullptr, 0, 256, nullptr), 0);
    audio::AudioBuffer noData[2] = {{nullptr, 256}, {nullptr, 256}};
    audio::AudioBufferList list{2, noData};
    EXPECT_EQ(audio::genOneSlice(nullptr, &flags, nullptr, 0, 256, &list), 0);
    EXPECT_EQ(audio::r, 256);
    EXPECT_EQ(audio::nextWrite.load(), 512);
}

// The count does not fit an int32_t. The lead stops at the ring's length, a whole turn, so
// nextWrite comes out equal to r: 256 + 512 = 768 for both.
TEST_F(PumpTest, AHugeFrameCountNeverTakesTheCursorsOutOfTheRing) {
    Slice learn(256);
    learn.play(256);
    Slice slice(512);
    slice.play(4'000'000'000u);
    EXPECT_EQ(audio::numFrames, audio::kRingLength);
    EXPECT_EQ(audio::r, 768);
    EXPECT_EQ(audio::nextWrite.load(), 768);
}

TEST_F(PumpTest, PlayingClearsSoEachNotePlaysOnce) {
    resetRingState();
    Generator gen;
    gen.render(440.0);
    const float second = entry(1);
    // The first note's own sample at the place where the second note's sample 1 will be added.
    const float under = entry(1025);
    Slice first(512);
    first.play(512);
    EXPECT_EQ(bits(first.leftChannel[1]), bits(second));
    // A note rendered now begins one whole slice after what the next slice plays.
    EXPECT_EQ(audio::nextWrite.load(), 1024);
    gen.render(440.0);
    Slice next(512);
    next.play(512);
    for (uint32_t i = 0; i < 512; ++i) {
        ASSERT_EQ(entry(512 + static_cast<int32_t>(i)), 0.0f);
    }
    // Rendering adds to what the ring holds: the second note starts at 1024, and the slice just
    // played ended at 1023, so the sum is still there.
    EXPECT_EQ(bits(entry(1025)), bits(under + second));
    Slice againAtZero(512);
    // Moves the cursor back to entries already played, which must now give silence instead of the
    // first note again.
    audio::r = 0;
    againAtZero.play(512);
    EXPECT_EQ(bits(againAtZero.leftChannel[1]), bits(0.0f));
}

}  // namespace
