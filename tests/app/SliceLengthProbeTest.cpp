/*
 * Drives a SliceLengthProbe with made-up times and underrun counts, so nothing has to play or
 * wait. Each start hands the probe a base count and a time; a later decide() measures a new count
 * and time against them, and frames() and settled() then tell the outcome. The tests take single
 * decisions, the limit of one decision per start, and a chain of starts that ends when a length
 * holds.
 */
#include "app/SliceLengthProbe.h"

#include <gtest/gtest.h>

#include <cstdint>

namespace {

constexpr int64_t kStartMs = 1000;

TEST(SliceLengthProbe, UnderrunsInTheFirstSecondsDoubleTheLengthAQuietStartKeepsIt) {
    struct Case {
        uint32_t frames;
        uint64_t underrunsAtStart, underrunsSeen;
        int64_t seenAfterMs;
        bool decided;
        uint32_t next;
        bool settled;
    };
    // A quiet start is decided only from 2000 ms on: 1999 leaves it open. 600 with an underrun
    // goes to 1024, not 1200, and stays unsettled, as 1024 has yet to be tried; 1024 with an
    // underrun has nothing longer to go to and settles.
    const Case cases[] = {
        {64, 0, 0, 500, false, 64, false},    {64, 0, 0, 1999, false, 64, false},
        {64, 0, 0, 2000, true, 64, true},     {64, 0, 1, 500, true, 128, false},
        {64, 0, 1, 0, true, 128, false},      {128, 0, 40, 1500, true, 256, false},
        {64, 7, 7, 2500, true, 64, true},     {64, 7, 8, 2500, true, 128, false},
        {512, 0, 3, 1000, true, 1024, false}, {1024, 0, 1, 1000, true, 1024, true},
        {1024, 0, 0, 2000, true, 1024, true}, {600, 0, 1, 100, true, 1024, false},
        {10, 0, 0, 2000, true, 64, true},     {5000, 0, 1, 100, true, 1024, true},
        {64, 3, 2, 2000, true, 64, true},  // a count below the start's is no underrun
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frames << " frames, " << c.underrunsAtStart << " -> "
                                        << c.underrunsSeen << " after " << c.seenAfterMs << " ms");
        SliceLengthProbe probe(c.frames);
        probe.started(c.underrunsAtStart, kStartMs);
        EXPECT_EQ(probe.decide(c.underrunsSeen, kStartMs + c.seenAfterMs), c.decided);
        EXPECT_EQ(probe.frames(), c.next);
        EXPECT_EQ(probe.settled(), c.settled);
    }
}

TEST(SliceLengthProbe, DecidesOncePerStartAndNeverBeforeOne) {
    SliceLengthProbe probe;
    EXPECT_EQ(probe.frames(), 64U);
    EXPECT_FALSE(probe.decide(5, kStartMs + 100));  // not started: nothing played
    probe.started(0, kStartMs);
    EXPECT_TRUE(probe.decide(1, kStartMs + 500));
    EXPECT_FALSE(probe.decide(9, kStartMs + 1000));  // the next length waits for a start
    EXPECT_EQ(probe.frames(), 128U);
}

TEST(SliceLengthProbe, LengthensStartByStartUntilALengthHolds) {
    struct Start {
        uint64_t underruns;
        uint32_t next;
        bool settled;
    };
    const Start starts[] = {{2, 128, false}, {1, 256, false}, {0, 256, true}};
    SliceLengthProbe probe;
    int64_t now = kStartMs;
    uint64_t counted = 0;  // one output, its count growing across starts
    for (const Start& start : starts) {
        // The base is the running total, so the third start goes from 3 to 3 and counts as quiet,
        // whatever came before it.
        probe.started(counted, now);
        counted += start.underruns;
        now += SliceLengthProbe::kIntervalMs;
        EXPECT_TRUE(probe.decide(counted, now));
        EXPECT_EQ(probe.frames(), start.next);
        EXPECT_EQ(probe.settled(), start.settled);
    }
    probe.started(counted, now);  // settled: nothing more to decide
    EXPECT_FALSE(probe.decide(counted + 5, now + 100));
    EXPECT_EQ(probe.frames(), 256U);
}

}  // namespace
