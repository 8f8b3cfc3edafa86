#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <bit>
#include <chrono>
#include <cstdint>
#include <random>
#include <thread>
#include <vector>

#include "audio/Generator.h"
#include "audio/Pump.h"
#include "tests/audio/RingState.h"

// The main thread renders notes at random moments while an audio thread drains the ring slice
// by slice, at the pace of a 64-frame output. What it plays must equal the offline sum of the
// notes at the places where they were put: nothing lost, nothing played twice. Run under the
// ThreadSanitizer build this also shows that no access races.
//
// A note is written one slice ahead of the drain; a main thread held up longer than a slice
// (a busy machine) is overtaken, and the frames the drain read before the note was all written
// play without it, as on any machine so loaded. Those frames, known by the drain's frame count
// when the note was written, hold the sum with the note or without it, never anything else.
namespace {

struct Note {
    int32_t at;
    double freq;
    double volume;
    int64_t drainedAfter;  // frames played once the note was written
};

constexpr int32_t kNoteFrames = 7056;

// The ring as the notes, all but `left` (-1: none), rendered offline into a fresh one.
std::vector<uint32_t> offlineSum(Generator& gen, const std::vector<Note>& notes, int64_t frames,
                                 int left) {
    resetRingState();
    for (std::size_t n = 0; n < notes.size(); ++n) {
        if (static_cast<int>(n) != left) {
            audio::nextWrite.store(notes[n].at);
            audio::volume = notes[n].volume;
            gen.render(notes[n].freq);
        }
    }
    std::vector<uint32_t> sum(static_cast<std::size_t>(frames));
    for (int64_t i = 0; i < frames; ++i) {
        sum[static_cast<std::size_t>(i)] = bits(entry(static_cast<int32_t>(i)));
    }
    return sum;
}

TEST(SharingTest, WhatThePumpPlaysIsTheSumOfTheNotesWhereTheyWerePut) {
    resetRingState();
    constexpr uint32_t kSlice = 64;
    constexpr auto kSlicePeriod = std::chrono::microseconds(1451);
    std::vector<float> played(audio::kRingLength, 0.0f);
    std::vector<float> secondChannel(kSlice);
    std::atomic<int64_t> framesPlayed{0};
    std::atomic<bool> draining{true};

    std::thread audioThread([&] {
        auto next = std::chrono::steady_clock::now();
        int64_t frames = 0;
        while (draining.load() && frames + kSlice <= audio::kRingLength) {
            audio::AudioBuffer buffers[2] = {{played.data() + frames, kSlice},
                                             {secondChannel.data(), kSlice}};
            audio::AudioBufferList list{2, buffers};
            uint32_t flags = 0;
            audio::genOneSlice(nullptr, &flags, nullptr, 0, kSlice, &list);
            frames += kSlice;
            framesPlayed.store(frames);
            next += kSlicePeriod;
            std::this_thread::sleep_until(next);
        }
    });

    Generator gen;
    while (audio::nextWrite.load() == 0) {
        std::this_thread::yield();  // the first note then has its slice of lead
    }
    std::mt19937 random(20240611);
    std::uniform_real_distribution<double> freq(100.0, 3000.0);
    std::uniform_real_distribution<double> volume(5.0, 50.0);
    std::uniform_int_distribution<int> pauseUs(0, 20000);
    std::vector<Note> notes;
    for (int i = 0; i < 60; ++i) {
        std::this_thread::sleep_for(std::chrono::microseconds(pauseUs(random)));
        Note note{0, freq(random), volume(random), 0};
        audio::volume = note.volume;
        gen.render(note.freq);
        note.drainedAfter = framesPlayed.load();
        note.at = (audio::w - kNoteFrames + audio::kRingLength) % audio::kRingLength;
        notes.push_back(note);
    }
    const int64_t end = int64_t{notes.back().at} + kNoteFrames + int64_t{kSlice};
    while (framesPlayed.load() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    draining.store(false);
    audioThread.join();
    ASSERT_LT(framesPlayed.load(), audio::kRingLength);  // the ring did not wrap: index = time

    const int64_t frames = framesPlayed.load();
    const std::vector<uint32_t> all = offlineSum(gen, notes, frames, -1);
    int overtaken = 0;
    for (std::size_t n = 0; n < notes.size(); ++n) {
        // The slice under way when the note was written was read before it, in part or whole.
        const int64_t readBefore = notes[n].drainedAfter + int64_t{kSlice};
        if (readBefore <= notes[n].at) {
            continue;
        }
        ++overtaken;
        const std::vector<uint32_t> without = offlineSum(gen, notes, frames, static_cast<int>(n));
        const int64_t until = std::min(readBefore, int64_t{notes[n].at} + kNoteFrames);
        for (int64_t i = notes[n].at; i < until; ++i) {
            const auto at = static_cast<std::size_t>(i);
            if (bits(played[at]) == without[at]) {
                played[at] = std::bit_cast<float>(all[at]);  // read before the note came
            }
        }
    }
    for (int64_t i = 0; i < frames; ++i) {
        ASSERT_EQ(bits(played[static_cast<std::size_t>(i)]), all[static_cast<std::size_t>(i)])
            << "frame " << i << " (" << overtaken << " notes overtaken by the drain)";
    }
}

}  // namespace
