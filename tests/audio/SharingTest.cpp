#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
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
namespace {

struct Note {
    int32_t at;
    double freq;
    double volume;
};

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
        Note note{0, freq(random), volume(random)};
        audio::volume = note.volume;
        gen.render(note.freq);
        note.at = (audio::w - 7056 + audio::kRingLength) % audio::kRingLength;
        notes.push_back(note);
    }
    const int64_t end = int64_t{notes.back().at} + 7056 + int64_t{kSlice};
    while (framesPlayed.load() < end) {
        std::this_thread::sleep_for(std::chrono::milliseconds(5));
    }
    draining.store(false);
    audioThread.join();
    ASSERT_LT(framesPlayed.load(), audio::kRingLength);  // the ring did not wrap: index = time

    resetRingState();
    for (const Note& note : notes) {
        audio::nextWrite.store(note.at);
        audio::volume = note.volume;
        gen.render(note.freq);
    }
    for (int64_t i = 0; i < framesPlayed.load(); ++i) {
        ASSERT_EQ(bits(played[static_cast<std::size_t>(i)]), bits(entry(static_cast<int32_t>(i))))
            << "frame " << i;
    }
}

}  // namespace
