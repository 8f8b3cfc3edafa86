#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "audio/Generator.h"
#include "tests/audio/RingState.h"
#include "tests/support/LogCapture.h"

namespace {

constexpr int32_t kNoteLength = 7056;

class RenderTest : public ::testing::Test {
  protected:
    void SetUp() override { resetRingState(); }
    Generator gen;
};

TEST_F(RenderTest, TheA440NoteHoldsItsValuesToTheBit) {
    LogCapture log;
    gen.render(440.0);

    struct Case {
        int32_t index;
        float value;
    };
    const Case cases[] = {{0, 0.0f},           {1, 0.00284119393f}, {2, 0.011342451f},
                          {3, 0.0254369304f},  {440, 12.7173805f},  {7055, 0.00578062749f},
                          {kNoteLength, 0.0f}, {440999, 0.0f}};
    for (const Case& c : cases) {
        EXPECT_EQ(bits(entry(c.index)), bits(c.value)) << "entry " << c.index;
    }
    float largest = 0.0f;
    for (int32_t i = 0; i < kNoteLength; ++i) {
        largest = std::max(largest, std::fabs(entry(i)));
    }
    EXPECT_EQ(bits(largest), bits(19.9999943f));
    EXPECT_EQ(audio::w, kNoteLength);
    EXPECT_EQ(log.lines(), std::vector<std::string>{"gen render called with freq = 440.000000"});
}

TEST_F(RenderTest, ThePhaseIncrementIsTheQuotientTimesThePhaseConstant) {
    struct Case {
        double freq;
        double inc;
    };
    const Case cases[] = {{440.0, 0.06268937721449173}, {15000.0, 2.1371378595849455}};
    for (const Case& c : cases) {
        EXPECT_EQ((c.freq / 44100.0) * 6.28318530717974, c.inc);
        // The second entry of a note is its envelope times the sine of one increment.
        resetRingState();
        gen.render(c.freq);
        EXPECT_EQ(bits(entry(1)), bits(static_cast<float>((1 / 441.0) * 20.0 * std::sin(c.inc))));
    }
}

TEST_F(RenderTest, ANoteBeginsAtNextWriteAndWrapsAtTheRingsEnd) {
    struct Case {
        int32_t nextWrite;
        int32_t firstUntouched;  // the entry just past the note
        int32_t lastEntry;       // the note's last sample
        int32_t wAfter;
    };
    const Case cases[] = {{0, 7056, 7055, 7056},
                          {440000, 6056, 6055, 6056},
                          {433944, 0, 440999, 0},
                          {440999, 7055, 7054, 7055}};
    resetRingState();
    gen.render(440.0);
    std::vector<float> reference(kNoteLength);
    for (int32_t i = 0; i < kNoteLength; ++i) {
        reference[static_cast<std::size_t>(i)] = entry(i);
    }
    for (const Case& c : cases) {
        resetRingState();
        audio::nextWrite.store(c.nextWrite);
        gen.render(440.0);
        EXPECT_EQ(audio::w, c.wAfter) << c.nextWrite;
        EXPECT_EQ(bits(entry(c.lastEntry)), bits(reference[kNoteLength - 1])) << c.nextWrite;
        EXPECT_EQ(bits(entry(c.firstUntouched)), bits(0.0f)) << c.nextWrite;
        for (int32_t i = 0; i < kNoteLength; ++i) {
            const float got = entry((c.nextWrite + i) % audio::kRingLength);
            ASSERT_EQ(bits(got), bits(reference[static_cast<std::size_t>(i)])) << i;
        }
    }
}

// The output reads on while a note is added, as when the main thread is held up: the places
// it has read are left as they were, the rest of the note keeps its place. A slice that only
// reads up to the note's start, as one ending during any render does, skips nothing.
TEST_F(RenderTest, ANoteOvertakenByTheOutputSkipsThePlacesItRead) {
    struct Case {
        const char* what;
        int32_t start;
        int32_t readBefore;  // the read place at the note's start and at its first look
        int32_t readAfter;   // from the second look on, 256 samples in
        int32_t skippedEnd;  // the note's samples from 256 up to this one are skipped
    };
    constexpr int32_t kRing = audio::kRingLength;
    const Case cases[] = {
        {"read past the first block", 0, kRing - 64, 1000, 1000},
        {"across the ring's end", 440900, 440836, 200, 300},
        {"past the note's end", 100, 36, 100 + kNoteLength + 5, kNoteLength},
        {"a slice read up to the start", 5000, 4488, 5000, 256},
        {"the read place still", 440000, 0, 0, 256},
    };
    const std::vector<float> note(kNoteLength, 1.0f);
    for (const Case& c : cases) {
        resetRingState();
        int looks = 0;
        const int32_t after = audio::addAhead(
            note, c.start, [&] { return looks++ < 2 ? c.readBefore : c.readAfter; });
        EXPECT_EQ(after, (c.start + kNoteLength) % kRing) << c.what;
        for (int32_t i = 0; i < kNoteLength; ++i) {
            const bool skipped = i >= 256 && i < c.skippedEnd;
            ASSERT_EQ(entry((c.start + i) % kRing), skipped ? 0.0f : 1.0f) << c.what << ": " << i;
        }
    }
}

TEST_F(RenderTest, TwoNotesBeforeTheSameSliceAddUpToTwiceOne) {
    gen.render(440.0);
    std::vector<float> once(kNoteLength);
    for (int32_t i = 0; i < kNoteLength; ++i) {
        once[static_cast<std::size_t>(i)] = entry(i);
    }
    gen.render(440.0);
    for (int32_t i = 0; i < kNoteLength; ++i) {
        ASSERT_EQ(bits(entry(i)), bits(2.0f * once[static_cast<std::size_t>(i)])) << i;
    }
}

TEST_F(RenderTest, NotesAreAddedToWhatTheRingHolds) {
    // Each entry becomes the 32-bit sum of what it held and the note's sample.
    for (int32_t i = 0; i < kNoteLength; ++i) {
        audio::loopQueue[static_cast<std::size_t>(i)].store(0.1f * static_cast<float>(i % 7));
    }
    gen.render(440.0);
    const double inc = (440.0 / 44100.0) * 6.28318530717974;
    double phase = 0.0;
    for (int32_t i = 0; i < 441; ++i) {
        const float note = static_cast<float>((i / 441.0) * 20.0 * std::sin(phase));
        ASSERT_EQ(bits(entry(i)), bits(0.1f * static_cast<float>(i % 7) + note)) << i;
        phase += inc;
    }
}

TEST_F(RenderTest, OddFrequenciesAreRenderedNotRefused) {
    struct Case {
        double freq;
        const char* logLine;
        bool silent;
    };
    const Case cases[] = {{0.0, "gen render called with freq = 0.000000", true},
                          {15000.0, "gen render called with freq = 15000.000000", false},
                          {-440.0, "gen render called with freq = -440.000000", false}};
    for (const Case& c : cases) {
        resetRingState();
        audio::loopQueue[3].store(1.5f);
        LogCapture log;
        gen.render(c.freq);
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.logLine});
        EXPECT_EQ(audio::w, kNoteLength);
        if (c.silent) {
            EXPECT_EQ(bits(entry(3)), bits(1.5f));
            for (int32_t i = 0; i < kNoteLength; ++i) {
                if (i != 3) {
                    ASSERT_EQ(bits(entry(i)), bits(0.0f)) << i;
                }
            }
        }
        for (int32_t i = 0; i < kNoteLength; ++i) {
            ASSERT_LE(std::fabs(entry(i)), 20.0f + 1.5f) << i;
        }
    }
}

TEST_F(RenderTest, ANegativeFrequencyRunsItsPhaseDownwardWithoutWrapping) {
    gen.render(-440.0);
    const double inc = (-440.0 / 44100.0) * 6.28318530717974;
    // Unwrapped, the phase at sample i is i times the increment (summed step by step).
    double phase = 0.0;
    for (int32_t i = 0; i < kNoteLength; ++i) {
        double e = 20.0;
        if (i < 441) {
            e = (i / 441.0) * 20.0;
        } else if (i >= 441 + 4410) {
            e = ((2205 - (i - 4851)) / 2205.0) * 20.0;
        }
        ASSERT_EQ(bits(entry(i)), bits(static_cast<float>(e * std::sin(phase)))) << i;
        phase = phase + inc;
    }
}

TEST_F(RenderTest, AVolumeChangeAffectsOnlyLaterNotes) {
    audio::volume = 10.0;
    gen.render(440.0);
    const float before = entry(1000);
    audio::volume = 40.0;
    audio::nextWrite.store(100000);
    gen.render(440.0);
    EXPECT_EQ(bits(entry(1000)), bits(before));
    EXPECT_EQ(bits(entry(101000)), bits(4.0f * before));
}

// Kept notes are reused and the oldest makes room for a new one: either way the ring gets
// exactly the samples of a note made anew.
TEST_F(RenderTest, AKeyPlayedAgainAddsTheSamplesItAddedTheFirstTime) {
    gen.render(440.0);
    std::vector<float> first(kNoteLength);
    for (int32_t i = 0; i < kNoteLength; ++i) {
        first[static_cast<std::size_t>(i)] = entry(i);
    }
    const int othersBetween[] = {0, 63, 64, 200};
    for (const int others : othersBetween) {
        for (int n = 0; n < others; ++n) {
            gen.render(100.0 + n);
        }
        resetRingState();
        gen.render(440.0);
        for (int32_t i = 0; i < kNoteLength; ++i) {
            ASSERT_EQ(bits(entry(i)), bits(first[static_cast<std::size_t>(i)]))
                << "entry " << i << " after " << others << " other notes";
        }
    }
}

TEST_F(RenderTest, ResetClearsEveryEntryAndLeavesTheCursors) {
    audio::nextWrite.store(440000);
    gen.render(440.0);
    audio::r = 1234;
    audio::nextWrite.store(4321);
    audio::volume = 33.0;
    gen.resetLoopQueue();
    for (int32_t i = 0; i < audio::kRingLength; ++i) {
        ASSERT_EQ(bits(entry(i)), bits(0.0f)) << i;
    }
    EXPECT_EQ(audio::w, 6056);
    EXPECT_EQ(audio::r, 1234);
    EXPECT_EQ(audio::nextWrite.load(), 4321);
    EXPECT_EQ(audio::volume, 33.0);
}

}  // namespace
