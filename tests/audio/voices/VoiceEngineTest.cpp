/*
 * Plays notes through a probe around the voice engine and checks the two things that come back:
 * the rendered samples and the reports of notes started, refused or ended. The tests that play
 * follow one path: set keys and sound, queue note events, call play so that they are rendered,
 * then measure. The rendered samples and reports pile up in the probe across plays, so the size of
 * probe.left between two plays serves as a frame mark, to be compared with the frames in the
 * reports. No engine is shared between tests, so their order does not matter.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <limits>
#include <random>

#include "audio/voices/Level.h"
#include "tests/audio/voices/EngineProbe.h"

namespace audio::voices {
namespace {

using test::EngineProbe;
using test::frequencyOf;

constexpr double kFullVoice = kDefaultVolume * kVoiceShare;  // a voice's peak at velocity 127

// Counting, rather than finding, lets a test demand exactly one report for an id, or none, so a
// duplicate fails too.
int countReports(const std::vector<NoteReport>& reports, NoteReport::Kind kind, uint32_t id) {
    return static_cast<int>(std::count_if(reports.begin(), reports.end(), [&](const auto& r) {
        return r.kind == kind && r.id == id;
    }));
}

// Gives the first match in order of arrival, or null if there is none. The pointer goes into the
// vector itself, so it must be used before another play can add reports and move them.
const NoteReport* findReport(const std::vector<NoteReport>& reports, NoteReport::Kind kind,
                             uint32_t id) {
    for (const NoteReport& report : reports) {
        if (report.kind == kind && report.id == id) {
            return &report;
        }
    }
    return nullptr;
}

TEST(VoiceEngineTest, HeldNoteSoundsUntilReleasedThenReleases) {
    EngineProbe probe;
    probe.on(1, 0);
    probe.play(1.0);
    const std::size_t held = probe.left.size();
    // Measured from 0.5 s, well past the attack, so only the steady level counts.
    EXPECT_NEAR(probe.peak(probe.frames(0.5), held), kFullVoice, 0.01);
    EXPECT_NEAR(frequencyOf(probe.left, probe.frames(0.1), held, probe.rate), 440.0, 0.01);
    EXPECT_EQ(findReport(probe.reports, NoteReport::Kind::Ended, 1), nullptr);

    probe.off(1);
    probe.play(0.3);
    const NoteReport* ended = findReport(probe.reports, NoteReport::Kind::Ended, 1);
    ASSERT_NE(ended, nullptr);
    EXPECT_EQ(ended->why, NoteReport::Why::Released);
    // The release lasts its 150 ms from the note-off's frame, and silence follows.
    EXPECT_EQ(ended->frame, held + probe.frames(VoiceEngine::kDefaultReleaseSeconds));
    // The two bounds pin the fade from both ends: hardly begun in its first 10 ms, nearly done in
    // the last 10 of its 150 ms. An instant cut would fail the first, a fade ending in a jump the
    // second.
    EXPECT_GT(probe.peak(held, held + probe.frames(0.01)), 0.9 * kFullVoice);
    EXPECT_LT(probe.peak(held + probe.frames(0.14), ended->frame), 0.1 * kFullVoice);
    // Exactly 0, with no tolerance: an ended voice must add nothing at all to the output.
    EXPECT_EQ(probe.peak(ended->frame, probe.left.size()), 0.0);
    EXPECT_EQ(probe.left, probe.right);
}

TEST(VoiceEngineTest, VelocityMapsToLevelByTheSquareLaw) {
    struct Case {
        int32_t velocity;
        double level;
    };
    // The level is (velocity / 127) squared: 64 gives 4096 / 16129 = 0.25395. Velocities outside 1
    // to 127 are clamped, so 0 sounds like 1 and 200 like 127.
    const Case cases[] = {{127, 1.0},     {64, 0.25395}, {32, 0.063488},    {1, 6.2000e-5},
                          {0, 6.2000e-5}, {200, 1.0},    {100, 0.620001240}};
    for (const Case& c : cases) {
        EXPECT_NEAR(velocityLevel(c.velocity), c.level, 1e-5) << c.velocity;
        EngineProbe probe;
        probe.on(1, 0, c.velocity);
        probe.play(0.2);
        // The bound has a fixed part for the quiet cases and a relative one for the loud: at level
        // 1 it is 0.0011, at velocity 1 almost wholly the fixed 0.0001.
        EXPECT_NEAR(probe.peak(probe.frames(0.1), probe.left.size()) / kFullVoice, c.level,
                    1e-4 + 1e-3 * c.level)
            << c.velocity;
    }
}

TEST(VoiceEngineTest, TenNotesAtFullVelocityStayBelowFullScaleAtTheDefaultVolume) {
    EngineProbe probe;
    probe.engine->setTimbre(Timbre::Harmonics16);
    for (int32_t key = 0; key < 10; ++key) {
        // Keys at 110, 220 ... 1100 Hz are all multiples of 110 Hz, so the steady sum repeats
        // every 1/110 s and half a second covers its peak many times.
        probe.setKey(key, 110.0 * (key + 1));
        probe.on(static_cast<uint32_t>(key), key);
    }
    probe.play(0.5);
    // The output stage's fixed gain is 1/64.
    EXPECT_LT(probe.peak(0, probe.left.size()) / 64.0, 1.0);
    // The lower bound keeps the test from passing on silence or on lost notes.
    EXPECT_GT(probe.peak(0, probe.left.size()) / 64.0, 0.3);
}

TEST(VoiceEngineTest, VolumeScalesTheVoices) {
    for (const double volume : {5.0, 20.0, 50.0}) {
        EngineProbe probe;
        probe.engine->setVolume(volume);
        probe.on(1, 0);
        probe.play(0.2);
        EXPECT_NEAR(probe.peak(probe.frames(0.1), probe.left.size()), volume * kVoiceShare,
                    1e-3 * volume);
    }
}

TEST(VoiceEngineTest, KeysAboveTheCutoffOrNotFiniteAreRefusedAndReleaseOnRetuning) {
    // One value just past the cutoff and the three that are not finite. NaN needs its own case,
    // since every ordering comparison with it is false.
    for (const double frequency :
         {15000.5, std::numeric_limits<double>::infinity(),
          -std::numeric_limits<double>::infinity(), std::numeric_limits<double>::quiet_NaN()}) {
        EngineProbe probe;
        probe.setKey(1, frequency);
        probe.on(1, 1);
        // Key 0 still has a playable frequency here, so this note starts and shows that refusing
        // note 1 does not affect others. It is then held while its key is retuned to the bad
        // value.
        probe.on(2, 0);
        probe.play(0.1);
        EXPECT_EQ(countReports(probe.reports, NoteReport::Kind::Refused, 1), 1) << frequency;
        EXPECT_EQ(countReports(probe.reports, NoteReport::Kind::Started, 2), 1) << frequency;

        probe.setKey(0, frequency);
        probe.play(0.3);
        const NoteReport* ended = findReport(probe.reports, NoteReport::Kind::Ended, 2);
        ASSERT_NE(ended, nullptr) << frequency;
        EXPECT_EQ(ended->why, NoteReport::Why::Retuned);
        EXPECT_EQ(probe.peak(ended->frame, probe.left.size()), 0.0);
    }
}

TEST(VoiceEngineTest, RetunedNoteGlidesFromTheOldFrequencyToTheNewOverTheGlideTime) {
    for (const double glide : {0.03, 0.1, 0.0}) {
        EngineProbe probe;
        probe.engine->setGlide(glide);
        probe.on(1, 0);
        probe.play(0.2);
        const std::size_t change = probe.left.size();
        probe.setKey(0, 660.0);
        probe.play(0.4);
        const std::size_t glideEnd = change + probe.frames(glide);
        EXPECT_NEAR(frequencyOf(probe.left, change - probe.frames(0.1), change, probe.rate), 440.0,
                    0.01);
        // The 32 frames leave a short margin after the glide's end. With a glide of 0 the end is
        // the change itself, so this also checks the plain jump.
        EXPECT_NEAR(
            frequencyOf(probe.left, glideEnd + 32, glideEnd + probe.frames(0.2), probe.rate), 660.0,
            0.01)
            << glide;
        if (glide > 0.0) {
            // Equal steps of pitch: halfway through, the geometric mean of the two.
            const std::size_t middle = change + probe.frames(glide / 2);
            const double midway = frequencyOf(probe.left, middle - probe.frames(0.004),
                                              middle + probe.frames(0.004), probe.rate);
            // The geometric mean is about 538.9 Hz, while a glide linear in Hz would be at 550 Hz
            // halfway, 11 Hz off and outside the tolerance of 6.
            EXPECT_NEAR(midway, std::sqrt(440.0 * 660.0), 6.0) << glide;
            EXPECT_LT(frequencyOf(probe.left, change, change + probe.frames(glide / 4), probe.rate),
                      midway);
        }
    }
}

// No step between neighbouring samples is larger than the steady note's own largest one.
TEST(VoiceEngineTest, NoClickAtStartEndStealingOrGlide) {
    for (const Timbre timbre : {Timbre::Sine, Timbre::Harmonics8, Timbre::Harmonics16}) {
        EngineProbe probe;
        probe.engine->setTimbre(timbre);
        probe.setKey(1, 0.0);  // a silent key, to fill the pool with
        probe.setKey(2, 880.0);
        probe.on(1, 0);
        probe.play(0.3);
        // The yardstick for the checks at 440 Hz, taken from 0.1 s on so that the attack is not in
        // it.
        const double steady = probe.largestStep(probe.frames(0.1), probe.frames(0.3));
        EXPECT_LE(probe.largestStep(0, probe.frames(0.1)), steady * 1.001) << "start";

        probe.setKey(0, 880.0);  // glide up an octave
        std::size_t from = probe.play(0.2);
        probe.engine->setGlide(0.0);
        probe.setKey(0, 440.0);  // and jump back
        probe.play(0.2);
        // An octave up, the same waveform runs twice as fast and its steps are up to twice as
        // large, hence the factor 2. The window spans both the glide up and the jump back.
        EXPECT_LE(probe.largestStep(from, probe.left.size()), 2.0 * steady * 1.001) << "glide";

        // The note is the oldest of 65: the last steals it.
        for (uint32_t id = 2; id <= VoiceEngine::kPolyphony + 1; ++id) {
            probe.on(id, 1);
        }
        from = probe.play(0.1);
        const NoteReport* stolen = findReport(probe.reports, NoteReport::Kind::Ended, 1);
        ASSERT_NE(stolen, nullptr);
        EXPECT_EQ(stolen->why, NoteReport::Why::Stolen);
        EXPECT_EQ(stolen->frame, from + probe.frames(VoiceEngine::kStealSeconds));
        // Starting one frame early includes the step from the last sample before the steal to the
        // first one after it.
        EXPECT_LE(probe.largestStep(from - 1, probe.left.size()), steady * 1.001) << "steal";
        EXPECT_EQ(probe.peak(stolen->frame, probe.left.size()), 0.0);

        probe.on(100, 2);
        probe.play(0.3);
        from = probe.left.size();
        probe.off(100);
        probe.play(0.3);
        // This note plays at 880 Hz, so it is measured against its own steady stretch just before
        // the note-off and not against the 440 Hz one.
        EXPECT_LE(probe.largestStep(from - 1, probe.left.size()),
                  probe.largestStep(from - probe.frames(0.2), from) * 1.001)
            << "end";
    }
}

TEST(VoiceEngineTest, StealsTheOldestNoteOnlyPastThePolyphony) {
    EngineProbe probe;
    for (uint32_t id = 1; id <= VoiceEngine::kPolyphony; ++id) {
        // There are more notes than keys, so some keys are played twice: id 41 lands on key 1, as
        // id 1 did. Both notes must go on sounding.
        probe.on(id, static_cast<int32_t>(id % kKeyCount));
    }
    probe.play(0.05);
    for (uint32_t id = 1; id <= VoiceEngine::kPolyphony; ++id) {
        EXPECT_EQ(countReports(probe.reports, NoteReport::Kind::Started, id), 1);
        EXPECT_EQ(countReports(probe.reports, NoteReport::Kind::Ended, id), 0);
    }
    // Past the spare voices too: the last of them end at once, still without a lost report.
    for (uint32_t id = 100; id < 100 + 2 * VoiceEngine::kFadingSpare; ++id) {
        probe.on(id, 3);
    }
    probe.play(0.05);
    // Each new note takes the oldest one left, so exactly as many of the lowest ids end as notes
    // were added, once each.
    for (uint32_t id = 1; id <= 2 * VoiceEngine::kFadingSpare; ++id) {
        EXPECT_EQ(countReports(probe.reports, NoteReport::Kind::Ended, id), 1) << id;
    }
    for (uint32_t id = 2 * VoiceEngine::kFadingSpare + 1; id <= VoiceEngine::kPolyphony; ++id) {
        EXPECT_EQ(countReports(probe.reports, NoteReport::Kind::Ended, id), 0) << id;
    }
}

// Note-ons at random frames of their slices, from the queue and from the callback's own MIDI.
TEST(VoiceEngineTest, NoteOnsStartExactlyAtTheirFrame) {
    // The fixed seed gives the same frames on every run, so a failure can be repeated.
    std::mt19937 random(9);
    for (const uint32_t slice : {64U, 256U}) {
        for (int trial = 0; trial < 30; ++trial) {
            EngineProbe probe(48000.0, slice);
            // Some sound is rendered first so that the slice does not begin at frame 0. An event's
            // frame counts from its slice's start, a report's from the first frame rendered: with
            // 512 frames out, offset 10 is reported as 522.
            probe.play(0.01);
            const std::size_t sliceStart = probe.left.size();
            const auto frame = static_cast<uint32_t>(random() % slice);
            const NoteEvent on{NoteEvent::Kind::On, 0, 127, frame, 7};
            if (trial % 2 == 0) {
                probe.engine->push(on);
            } else {
                probe.engine->inject(on);
            }
            probe.play(0.01);
            const NoteReport* started = findReport(probe.reports, NoteReport::Kind::Started, 7);
            ASSERT_NE(started, nullptr);
            EXPECT_EQ(started->frame, sliceStart + frame);
            // The attack's first sample is 0 (phase 0, level 0), its second is not.
            EXPECT_EQ(probe.peak(0, sliceStart + frame + 1), 0.0) << frame;
            EXPECT_NE(probe.left[sliceStart + frame + 1], 0.0f) << frame;
        }
    }
}

TEST(VoiceEngineTest, AChordOfFortyKeysStartsOnOneFrame) {
    EngineProbe probe;
    for (int32_t key = 0; key < kKeyCount; ++key) {
        probe.setKey(key, 100.0 + 10.0 * key);
        probe.engine->inject(
            {NoteEvent::Kind::On, static_cast<uint8_t>(key), 100, 17, static_cast<uint32_t>(key)});
    }
    probe.play(0.01);
    ASSERT_EQ(probe.reports.size(), static_cast<std::size_t>(kKeyCount));
    for (const NoteReport& report : probe.reports) {
        EXPECT_EQ(report.kind, NoteReport::Kind::Started);
        // Nothing was rendered before, so the offset within the slice and the reported frame are
        // the same number.
        EXPECT_EQ(report.frame, 17U);
    }
}

TEST(VoiceEngineTest, ReleaseAllReleasesAndSilenceFadesEveryNote) {
    EngineProbe probe;
    probe.on(1, 0);
    probe.on(2, 1);
    probe.play(0.1);
    probe.engine->push({NoteEvent::Kind::ReleaseAll, 0, 0, 0, 0});
    probe.play(0.05);
    const std::size_t at = probe.left.size();
    // Only 50 ms of the 150 ms release have passed, so both notes are still fading. Silence must
    // overtake the release: the notes end after the shorter steal time, and the reason given is
    // Silenced, not Released.
    probe.engine->push({NoteEvent::Kind::Silence, 0, 0, 0, 0});
    probe.play(0.05);
    for (const uint32_t id : {1U, 2U}) {
        const NoteReport* ended = findReport(probe.reports, NoteReport::Kind::Ended, id);
        ASSERT_NE(ended, nullptr);
        EXPECT_EQ(ended->why, NoteReport::Why::Silenced);
        EXPECT_EQ(ended->frame, at + probe.frames(VoiceEngine::kStealSeconds));
    }
}

TEST(VoiceEngineTest, PrepareRefusesRatesThatAreNoRates) {
    auto engine = VoiceEngine::create();
    for (const double rate : {0.0, -48000.0, 1e9, std::numeric_limits<double>::quiet_NaN()}) {
        EXPECT_FALSE(engine->prepare(rate)) << rate;
    }
    // The same engine is used after the refusals and prepared again for each rate, so a refused
    // call must not spoil it and a later rate must replace the earlier one.
    for (const double rate : {44100.0, 48000.0, 88200.0, 96000.0}) {
        EXPECT_TRUE(engine->prepare(rate)) << rate;
        EXPECT_EQ(engine->sampleRate(), rate);
    }
}

}  // namespace
}  // namespace audio::voices
