#include "tuning/SyxExport.h"

#include <gtest/gtest.h>

#include <unistd.h>

#include <cstdio>
#include <fstream>
#include <iterator>
#include <string>

#include "midiout/MidiMessages.h"
#include "tuning/TuningFiles.h"
#include "tuning/TuningTable.h"

// The keyboard's bulk tuning dump: the 40 keys at their frequencies from the first note, every
// other note, and keys that have no pitch to give, at equal temperament, as the .tun has them.
namespace {

std::unique_ptr<State> keyboard(double base, int firstPartial) {
    auto state = State::mint();
    for (int32_t row = 1; row <= 4; ++row) {
        state->setFirstPartialInRow(row, firstPartial + 10 * (row - 1));
    }
    state->setPrimePowerInRow(2, 7, -1);
    state->setBaseFreq(base);
    state->cascadeFromRow(1);
    return state;
}

TEST(SyxExport, KeysAtTheirFrequenciesAndOtherNotesEqualTempered) {
    struct Case {
        const char* what;
        double base;
        int firstNote;
    };
    const Case cases[] = {{"22 Hz base from note 36", 22.0, 36},
                          {"high base, some keys above the cutoff, from note 0", 900.0, 0},
                          {"from the highest first note", 22.0, tuning::kHighestFirstNote}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.what);
        const auto state = keyboard(c.base, 1);
        const tuning::TuningTable table = tuning::tuningTableOf(*state);
        const auto notes = tuning::noteTuningsOf(*state, c.firstNote);
        int tuned = 0;
        for (int note = 0; note < 128; ++note) {
            const int key = note - c.firstNote;
            const bool inRange = key >= 0 && key < tuning::kKeyCount;
            const double freq = inRange ? table.keyFreq[static_cast<std::size_t>(key)] : 0.0;
            const bool mapped = inRange && tuning::keyIsMapped(freq) && midiout::mtsCanSay(freq);
            const midiout::TuningWord expected =
                mapped ? midiout::tuningWordFor(table.keyFreq[static_cast<std::size_t>(key)])
                       : midiout::TuningWord{static_cast<uint8_t>(note), 0, 0};
            EXPECT_EQ(notes[static_cast<std::size_t>(note)], expected) << note;
            tuned += mapped ? 1 : 0;
        }
        EXPECT_GT(tuned, 0);
        const std::vector<uint8_t> dump = tuning::bulkDumpOf(*state, c.firstNote, "justkeys");
        ASSERT_EQ(dump.size(), midiout::kBulkDumpSize);
        EXPECT_EQ(dump.front(), 0xF0);
        EXPECT_EQ(dump.back(), 0xF7);
        EXPECT_EQ(dump[22 + 3 * 69], notes[69].semitone);
    }
}

// A key above 13289.68 Hz (the highest word, half a step included) and below the cutoff is
// left out: its note stays equal-tempered, not the highest word, which is a wrong pitch.
TEST(SyxExport, KeysNoWordCanSayStayEqualTempered) {
    struct Case {
        double base;  // row 1's partial 10 is note 45, row 2's partial 11 note 46
        int leftOut;
        bool note45Tuned;
        bool note46Tuned;
    };
    const Case cases[] = {
        {1328.96, 1, true, false},  // 13289.6 Hz rounds to the highest word; 14618.6 Hz out
        {1329.0, 2, false, false},  // 13290 Hz: beyond it
        {1400.0, 1, false, false},  // 14000 Hz out, 15400 Hz above the cutoff
        {1200.0, 1, true, true},    // 12000 Hz and 13200 Hz; 14400 Hz out
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.base);
        auto state = State::mint();
        for (int32_t row = 1; row <= 4; ++row) {
            state->setFirstPartialInRow(row, 10 * row - 9);  // 1, 11, 21, 31
        }
        state->setBaseFreq(c.base);
        EXPECT_EQ(tuning::keysLeftOutOfDump(*state), c.leftOut);
        const std::vector<uint8_t> dump = tuning::bulkDumpOf(*state, 36, "justkeys");
        ASSERT_EQ(dump.size(), midiout::kBulkDumpSize);
        const auto wordAt = [&](int note) {
            const auto at = static_cast<std::size_t>(22 + 3 * note);
            return midiout::TuningWord{dump[at], dump[at + 1], dump[at + 2]};
        };
        const auto expected = [&](int note, bool tuned, int row, int tag) {
            return tuned ? midiout::tuningWordFor(state->keyFreqInRow(row, tag))
                         : midiout::TuningWord{static_cast<uint8_t>(note), 0, 0};
        };
        EXPECT_EQ(wordAt(45), expected(45, c.note45Tuned, 1, 9));
        EXPECT_EQ(wordAt(46), expected(46, c.note46Tuned, 2, 0));
        EXPECT_EQ(wordAt(44), midiout::tuningWordFor(9.0 * c.base));
    }
}

TEST(SyxExport, WritesTheDumpToAFile) {
    const auto state = keyboard(22.0, 1);
    const std::string path =
        testing::TempDir() + "justkeys-export-" + std::to_string(getpid()) + ".syx";
    ASSERT_TRUE(tuning::writeBulkDump(*state, 36, path, "justkeys"));
    std::ifstream in(path, std::ios::binary);
    const std::vector<uint8_t> bytes{std::istreambuf_iterator<char>(in), {}};
    EXPECT_EQ(bytes, tuning::bulkDumpOf(*state, 36, "justkeys"));
    std::remove(path.c_str());
    EXPECT_FALSE(tuning::writeBulkDump(*state, 36, "/nonexistent-dir/x.syx", "justkeys"));
}

}  // namespace
