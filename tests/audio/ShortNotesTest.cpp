// The short notes the output's callback plays from MIDI are the ring's short notes, sample for
// sample, begun at their frame; and in Short mode the callback's MIDI plays them.
#include <gtest/gtest.h>

#include <cstdint>
#include <vector>

#include "audio/Generator.h"
#include "audio/ShortNote.h"
#include "audio/voices/CallbackMidi.h"
#include "audio/voices/KeptShortNotes.h"
#include "audio/voices/ShortNotes.h"
#include "tests/audio/RingState.h"

namespace {

using audio::kShortNoteLength;
using audio::voices::KeptShortNotes;
using audio::voices::ShortNotes;

// What Generator::render writes into an all-zero ring for a note of `freq` at the volume.
std::vector<float> ringNote(double freq, double volume) {
    resetRingState();
    audio::volume = volume;
    Generator gen;
    gen.render(freq);
    std::vector<float> note;
    for (int32_t i = 0; i < kShortNoteLength; ++i) {
        note.push_back(entry(i));
    }
    resetRingState();
    return note;
}

// `total` frames of the notes, rendered slice by slice into silence.
std::vector<float> renderSlices(ShortNotes& notes, uint32_t slice, uint32_t total) {
    std::vector<float> left(total, 0.0f);
    std::vector<float> right(total, 0.0f);
    for (uint32_t done = 0; done < total; done += slice) {
        notes.render(left.data() + done, right.data() + done, slice, slice);
    }
    EXPECT_EQ(left, right);
    return left;
}

TEST(ShortNotes, ANoteIsTheRingsNoteBegunAtItsFrame) {
    const struct {
        double freq;
        double volume;
        uint32_t slice;
        uint32_t frame;
    } cases[] = {
        {440.0, 20.0, 64, 0},     {440.0, 20.0, 64, 37}, {330.0, 5.0, 256, 255},
        {14999.0, 50.0, 1024, 5}, {22.0, 20.0, 7, 3},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message()
                     << c.freq << " Hz, slices of " << c.slice << ", frame " << c.frame);
        const std::vector<float> expected = ringNote(c.freq, c.volume);
        ShortNotes notes;
        ASSERT_TRUE(notes.start(c.freq, c.volume, c.frame));
        const uint32_t total = (c.frame + kShortNoteLength + 2 * c.slice) / c.slice * c.slice;
        const std::vector<float> heard = renderSlices(notes, c.slice, total);
        for (uint32_t i = 0; i < total; ++i) {
            const bool inNote = i >= c.frame && i < c.frame + kShortNoteLength;
            // Bit for bit: the ring's entries are the same float sums of the same samples.
            ASSERT_EQ(bits(heard[i]), bits(inNote ? expected[i - c.frame] : 0.0f)) << "frame " << i;
        }
    }
}

TEST(ShortNotes, TwoNotesOfOneFrameAddUpAsInTheRing) {
    const std::vector<float> one = ringNote(440.0, 20.0);
    ShortNotes notes;
    ASSERT_TRUE(notes.start(440.0, 20.0, 10));
    ASSERT_TRUE(notes.start(440.0, 20.0, 10));
    const std::vector<float> heard = renderSlices(notes, 64, 64 * 112);
    for (int32_t i = 0; i < kShortNoteLength; ++i) {
        ASSERT_EQ(heard[static_cast<std::size_t>(i) + 10], 2.0f * one[static_cast<std::size_t>(i)]);
    }
}

// At another device rate the ring's frames of a slice are fewer or more than the device's; the
// note begins at its frame counted at the ring's rate, and only the left channel is the ring's.
TEST(ShortNotes, AtAnotherRateANoteBeginsAtItsFrameInTheRingsFrames) {
    const struct {
        uint32_t ringFrames;
        uint32_t deviceFrames;
        uint32_t frame;
        uint32_t ringFrame;
    } cases[] = {{59, 64, 32, 29}, {59, 64, 63, 58}, {256, 128, 100, 200}, {59, 64, 500, 58}};
    for (const auto& c : cases) {
        SCOPED_TRACE(testing::Message() << c.frame << " of " << c.deviceFrames);
        ShortNotes notes;
        ASSERT_TRUE(notes.start(440.0, 20.0, c.frame));
        std::vector<float> ring(c.ringFrames, 0.0f);
        notes.render(ring.data(), nullptr, c.ringFrames, c.deviceFrames);
        // The first sample is 0.0, the second is not.
        for (uint32_t i = 0; i < c.ringFrames; ++i) {
            EXPECT_EQ(ring[i] != 0.0f, i > c.ringFrame) << "frame " << i;
        }
    }
}

TEST(ShortNotes, AFullPoolRefusesANoteUntilOneEnds) {
    ShortNotes notes;
    for (uint32_t n = 0; n < ShortNotes::kCapacity; ++n) {
        ASSERT_TRUE(notes.start(440.0, 20.0, 0)) << n;
    }
    EXPECT_FALSE(notes.start(440.0, 20.0, 0));
    renderSlices(notes, 256, 256 * 28);  // 7168 frames: every note is over
    EXPECT_TRUE(notes.start(440.0, 20.0, 0));
}

// As clearing the ring silences its notes: the rest of each note is gone, a later one plays.
TEST(ShortNotes, SilenceEndsEveryNoteSounding) {
    ShortNotes notes;
    ASSERT_TRUE(notes.start(440.0, 20.0, 0));
    std::vector<float> slice(64, 0.0f);
    notes.render(slice.data(), nullptr, 64, 64);
    notes.silence();
    EXPECT_EQ(renderSlices(notes, 64, 640), std::vector<float>(640, 0.0f));
    ASSERT_TRUE(notes.start(440.0, 20.0, 0));
    EXPECT_NE(renderSlices(notes, 64, 640), std::vector<float>(640, 0.0f));
}

// How the output asks for a note's slices: ringFrames of the ring's samples for deviceFrames
// of the device's, the note started `frame` device frames into the first.
struct Slices {
    uint32_t ringFrames;
    uint32_t deviceFrames;
    uint32_t frame;
};

// One note played alone until it is over, and the same bits as the ring's note expected from
// its frame brought to the ring's frames on, silence before. `overlapSlices`, when not 0,
// starts a second note of the same key that many slices after the first, at the same frame.
void expectTheRingsNote(ShortNotes& notes, double freq, double volume, Slices slices,
                        uint32_t overlapSlices = 0) {
    SCOPED_TRACE(testing::Message() << freq << " Hz at " << volume << ", frame " << slices.frame
                                    << " of " << slices.deviceFrames);
    const std::vector<float> one = ringNote(freq, volume);
    const uint32_t from = slices.frame * slices.ringFrames / slices.deviceFrames;
    const uint32_t overlapAt = overlapSlices * slices.ringFrames;
    const uint32_t total = from + overlapAt + kShortNoteLength + slices.ringFrames;
    std::vector<float> heard(total + slices.ringFrames, 0.0f);
    ASSERT_TRUE(notes.start(freq, volume, slices.frame));
    for (uint32_t done = 0, slice = 0; done < total; done += slices.ringFrames, ++slice) {
        if (overlapSlices != 0 && slice == overlapSlices) {
            ASSERT_TRUE(notes.start(freq, volume, slices.frame));
        }
        notes.render(heard.data() + done, nullptr, slices.ringFrames, slices.deviceFrames);
    }
    const auto sample = [&](int64_t i) {
        return i >= 0 && i < kShortNoteLength ? one[static_cast<std::size_t>(i)] : 0.0f;
    };
    for (uint32_t i = 0; i < heard.size(); ++i) {
        const int64_t first = int64_t{i} - from;
        float expected = 0.0f + sample(first);
        if (overlapSlices != 0) {
            expected += sample(first - overlapAt);
        }
        ASSERT_EQ(bits(heard[i]), bits(expected)) << "ring frame " << i;
    }
}

constexpr Slices kAtTheRingsRate{64, 64, 37};
constexpr Slices kAt48kHz{235, 256, 100};  // 256 frames at 48 kHz are 235.2 of the ring's

// A note played again adds the samples kept from its first time; a note of another volume is
// another note; a store full of other notes replaces the one used longest ago, and that one is
// made again. Every time the bits are the ring's.
TEST(ShortNotes, ANotePlayedAgainAddsTheBitsOfItsFirstTime) {
    for (const Slices slices : {kAtTheRingsRate, kAt48kHz}) {
        ShortNotes notes;
        const struct {
            double freq;
            double volume;
        } played[] = {{440.0, 20.0}, {440.0, 20.0}, {440.0, 35.0}, {440.0, 20.0}, {440.0, 35.0}};
        for (const auto& note : played) {
            expectTheRingsNote(notes, note.freq, note.volume, slices);
        }
        for (uint32_t n = 0; n <= KeptShortNotes::kNotesKept; ++n) {
            expectTheRingsNote(notes, 200.0 + n, 20.0, slices);
        }
        for (const double again : {200.0, 200.0 + KeptShortNotes::kNotesKept, 201.0, 200.0}) {
            expectTheRingsNote(notes, again, 20.0, slices);
        }
    }
}

// A second note of a key starts while the first still sounds: while the first is being kept,
// and again once it is kept; then the key alone is still the ring's note.
TEST(ShortNotes, TwoNotesOfOneKeyOverlapAsInTheRing) {
    for (const Slices slices : {kAtTheRingsRate, kAt48kHz}) {
        ShortNotes notes;
        expectTheRingsNote(notes, 330.0, 20.0, slices, 20);
        expectTheRingsNote(notes, 330.0, 20.0, slices);
        expectTheRingsNote(notes, 330.0, 20.0, slices, 25);
        expectTheRingsNote(notes, 330.0, 20.0, slices);
    }
}

// A note cut short while it was being kept leaves nothing kept: played again it is whole.
TEST(ShortNotes, ANoteCutShortIsWholeTheNextTime) {
    for (const bool byReset : {false, true}) {
        SCOPED_TRACE(byReset ? "reset" : "silence");
        ShortNotes notes;
        ASSERT_TRUE(notes.start(440.0, 20.0, 0));
        renderSlices(notes, 64, 64 * 40);
        if (byReset) {
            notes.reset();
        } else {
            notes.silence();
        }
        expectTheRingsNote(notes, 440.0, 20.0, kAtTheRingsRate);
        expectTheRingsNote(notes, 440.0, 20.0, kAtTheRingsRate);
    }
}

// In Short mode a note-on of a key that sounds plays the key's short note at its frame, at the
// engine's volume, and the main thread is told it started and at what frequency; a key above
// the cutoff, and any key before the keys were first published, are the main thread's.
TEST(ShortNotes, InShortModeTheCallbacksMidiPlaysTheKeysShortNote) {
    auto engine = audio::voices::VoiceEngine::create();
    ASSERT_TRUE(engine->prepare(44100.0));
    engine->setVolume(35.0);
    audio::voices::CallbackMidi midi(*engine);
    midi.setMode(audio::voices::NoteMode::Short);
    const uint8_t noteOn[] = {0x90, 36 + 4, 100};
    midi.play(noteOn, 3, 0);
    audio::voices::KeyFrequencies keys{};
    keys.fill(330.0);
    keys[5] = 15000.5;
    engine->publishKeys(keys);
    const uint8_t aboveCutoff[] = {0x90, 36 + 5, 100};
    midi.play(aboveCutoff, 3, 0);
    midi.play(noteOn, 3, 20);

    audio::voices::PlayedMidi told[3];
    for (auto& one : told) {
        ASSERT_TRUE(midi.popPlayed(one));
    }
    const struct {
        uint8_t key;
        bool started;
        double frequency;
    } expected[] = {{4, false, 0.0}, {5, false, 0.0}, {4, true, 330.0}};
    for (std::size_t i = 0; i < 3; ++i) {
        EXPECT_EQ(told[i].kind, audio::voices::PlayedMidi::Kind::NoteOn) << i;
        EXPECT_EQ(told[i].key, expected[i].key) << i;
        EXPECT_FALSE(told[i].voiced) << i;
        EXPECT_EQ(told[i].started, expected[i].started) << i;
        EXPECT_EQ(told[i].frequency, expected[i].frequency) << i;
    }

    const std::vector<float> expectedNote = ringNote(330.0, 35.0);
    const std::vector<float> heard = renderSlices(midi.shortNotes(), 64, 64 * 112);
    for (int32_t i = 0; i < kShortNoteLength; ++i) {
        ASSERT_EQ(heard[static_cast<std::size_t>(i) + 20],
                  expectedNote[static_cast<std::size_t>(i)])
            << "frame " << i + 20;
    }
    EXPECT_EQ(heard[19], 0.0f);
}

}  // namespace
