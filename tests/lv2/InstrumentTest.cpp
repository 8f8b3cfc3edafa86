#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <vector>

#include "lv2/Instrument.h"
#include "lv2/KeyboardKeeper.h"
#include "session/Session.h"
#include "session/SessionJson.h"
#include "tests/support/JackRecorder.h"
#include "tests/support/PitchEstimate.h"

namespace {

using audio::voices::NoteEvent;
using lv2plugin::Instrument;
using Kind = NoteEvent::Kind;

constexpr double kRate = 48000.0;

// What the voices are told for one message, after a warm-up note on key 4 is held.
std::vector<NoteEvent> toldFor(Instrument& instrument, const std::vector<uint8_t>& message) {
    std::vector<float> left(256);
    std::vector<float> right(256);
    std::vector<NoteEvent> told;
    instrument.begin(left.data(), right.data(), 256);
    const uint8_t warmUp[] = {0x90, static_cast<uint8_t>(instrument.firstNote() + 4), 100};
    instrument.play(warmUp, 3, 0, [](const NoteEvent&) {});
    instrument.play(message.data(), static_cast<uint32_t>(message.size()), 10,
                    [&told](const NoteEvent& event) { told.push_back(event); });
    instrument.finish();
    return told;
}

struct MidiCase {
    std::vector<uint8_t> bytes;
    int32_t firstNote;
    std::vector<Kind> told;
    int32_t key;  // of an On
};

TEST(InstrumentTest, NotesPlayTheFortyKeysFromTheFirstNote) {
    const MidiCase cases[] = {
        {{0x90, 36, 100}, 36, {Kind::On}, 0},
        {{0x9F, 75, 1}, 36, {Kind::On}, 39},
        {{0x90, 76, 100}, 36, {}, -1},  // above the keyboard
        {{0x90, 35, 100}, 36, {}, -1},  // below it
        {{0x90, 0, 100}, 0, {Kind::On}, 0},
        {{0x90, 40, 0}, 36, {Kind::Off}, -1},  // velocity 0 is a note-off
        {{0x80, 40, 64}, 36, {Kind::Off}, -1},
        {{0xB0, 123, 0}, 36, {Kind::ReleaseAll}, -1},
        {{0xB3, 120, 0}, 36, {Kind::Silence}, -1},
        {{0xB0, 7, 100}, 36, {}, -1},
        {{0x90, 36}, 36, {}, -1},       // cut short
        {{0x10, 36, 100}, 36, {}, -1},  // no status byte
    };
    for (const MidiCase& c : cases) {
        auto instrument = Instrument::create(kRate);
        ASSERT_TRUE(instrument);
        lv2plugin::SoundValues sound;
        sound.firstNote = c.firstNote;
        instrument->setSound(sound);
        const std::vector<NoteEvent> told = toldFor(*instrument, c.bytes);
        std::vector<Kind> kinds;
        for (const NoteEvent& event : told) {
            kinds.push_back(event.kind);
        }
        EXPECT_EQ(kinds, c.told) << int(c.bytes[0]) << " " << int(c.bytes[1]);
        if (kinds == std::vector<Kind>{Kind::On}) {
            EXPECT_EQ(told[0].key, c.key) << int(c.bytes[1]);
        }
    }
}

audio::voices::KeyFrequencies defaultKeys() {
    const auto keys = lv2plugin::frequenciesOf(session::Keyboard{});
    return keys ? *keys : audio::voices::KeyFrequencies{};
}

// The maps as the program's: the nearest key within the tolerance, or nothing; a chord's notes
// at frequencies of their own.
struct MapCase {
    const char* what;
    facts::KeyboardMapSettings map;
    uint8_t note;
    int32_t key;  // the key the note plays, -1 for none (or a chord's note)
};

facts::KeyboardMapSettings mapOf(facts::KeyboardMap which, double toleranceCents = 50.0) {
    facts::KeyboardMapSettings map;
    map.map = which;
    map.toleranceCents = toleranceCents;
    return map;
}

TEST(InstrumentTest, KeyboardMapsPlayTheNoteAsTheProgramDoes) {
    using facts::KeyboardMap;
    // The default keyboard sounds 22 Hz times 1 ... 40: E4 (329.63 Hz) is 2.0 cents below key
    // 14's 330 Hz, F4 (349.23 Hz) 13.7 cents below key 15's 352 Hz.
    const MapCase cases[] = {
        {"first note", mapOf(KeyboardMap::FirstNote), 64, 28},
        {"nearest", mapOf(KeyboardMap::NearestKey), 64, 14},
        {"nearest within 13.7 cents", mapOf(KeyboardMap::NearestKey), 65, 15},
        {"none within 10 cents", mapOf(KeyboardMap::NearestKey, 10.0), 65, -1},
        {"nearest within 1 cent, A4 moved onto the key",
         [] {
             facts::KeyboardMapSettings map = mapOf(KeyboardMap::NearestKey, 1.0);
             map.referenceHz = 440.0 * 330.0 / 329.6275569;
             return map;
         }(),
         64, 14},
    };
    for (const MapCase& c : cases) {
        auto instrument = Instrument::create(kRate);
        ASSERT_TRUE(instrument);
        instrument->setKeys(defaultKeys());
        instrument->setKeyboardMap(c.map);
        const std::vector<NoteEvent> told = toldFor(*instrument, {0x90, c.note, 100});
        const auto on = std::find_if(told.begin(), told.end(), [](const NoteEvent& event) {
            return event.kind == Kind::On && event.key < facts::kKeyCount;
        });
        if (c.key < 0) {
            EXPECT_EQ(on, told.end()) << c.what;
        } else {
            ASSERT_NE(on, told.end()) << c.what;
            EXPECT_EQ(on->key, c.key) << c.what;
        }
    }
}

// Notes of one block start at their own frames, later by the limiter's look-ahead alone.
TEST(InstrumentTest, NotesOfOneBlockStartAtTheirFrames) {
    constexpr uint32_t kBlock = 256;
    const uint32_t frames[] = {0, 37, 200};
    for (const uint32_t at : frames) {
        auto instrument = Instrument::create(kRate);
        ASSERT_TRUE(instrument);
        audio::voices::KeyFrequencies keys{};
        keys.fill(440.0);
        instrument->setKeys(keys);
        std::vector<float> left(kBlock * 4);
        std::vector<float> right(kBlock * 4);
        for (uint32_t block = 0; block < 4; ++block) {
            instrument->begin(left.data() + block * kBlock, right.data() + block * kBlock, kBlock);
            if (block == 1) {
                const uint8_t noteOn[] = {0x90, 39, 127};
                instrument->play(noteOn, 3, at, [](const NoteEvent&) {});
            }
            instrument->finish();
        }
        // A note's first sample is 0, its attack's start: the first sound is one frame on.
        const int64_t onset = capture::firstAbove(left);
        EXPECT_EQ(onset, kBlock + at + instrument->latency() + 1) << at;
        EXPECT_EQ(left, right);
    }
}

// The sound of one block of 4096 frames in which the messages play at their frames, and the
// blocks after it.
std::vector<float> soundOf(const facts::KeyboardMapSettings& map,
                           const std::vector<std::pair<uint32_t, std::vector<uint8_t>>>& messages,
                           uint32_t blocks = 2) {
    constexpr uint32_t kBlock = 4096;
    auto instrument = Instrument::create(kRate);
    instrument->setKeys(defaultKeys());
    instrument->setKeyboardMap(map);
    // Quiet enough that the limiter never acts: its look-ahead would show a note's coming early.
    // Glides jump: a glide moves in steps of 16 frames, which a new chord's frame would split.
    lv2plugin::SoundValues sound;
    sound.volume = facts::kVolume.lowest;
    sound.glideMs = 0.0;
    instrument->setSound(sound);
    std::vector<float> left(kBlock * blocks);
    std::vector<float> right(kBlock * blocks);
    for (uint32_t block = 0; block < blocks; ++block) {
        instrument->begin(left.data() + block * kBlock, right.data() + block * kBlock, kBlock);
        if (block == 0) {
            for (const auto& [frame, bytes] : messages) {
                instrument->play(bytes.data(), static_cast<uint32_t>(bytes.size()), frame,
                                 [](const NoteEvent&) {});
            }
        }
        instrument->finish();
    }
    return left;
}

// The first frame at which two sounds differ, or -1.
int64_t firstDifference(const std::vector<float>& a, const std::vector<float>& b) {
    for (std::size_t i = 0; i < a.size() && i < b.size(); ++i) {
        if (a[i] != b[i]) {
            return static_cast<int64_t>(i);
        }
    }
    return -1;
}

// A chord played across a block changes at each note's frame: the new note starts there, and
// the notes before it move from there to their places in the new chord.
TEST(InstrumentTest, ChordNotesSoundAtTheirFrames) {
    const facts::KeyboardMapSettings chords = mapOf(facts::KeyboardMap::HarmonicChords);
    const std::vector<std::pair<uint32_t, std::vector<uint8_t>>> played = {
        {0, {0x90, 60, 100}}, {37, {0x90, 64, 100}}, {200, {0x90, 67, 100}}};
    const uint32_t latency = Instrument::create(kRate)->latency();
    const std::vector<float> one = soundOf(chords, {played[0]});
    const std::vector<float> two = soundOf(chords, {played[0], played[1]});
    const std::vector<float> three = soundOf(chords, played);
    // A new note's first sample is 0, and a glide's first step comes one frame on.
    EXPECT_EQ(capture::firstAbove(one), latency + 1);
    EXPECT_EQ(firstDifference(one, two), 37 + latency + 1);
    EXPECT_EQ(firstDifference(two, three), 200 + latency + 1);
}

// A pitch bend bends every voice from its frame, over the range the port gives.
TEST(InstrumentTest, PitchBendBendsFromItsFrame) {
    const int32_t ranges[] = {2, 12};
    for (const int32_t range : ranges) {
        facts::KeyboardMapSettings map = mapOf(facts::KeyboardMap::FirstNote);
        map.bendRangeSemitones = range;
        const std::vector<uint8_t> note = {0x90, 36 + 9, 100};  // key 9, 220 Hz
        const std::vector<uint8_t> bendUp = {0xE0, 0x7F, 0x7F};
        const std::vector<float> straight = soundOf(map, {{0, note}}, 16);
        const std::vector<float> bent = soundOf(map, {{0, note}, {1000, bendUp}}, 16);
        const uint32_t latency = Instrument::create(kRate)->latency();
        // The bent phase's first step is one frame on.
        EXPECT_EQ(firstDifference(straight, bent), 1000 + latency + 1) << range;
        const double hz = 220.0 * std::exp2(range / 12.0);
        EXPECT_NEAR(
            capture::centsBetween(capture::fundamental(bent, 8192, 8192 + 48000, kRate, hz), hz),
            0.0, 0.1)
            << range;
    }
}

// The host's state holds the whole keyboard: read back, it gives the same keys, stack and
// presets, to the bit.
TEST(KeyboardKeeperTest, StateReadBackGivesTheSameKeyboard) {
    lv2plugin::KeyboardKeeper keeper;
    lv2plugin::KeyboardValues values;
    values.rows[1].exponents = {1, -1, 0, 1};
    values.rows[2].firstPartial = 7;
    values.baseFreq = 22.000000000000004;
    values.cascade = true;
    const auto keys = keeper.applyPorts(values);
    ASSERT_TRUE(keys);
    const QByteArray json = keeper.json(33.0, facts::SoundSettings{});

    lv2plugin::KeyboardKeeper other;
    QString error;
    const auto restored = other.adoptJson(json, "state", error);
    ASSERT_TRUE(restored) << error.toStdString();
    EXPECT_EQ(*restored, *keys);
    EXPECT_EQ(other.values(), values);
    EXPECT_EQ(other.json(33.0, facts::SoundSettings{}), json);
}

TEST(KeyboardKeeperTest, RefusedStateChangesNothing) {
    lv2plugin::KeyboardKeeper keeper;
    const lv2plugin::KeyboardValues before = keeper.values();
    const char* texts[] = {"", "{", "[]", "{\"keyboard\": 3}"};
    for (const char* text : texts) {
        QString error;
        EXPECT_FALSE(keeper.adoptJson(text, "state", error)) << text;
        EXPECT_FALSE(error.isEmpty()) << text;
        EXPECT_EQ(keeper.values(), before) << text;
    }
}

}  // namespace
