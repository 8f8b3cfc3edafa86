/*
 * Tests a resampler from 44100 Hz to other rates, mainly by comparing its output with the exact
 * sine at the new rate. The order of calls matters: prepare first, then for each slice ask
 * inputFramesFor how much input is due and give process exactly that many frames. The remaining
 * tests hold the input taken to the ratio of the rates, and check which conversions are refused
 * and what a wrong input count gives.
 */
#include "platform/PolyphaseResampler.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <cmath>
#include <vector>

namespace {

constexpr uint32_t kRingRate = 44100;

// Rates and frequencies are in Hz. The tone must not lie above the passband, as only tones within
// it are expected to come through unchanged.
struct Conversion {
    uint32_t outRate;
    double passband;
    double tone;
};

// A sine of amplitude 1 through the resampler in slices of changing lengths, against the same
// sine at the output's rate delayed by the resampler's delay, once the start-up has passed: the
// largest difference. It catches every fault at once: gain, ripple, images and aliases, the
// delay, and a slice's seam.
double largestError(platform::PolyphaseResampler& resampler, const Conversion& c) {
    const double step = 2.0 * M_PI * c.tone / kRingRate;
    std::vector<float> in(kRingRate);  // one second
    for (std::size_t i = 0; i < in.size(); ++i) {
        in[i] = static_cast<float>(std::sin(step * static_cast<double>(i)));
    }
    std::vector<float> out;
    std::vector<float> slice(1024);
    std::size_t at = 0;
    // Mixed lengths put the seams at changing places in the sine. None may exceed the 1024 frames
    // that slice holds.
    constexpr std::array<uint32_t, 5> kSlices = {64, 17, 256, 1, 1024};
    for (std::size_t s = 0;; ++s) {
        const uint32_t frames = kSlices[s % kSlices.size()];
        const uint32_t take = resampler.inputFramesFor(frames);
        // Stops before a slice that would read past the end of the input.
        if (at + take > in.size()) {
            break;
        }
        resampler.process(in.data() + at, take, slice.data(), frames);
        at += take;
        out.insert(out.end(), slice.begin(), slice.begin() + frames);
    }
    const double delay = resampler.delayInInputFrames();
    // Four filter lengths, converted from input to output frames, are skipped, since the filter
    // still sees the silence before the sine there.
    const double settled = 4.0 * resampler.taps() * c.outRate / kRingRate;
    double error = 0.0;
    for (std::size_t n = static_cast<std::size_t>(settled); n < out.size(); ++n) {
        // Output frame n as a time in input frames: at 96000 Hz, frame 960 falls on 960 * 44100 /
        // 96000 = 441, less the delay.
        const double inputTime = static_cast<double>(n) * kRingRate / c.outRate - delay;
        error = std::max(error, std::fabs(out[n] - std::sin(step * inputTime)));
    }
    return error;
}

TEST(PolyphaseResamplerTest, PassesEveryToneOfItsPassbandAsTheSameSineAtTheNewRate) {
    const Conversion conversions[] = {
        {48000, 15000.0, 440.0},   {48000, 15000.0, 15000.0}, {48000, 15000.0, 31.0},
        {96000, 15000.0, 7777.0},  {88200, 15000.0, 15000.0}, {192000, 15000.0, 12000.0},
        {32000, 14400.0, 14000.0}, {22050, 9922.5, 9000.0},   {8000, 3600.0, 3000.0},
    };
    for (const Conversion& c : conversions) {
        platform::PolyphaseResampler resampler;
        ASSERT_TRUE(resampler.prepare(kRingRate, c.outRate, c.passband, 8192)) << c.outRate;
        // 1e-4 is -80 dB: the filters' own stopband is lower, float rounding higher.
        EXPECT_LT(largestError(resampler, c), 1e-4) << c.outRate << " Hz, a tone of " << c.tone;
    }
}

TEST(PolyphaseResamplerTest, TakesExactlyTheInputItsOutputIsWorth) {
    platform::PolyphaseResampler resampler;
    ASSERT_TRUE(resampler.prepare(kRingRate, 48000, 15000.0, 2048));
    EXPECT_EQ(resampler.phases(), 160u);  // 48000 / 44100 = 160 / 147
    std::vector<float> in(2048, 0.0f);
    std::vector<float> out(1024);
    uint64_t taken = 0;
    uint64_t given = 0;
    for (int i = 0; i < 10000; ++i) {
        // 37 and 1024 share no factor, so every length from 1 to 1024 turns up. The longest needs
        // at most 941 input frames, well within the buffer.
        const uint32_t frames = 1 + static_cast<uint32_t>(i * 37 % 1024);
        const uint32_t take = resampler.inputFramesFor(frames);
        resampler.process(in.data(), take, out.data(), frames);
        taken += take;
        given += frames;
        // Running totals are compared, so rounding must not add up over the slices. The first
        // slice of 1 frame takes no input (147 / 160 rounds down to 0); the next, of 38, brings
        // the total to 39 * 147 / 160, which is 35.
        ASSERT_EQ(taken, given * 147 / 160) << i;
    }
}

TEST(PolyphaseResamplerTest, RefusesWhatItCannotDoWell) {
    platform::PolyphaseResampler resampler;
    EXPECT_FALSE(resampler.prepare(kRingRate, 44101, 15000.0, 2048));  // 44101 phases
    // The passband reaches half the output rate, so nothing is left between what must pass and
    // what must be stopped.
    EXPECT_FALSE(resampler.prepare(kRingRate, 16000, 8000.0, 2048));   // no room to stop
    EXPECT_FALSE(resampler.prepare(kRingRate, 0, 15000.0, 2048));
    EXPECT_FALSE(resampler.prepare(kRingRate, 48000, 0.0, 2048));
    // A refusal does not spoil the object: it can still be prepared with good values.
    EXPECT_TRUE(resampler.prepare(kRingRate, 48000, 15000.0, 2048));
}

TEST(PolyphaseResamplerTest, AMismatchedSliceGivesSilenceNotAReadPastItsInput) {
    platform::PolyphaseResampler resampler;
    ASSERT_TRUE(resampler.prepare(kRingRate, 48000, 15000.0, 64));
    std::vector<float> in(4096, 1.0f);
    // Filled with 7, so that a slice process left untouched would fail the test for silence.
    std::vector<float> out(64, 7.0f);
    const uint32_t take = resampler.inputFramesFor(64);
    resampler.process(in.data(), take + 1, out.data(), 64);
    EXPECT_TRUE(std::ranges::all_of(out, [](float s) { return s == 0.0f; }));
    // The position has not moved, so a call with the right count can still follow.
    EXPECT_EQ(resampler.inputFramesFor(64), take);  // nothing was taken
}

}  // namespace
