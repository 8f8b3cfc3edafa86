#include <gtest/gtest.h>

#include <vector>

#include "lv2/Instrument.h"
#include "lv2/KeyboardKeeper.h"
#include "session/SessionJson.h"
#include "tests/support/JackRecorder.h"

namespace {

using lv2plugin::Instrument;
using lv2plugin::KeyAction;
using Kind = KeyAction::Kind;

struct MidiCase {
    std::vector<uint8_t> bytes;
    int32_t firstNote;
    Kind kind;
    int32_t key;
};

TEST(KeyActionTest, NotesPlayTheFortyKeysFromTheFirstNote) {
    const MidiCase cases[] = {
        {{0x90, 36, 100}, 36, Kind::On, 0},
        {{0x9F, 75, 1}, 36, Kind::On, 39},
        {{0x90, 76, 100}, 36, Kind::On, -1},  // above the keyboard
        {{0x90, 35, 100}, 36, Kind::On, -1},  // below it
        {{0x90, 0, 100}, 0, Kind::On, 0},
        {{0x90, 36, 0}, 36, Kind::Off, -1},  // velocity 0 is a note-off
        {{0x80, 36, 64}, 36, Kind::Off, -1},
        {{0xB0, 123, 0}, 36, Kind::ReleaseAll, -1},
        {{0xB3, 120, 0}, 36, Kind::Silence, -1},
        {{0xB0, 7, 100}, 36, Kind::None, -1},
        {{0x90, 36}, 36, Kind::None, -1},       // cut short
        {{0x10, 36, 100}, 36, Kind::None, -1},  // no status byte
    };
    for (const MidiCase& c : cases) {
        const KeyAction action = lv2plugin::keyActionOf(
            c.bytes.data(), static_cast<uint32_t>(c.bytes.size()), c.firstNote);
        EXPECT_EQ(action.kind, c.kind) << int(c.bytes[0]) << " " << int(c.bytes[1]);
        if (c.kind == Kind::On) {
            EXPECT_EQ(action.key, c.key) << int(c.bytes[1]);
        }
    }
}

// Notes of one block start at their own frames, later by the limiter's look-ahead alone.
TEST(InstrumentTest, NotesOfOneBlockStartAtTheirFrames) {
    constexpr double kRate = 48000.0;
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
                instrument->act({Kind::On, 60, 127, 3}, at);
            }
            instrument->finish();
        }
        // A note's first sample is 0, its attack's start: the first sound is one frame on.
        const int64_t onset = capture::firstAbove(left);
        EXPECT_EQ(onset, kBlock + at + instrument->latency() + 1) << at;
        EXPECT_EQ(left, right);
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
