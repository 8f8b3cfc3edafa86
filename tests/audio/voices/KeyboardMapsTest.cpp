// The keyboard maps as the output's callback plays MIDI: the real callback's MIDI and the real
// engine, rendered offline slice by slice, each note's pitch measured in the rendered sound.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "audio/voices/CallbackMidi.h"
#include "model/ChordText.h"
#include "model/EqualTemperament.h"
#include "tests/audio/voices/EngineProbe.h"
#include "tests/support/PitchEstimate.h"

namespace {

using audio::voices::CallbackMidi;
using audio::voices::NoteMode;
using audio::voices::NoteReport;
using audio::voices::PlayedMidi;
using facts::KeyboardMap;

constexpr double kRate = 48000.0;

// Plays MIDI bytes through CallbackMidi into the probe's engine, whose sound collects in
// probe.left. Attack and release last 1 ms, so a measurement that starts 0.1 s in is past the
// attack, and a released note ends within the 0.1 s that the tests render after it.
struct MapsProbe {
    explicit MapsProbe(facts::KeyboardMapSettings settings, NoteMode mode = NoteMode::Held) {
        probe.engine->setAttack(0.001);
        probe.engine->setRelease(0.001);
        midi.setMode(mode);
        midi.setKeyboardMap(settings);
    }

    void send(std::vector<uint8_t> bytes, uint32_t frame = 0) {
        midi.play(bytes.data(), bytes.size(), frame);
    }
    void noteOn(int note) { send({0x90, static_cast<uint8_t>(note), 100}); }
    void noteOff(int note) { send({0x80, static_cast<uint8_t>(note), 0}); }

    // The measured pitch of the tone near `hz` in the `seconds` rendered from `from`.
    double measured(std::size_t from, double seconds, double hz) const {
        return capture::fundamental(probe.left, from, from + probe.frames(seconds), kRate, hz, 20.0,
                                    1);
    }

    // Empties the queue, so a second call returns only the chords found since the first. Callers
    // that take back() need at least one waiting.
    std::vector<Chord> chords() {
        std::vector<Chord> all;
        Chord chord;
        while (midi.popChord(chord)) {
            all.push_back(chord);
        }
        return all;
    }

    // CallbackMidi is built on this engine, so `probe` must stay declared above `midi` to be
    // constructed first and destroyed last.
    audio::voices::test::EngineProbe probe{kRate, 64};
    CallbackMidi midi{*probe.engine};
};

facts::KeyboardMapSettings chordMap(int primeLimit = 7, bool bassEqualTempered = false) {
    facts::KeyboardMapSettings settings;
    settings.map = KeyboardMap::HarmonicChords;
    settings.primeLimit = primeLimit;
    settings.bassEqualTempered = bassEqualTempered;
    return settings;
}

// The fundamental under the notes' harmonics, placed as the chord's placement says.
double fundamentalOf(const std::vector<int>& notes, const std::vector<int>& harmonics,
                     bool bassEqualTempered) {
    // Counts in octaves from 440 Hz. For 60, 64, 67 as 4:5:6 the notes put the fundamental at
    // -2.750, -2.739 and -2.752 octaves; the mean, -2.747, is 65.55 Hz. Averaging this way makes
    // the notes' deviations from equal temperament sum to zero in cents.
    double sum = 0.0;
    for (std::size_t i = 0; i < notes.size(); ++i) {
        const double octaves = (notes[i] - 69) / 12.0 - std::log2(harmonics[i]);
        // Returns in the first pass, from the first note alone, so `notes` must be rising for that
        // to be the bass: 60 as harmonic 4 gives 440 * 2^-2.75 = 65.41 Hz.
        if (bassEqualTempered) {
            return 440.0 * std::exp2(octaves);
        }
        sum += octaves;
    }
    return 440.0 * std::exp2(sum / static_cast<double>(notes.size()));
}

// Three decimals, because the result is compared as text with what chordText prints.
std::string hz(double frequency) {
    char text[32];
    std::snprintf(text, sizeof(text), "%.3f", frequency);
    return text;
}

struct ChordCase {
    std::vector<int> notes;      // as played, in any order
    std::vector<int> harmonics;  // of the notes rising
    std::string ratios;
    int primeLimit = 7;
    bool bassEqualTempered = false;
};

void PrintTo(const ChordCase& c, std::ostream* out) {
    *out << c.ratios << (c.primeLimit == 5 ? " (5-limit)" : "")
         << (c.bassEqualTempered ? " (bass in equal temperament)" : "");
}

class ChordsPlayed : public ::testing::TestWithParam<ChordCase> {};

TEST_P(ChordsPlayed, EachNoteSoundsItsPartial) {
    const ChordCase& c = GetParam();
    MapsProbe maps(chordMap(c.primeLimit, c.bassEqualTempered));
    for (const int note : c.notes) {
        maps.noteOn(note);
    }
    // play returns the index where its own slices begin. Skipping 0.1 s passes the attack and
    // leaves 1.1 s of the 1.2 s rendered for the 1.0 s measured.
    const std::size_t from = maps.probe.play(1.2) + maps.probe.frames(0.1);
    // The harmonics are listed for rising notes and fundamentalOf takes the bass from the front,
    // so the played order has to be sorted first.
    std::vector<int> rising = c.notes;
    std::sort(rising.begin(), rising.end());
    const double fundamental = fundamentalOf(rising, c.harmonics, c.bassEqualTempered);
    for (std::size_t i = 0; i < rising.size(); ++i) {
        const double expected = fundamental * c.harmonics[i];
        EXPECT_NEAR(capture::centsBetween(maps.measured(from, 1.0, expected), expected), 0.0, 0.01)
            << "note " << rising[i];
    }
    const std::vector<Chord> chords = maps.chords();
    ASSERT_EQ(chords.size(), c.notes.size());  // one for each change of the notes held
    EXPECT_EQ(chordText(chords.back()), c.ratios + " on " + hz(fundamental) + " Hz");
}

// With primes up to 5 the seventh chord cannot use 7, so its B flat becomes 36/20 = 9/5 of the C
// instead of 7/4, above the same 4:5:6 multiplied by 5. That case is also played out of order.
INSTANTIATE_TEST_SUITE_P(
    Chords, ChordsPlayed,
    ::testing::Values(ChordCase{{60, 64, 67}, {4, 5, 6}, "4:5:6"},
                      ChordCase{{57, 60, 64}, {10, 12, 15}, "10:12:15"},
                      ChordCase{{60, 64, 67, 70}, {4, 5, 6, 7}, "4:5:6:7"},
                      ChordCase{{64, 67, 72}, {5, 6, 8}, "5:6:8"},
                      ChordCase{{67, 72, 76}, {3, 4, 5}, "3:4:5"},
                      ChordCase{{48, 60, 64, 67}, {2, 4, 5, 6}, "2:4:5:6"},
                      ChordCase{{70, 60, 67, 64}, {20, 25, 30, 36}, "20:25:30:36", 5},
                      ChordCase{{60, 64, 67}, {4, 5, 6}, "4:5:6", 7, true},
                      ChordCase{{69}, {1}, "1"}));

TEST(ChordsPlayedOut, TooManyNotesSoundInEqualTemperament) {
    MapsProbe maps(chordMap());
    // Presses one note more than a chord may have. Note 76, checked below, is among them only
    // while kMaxChordNotes is at least 16.
    for (int note = 60; note < 60 + facts::kMaxChordNotes + 1; ++note) {
        maps.noteOn(note);
    }
    const std::size_t from = maps.probe.play(1.2) + maps.probe.frames(0.1);
    for (const int note : {60, 68, 76}) {
        const double expected = equalTemperedFreq(note, 440.0);
        EXPECT_NEAR(capture::centsBetween(maps.measured(from, 1.0, expected), expected), 0.0, 0.01)
            << "note " << note;
    }
    EXPECT_EQ(chordText(maps.chords().back()), "equal temperament");
}

// Bass in equal temperament: C4 alone, then C4 and B flat 4 (5:9), then the dominant seventh
// (4:5:6:7): B flat glides from 17.6 cents above its equal-tempered pitch to 31.2 below, over
// the glide time, as the same voice.
TEST(ChordsPlayedOut, SoundingNotesGlideToTheNewChord) {
    MapsProbe maps(chordMap(7, true));
    maps.probe.engine->setGlide(1.0);
    maps.noteOn(60);
    maps.noteOn(70);
    const std::size_t before = maps.probe.play(1.1) + maps.probe.frames(0.1);
    const double c4 = equalTemperedFreq(60, 440.0);
    EXPECT_NEAR(capture::centsBetween(maps.measured(before, 1.0, c4 * 9 / 5), c4 * 9 / 5), 0.0,
                0.01);
    // Both notes arrive before the next slice is rendered, so the three-note chord between them is
    // never heard and the glide starts from 9/5.
    maps.noteOn(64);
    maps.noteOn(67);
    const std::size_t change = maps.probe.play(2.5);
    // Halfway through a glide that is even in cents lies the geometric mean of 470.93 and 457.85
    // Hz, 464.34 Hz. The window from 0.4 to 0.6 s is centred on the middle of the 1 s glide; the
    // pitch keeps moving within it, hence a tolerance of 3 cents instead of 0.01.
    const double middle = c4 * std::sqrt(9.0 / 5.0 * 7.0 / 4.0);
    EXPECT_NEAR(
        capture::centsBetween(maps.measured(change + maps.probe.frames(0.4), 0.2, middle), middle),
        0.0, 3.0);
    // Multiplies first, in double, so 7 / 4 is not cut to a whole number. The window runs from 1.2
    // to 2.2 s, after the glide's end and within the 2.5 s rendered.
    const double after = c4 * 7 / 4;
    EXPECT_NEAR(
        capture::centsBetween(maps.measured(change + maps.probe.frames(1.2), 1.0, after), after),
        0.0, 0.01);
    int started = 0;
    for (const NoteReport& report : maps.probe.reports) {
        started += report.kind == NoteReport::Kind::Started ? 1 : 0;
    }
    EXPECT_EQ(started, 4);  // a voice for each note, none started again
}

TEST(ChordsPlayedOut, ThePedalHoldsNotesInTheChord) {
    MapsProbe maps(chordMap());
    // The pedal goes down first, so the two note-offs leave 60 and 64 in the chord and 67
    // completes it, although its key is the only one down.
    maps.send({0xB0, 64, 127});
    maps.noteOn(60);
    maps.noteOn(64);
    maps.noteOff(60);
    maps.noteOff(64);
    maps.noteOn(67);
    maps.probe.play(0.1);
    // The space ends the ratios, so 4:5:6:7 would not pass. Taking the chords also empties the
    // queue, so the check after the pedal lifts sees only what the lift caused.
    EXPECT_EQ(chordText(maps.chords().back()).substr(0, 6), "4:5:6 ");
    maps.send({0xB0, 64, 0});
    maps.probe.play(0.1);
    EXPECT_EQ(chordText(maps.chords().back()).substr(0, 2), "1 ");
}

struct NearestCase {
    const char* what;
    double referenceHz;
    double toleranceCents;
    int note;
    int key;  // -1: none
};

void PrintTo(const NearestCase& c, std::ostream* out) {
    *out << c.what;
}

class NearestKeyPlayed : public ::testing::TestWithParam<NearestCase> {};

// Base 110 Hz: row 1 the ratio 1 from partial 1, row 2 the ratio 3/2 from partial 1; rows 3 and
// 4 at frequencies no key may play (none, above the cutoff).
TEST_P(NearestKeyPlayed, ANotePlaysTheNearestKey) {
    const NearestCase& c = GetParam();
    facts::KeyboardMapSettings settings;
    settings.map = KeyboardMap::NearestKey;
    settings.referenceHz = c.referenceHz;
    settings.toleranceCents = c.toleranceCents;
    MapsProbe maps(settings);
    MapKeyFrequencies keys{};
    for (int tag = 0; tag < 10; ++tag) {
        keys[static_cast<std::size_t>(tag)] = 110.0 * (tag + 1);
        keys[static_cast<std::size_t>(10 + tag)] = 165.0 * (tag + 1);
        keys[static_cast<std::size_t>(20 + tag)] = 0.0;
        keys[static_cast<std::size_t>(30 + tag)] = 16000.0;
    }
    for (std::size_t key = 0; key < keys.size(); ++key) {
        // The map picks the key and the engine sounds it, each from frequencies given to it
        // separately, so both are filled from `keys`.
        maps.probe.setKey(static_cast<int32_t>(key), keys[key] > 0.0 ? keys[key] : 1.0);
    }
    NearestKeyMap map;
    map.rebuild(keys, c.referenceHz, c.toleranceCents);
    maps.midi.publishNearestKeys(map);
    maps.noteOn(c.note);
    const std::size_t from = maps.probe.play(1.2) + maps.probe.frames(0.1);
    std::vector<int> started;
    for (const NoteReport& report : maps.probe.reports) {
        if (report.kind == NoteReport::Kind::Started) {
            started.push_back(report.key);
        }
    }
    // The slices were rendered all the same, so no start and a peak of exactly zero show that the
    // note stayed silent.
    if (c.key < 0) {
        EXPECT_TRUE(started.empty()) << c.what;
        EXPECT_EQ(maps.probe.peak(0, maps.probe.left.size()), 0.0) << c.what;
        return;
    }
    ASSERT_EQ(started, std::vector<int>{c.key}) << c.what;
    const double expected = keys[static_cast<std::size_t>(c.key)];
    EXPECT_NEAR(capture::centsBetween(maps.measured(from, 1.0, expected), expected), 0.0, 0.01)
        << c.what;
    maps.noteOff(c.note);
    maps.probe.play(0.1);
    EXPECT_EQ(maps.probe.reports.back().kind, NoteReport::Kind::Ended) << c.what;
}

// E4 is 329.63 Hz, and keys 2 and 11 both lie at 330 Hz, 1.96 cents above: within 50 cents,
// outside 1. F sharp 4, 369.99 Hz, is 198 cents above 330 and 300 below 440. With A4 at 432 Hz,
// key 3 at 440 Hz is 31.8 cents away.
INSTANTIATE_TEST_SUITE_P(
    Keyboards, NearestKeyPlayed,
    ::testing::Values(NearestCase{"E4: a tie, to the lower row", 440.0, 50.0, 64, 2},
                      NearestCase{"A3: row 1's key 2", 440.0, 50.0, 57, 1},
                      NearestCase{"B4: row 2's key 3", 440.0, 50.0, 71, 12},
                      NearestCase{"F sharp 4: no key within 50 cents", 440.0, 50.0, 66, -1},
                      NearestCase{"E4 at a tolerance of one cent", 440.0, 1.0, 64, -1},
                      NearestCase{"A4 from 432 Hz: B4's 495 is too far", 432.0, 50.0, 69, 3},
                      NearestCase{"a note far above every key", 440.0, 50.0, 127, -1}));

struct BendCase {
    KeyboardMap map;
    int bendRange;
    uint8_t lsb;
    uint8_t msb;
    double cents;
};

// The map's value indexes kKeyboardMapChoices, so the two must keep the same order.
void PrintTo(const BendCase& c, std::ostream* out) {
    *out << facts::kKeyboardMapChoices[static_cast<std::size_t>(c.map)].title << ", " << c.cents
         << " cents";
}

class PitchBendPlayed : public ::testing::TestWithParam<BendCase> {};

// Note 69 at 440 Hz in each map: key 33 by the first note, the nearest key, a single note.
TEST_P(PitchBendPlayed, BendsTheSoundingNote) {
    const BendCase& c = GetParam();
    facts::KeyboardMapSettings settings;
    settings.map = c.map;
    settings.bendRangeSemitones = c.bendRange;
    MapsProbe maps(settings);
    NearestKeyMap map;
    // The probe's keys are all at 440 Hz, so the key nearest to note 69 is exactly in tune and the
    // measured offset is the bend alone.
    map.rebuild(maps.probe.frequencies, 440.0, 50.0);
    maps.midi.publishNearestKeys(map);
    maps.noteOn(69);
    maps.send({0xE0, c.lsb, c.msb});
    const std::size_t from = maps.probe.play(1.2) + maps.probe.frames(0.1);
    const double expected = 440.0 * std::exp2(c.cents / 1200.0);
    EXPECT_NEAR(capture::centsBetween(maps.measured(from, 1.0, expected), expected), 0.0, 0.01);
}

// The bytes form msb * 128 + lsb, with 8192 at rest, which leaves 8191 steps up and 8192 down. So
// 16383 and 0 bend by the full range, and 0x60 gives 12288, 4096 steps up: 200 * 4096 / 8191 =
// 100.01 cents.
INSTANTIATE_TEST_SUITE_P(
    Maps, PitchBendPlayed,
    ::testing::Values(BendCase{KeyboardMap::FirstNote, 2, 0x7F, 0x7F, 200.0},
                      BendCase{KeyboardMap::NearestKey, 2, 0, 0, -200.0},
                      BendCase{KeyboardMap::HarmonicChords, 2, 0, 0x60, 100.0 * 2 * 4096 / 8191.0},
                      BendCase{KeyboardMap::FirstNote, 12, 0, 0x40, 0.0},
                      BendCase{KeyboardMap::HarmonicChords, 12, 0, 0, -1200.0}));

TEST(ProgramChange, IsHandedOnToTheMainThread) {
    MapsProbe maps(facts::KeyboardMapSettings{});
    // 0xC3 is a program change on the fourth channel with a single data byte; no slice has to be
    // rendered before it can be popped.
    maps.send({0xC3, 11});
    PlayedMidi played;
    ASSERT_TRUE(maps.midi.popPlayed(played));
    EXPECT_EQ(played.kind, PlayedMidi::Kind::Program);
    EXPECT_EQ(played.value, 11);
}

}  // namespace
