/*
 * Checks which key a MIDI note-on plays and which first notes MidiMap accepts. Forty notes counted
 * from the first one fill four rows of ten keys; setFirstNote() moves that range and
 * keyForNoteOn() looks a note up in it.
 */
#include "app/MidiMap.h"

#include <gtest/gtest.h>

#include <climits>
#include <optional>
#include <string>
#include <vector>

#include "tests/support/LogCapture.h"

namespace {

TEST(MidiMap, FortyNotesFromTheFirstPlayRowByRow) {
    struct Case {
        int firstNote, note, velocity;
        std::optional<KeyPosition> key;
    };
    // With offset = note - firstNote, the row is 1 + offset / 10 and the index offset % 10: note
    // 72 from 60 has offset 12, hence {2, 2}. Offsets outside 0 ... 39 give no key, nor does
    // velocity 0, which MIDI treats as a note off. INT_MIN is there because subtracting 36 from it
    // would overflow an int.
    const Case cases[] = {
        {36, 36, 100, KeyPosition{1, 0}}, {36, 45, 1, KeyPosition{1, 9}},
        {36, 46, 127, KeyPosition{2, 0}}, {36, 55, 64, KeyPosition{2, 9}},
        {36, 56, 64, KeyPosition{3, 0}},  {36, 66, 64, KeyPosition{4, 0}},
        {36, 75, 64, KeyPosition{4, 9}},  {36, 35, 64, std::nullopt},
        {36, 76, 64, std::nullopt},       {36, 36, 0, std::nullopt},
        {36, 50, 0, std::nullopt},        {36, INT_MIN, 64, std::nullopt},
        {36, INT_MAX, 64, std::nullopt},  {0, 0, 64, KeyPosition{1, 0}},
        {0, 39, 64, KeyPosition{4, 9}},   {0, 40, 64, std::nullopt},
        {0, -1, 64, std::nullopt},        {88, 127, 64, KeyPosition{4, 9}},
        {88, 88, 64, KeyPosition{1, 0}},  {88, 87, 64, std::nullopt},
        {60, 72, 90, KeyPosition{2, 2}},
    };
    for (const Case& c : cases) {
        MidiMap map;
        ASSERT_TRUE(map.setFirstNote(c.firstNote));
        EXPECT_EQ(map.keyForNoteOn(c.note, c.velocity), c.key)
            << "first note " << c.firstNote << ", note " << c.note << ", velocity " << c.velocity;
    }
}

TEST(MidiMap, FirstNoteIs36UntilSet) {
    MidiMap map;
    EXPECT_EQ(map.firstNote(), 36);
    EXPECT_EQ(map.keyForNoteOn(36, 100), (KeyPosition{1, 0}));
}

TEST(MidiMap, FirstNoteOutsideTheMidiRangeIsRefused) {
    struct Case {
        int note;
        const char* line;
    };
    // The limit is 88 because the fortieth note is then 88 + 39 = 127, MIDI's highest.
    const Case cases[] = {
        {-1, "MidiMap setFirstNote: -1 is outside 0 ... 88."},
        {89, "MidiMap setFirstNote: 89 is outside 0 ... 88."},
        {INT_MIN, "MidiMap setFirstNote: -2147483648 is outside 0 ... 88."},
    };
    for (const Case& c : cases) {
        LogCapture log;
        MidiMap map;
        // 48 differs from the default 36, so a refusal that reset the map would show.
        ASSERT_TRUE(map.setFirstNote(48));
        EXPECT_FALSE(map.setFirstNote(c.note));
        EXPECT_EQ(map.firstNote(), 48);
        EXPECT_EQ(log.lines(), std::vector<std::string>{c.line});
    }
}

}  // namespace
