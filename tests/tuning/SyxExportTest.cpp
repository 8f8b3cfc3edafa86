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
            const bool mapped = key >= 0 && key < tuning::kKeyCount &&
                                tuning::keyIsMapped(table.keyFreq[static_cast<std::size_t>(key)]);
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
