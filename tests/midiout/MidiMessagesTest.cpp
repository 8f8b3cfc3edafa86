/*
 * Compares the bytes built by the midiout functions with literal MIDI bytes, and a written .syx
 * file with what was put in it. Channel messages and parameter sequences run as tables of cases,
 * flattened to plain bytes first. The tuning messages are built from three-byte words, one to a
 * note, and checked whole or at their offsets. The tests share no state.
 */
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>

#include <array>
#include <cstdio>
#include <fstream>
#include <iterator>
#include <numeric>
#include <vector>

#include "midiout/MidiMessages.h"
#include "midiout/SyxFile.h"
#include "tests/support/LogCapture.h"

namespace {

using Bytes = std::vector<uint8_t>;

// Copies just the bytes the view covers, two for a program change and three for a note-on, so
// comparing the result checks the length too.
Bytes bytesOf(const midiout::ShortMessage& message) {
    const auto view = message.view();
    return {view.begin(), view.end()};
}

Bytes bytesOf(const midiout::RpnSequence& sequence) {
    Bytes all;
    for (const auto& message : sequence) {
        const auto view = message.view();
        all.insert(all.end(), view.begin(), view.end());
    }
    return all;
}

TEST(MidiMessages, ChannelMessages) {
    struct Case {
        midiout::ShortMessage message;
        Bytes bytes;
    };
    // A bend goes out as 14 bits, low seven first: 8169 is 63 * 128 + 105, hence 0x69, 0x3F.
    // Values out of range are held at the nearest limit: channel 16 becomes 15, and velocity -5
    // becomes 0.
    const Case cases[] = {
        {midiout::noteOn(0, 69, 100), {0x90, 69, 100}},
        {midiout::noteOn(15, 127, 127), {0x9F, 127, 127}},
        {midiout::noteOff(3, 60), {0x83, 60, 0}},
        {midiout::programChange(1, 19), {0xC1, 19}},
        {midiout::pitchBend(2, 8192), {0xE2, 0x00, 0x40}},
        {midiout::pitchBend(2, 16383), {0xE2, 0x7F, 0x7F}},
        {midiout::pitchBend(2, 8169), {0xE2, 0x69, 0x3F}},
        {midiout::pitchBend(2, 20000), {0xE2, 0x7F, 0x7F}},  // clamped
        {midiout::noteOn(16, 200, -5), {0x9F, 127, 0}},      // clamped
        {midiout::controlChange(0, 123, 0), {0xB0, 123, 0}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bytesOf(c.message), c.bytes);
    }
}

TEST(MidiMessages, RegisteredParametersEndDeselected) {
    struct Case {
        midiout::RpnSequence sequence;
        Bytes bytes;
    };
    // Controllers 0x65 and 0x64 select the parameter, 0x06 and 0x26 carry its value, and the
    // closing pair of 0x7F selects none. Without that pair a later data entry would still change
    // the parameter.
    const Case cases[] = {
        {midiout::pitchBendRange(1, 48),
         {0xB1, 0x65, 0, 0xB1, 0x64, 0, 0xB1, 0x06, 48, 0xB1, 0x26, 0, 0xB1, 0x65, 0x7F, 0xB1, 0x64,
          0x7F}},
        {midiout::tuningProgramSelect(0, 5),
         {0xB0, 0x65, 0, 0xB0, 0x64, 3, 0xB0, 0x06, 5, 0xB0, 0x26, 0, 0xB0, 0x65, 0x7F, 0xB0, 0x64,
          0x7F}},
        {midiout::tuningBankSelect(9, 2),
         {0xB9, 0x65, 0, 0xB9, 0x64, 4, 0xB9, 0x06, 2, 0xB9, 0x26, 0, 0xB9, 0x65, 0x7F, 0xB9, 0x64,
          0x7F}},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(bytesOf(c.sequence), c.bytes);
    }
}

// MPE's lower zone: RPN 6 on channel 1, no data entry LSB, then the null RPN.
TEST(MidiMessages, MpeConfiguration) {
    const struct {
        midiout::MpeSequence sequence;
        Bytes bytes;
    } cases[] = {
        {midiout::mpeConfiguration(midiout::kLowerZoneManager, 15),
         {0xB0, 0x65, 0, 0xB0, 0x64, 6, 0xB0, 0x06, 15, 0xB0, 0x65, 0x7F, 0xB0, 0x64, 0x7F}},
        {midiout::mpeConfiguration(midiout::kLowerZoneManager, 0),
         {0xB0, 0x65, 0, 0xB0, 0x64, 6, 0xB0, 0x06, 0, 0xB0, 0x65, 0x7F, 0xB0, 0x64, 0x7F}},
        {midiout::mpeConfiguration(15, 99),  // the upper zone's manager; clamped to 15
         {0xBF, 0x65, 0, 0xBF, 0x64, 6, 0xBF, 0x06, 15, 0xBF, 0x65, 0x7F, 0xBF, 0x64, 0x7F}},
    };
    for (const auto& c : cases) {
        Bytes all;
        for (const auto& message : c.sequence) {
            const Bytes bytes = bytesOf(message);
            all.insert(all.end(), bytes.begin(), bytes.end());
        }
        EXPECT_EQ(all, c.bytes);
    }
}

TEST(MidiMessages, SingleNoteTuningChange) {
    // A word is a whole note number and a 14-bit fraction of a semitone. 0x48 is 72, and 0x6E,
    // 0x3E is 110 * 128 + 62 = 14142, or 0.863 of 16384: note 70 is put at 72.863, which is 550
    // Hz, 5/4 of 440.
    const std::array<midiout::KeyTuning, 2> keys = {midiout::KeyTuning{69, {0x45, 0x00, 0x00}},
                                                    midiout::KeyTuning{70, {0x48, 0x6E, 0x3E}}};
    // Seven bytes come before the keys, the last of them the number of keys; each key takes four
    // and 0xF7 ends it: 7 + 2 * 4 + 1 = 16.
    const Bytes expected = {0xF0, 0x7F, 0x7F, 0x08, 0x02, 0x00, 0x02, 69,
                            0x45, 0x00, 0x00, 70,   0x48, 0x6E, 0x3E, 0xF7};
    EXPECT_EQ(midiout::singleNoteTuning(midiout::kAllDevices, 0, keys), expected);
    EXPECT_EQ(midiout::singleNoteTuningSize(2), expected.size());

    // The audio thread's form: into a buffer of its own, refusing one too short.
    std::array<uint8_t, 16> exact{};
    EXPECT_EQ(midiout::writeSingleNoteTuning(exact, 0x7F, 0, keys), 16u);
    EXPECT_EQ(Bytes(exact.begin(), exact.end()), expected);
    // One byte less than needed: the result is 0, not the length of a message cut short.
    std::array<uint8_t, 15> short_{};
    EXPECT_EQ(midiout::writeSingleNoteTuning(short_, 0x7F, 0, keys), 0u);
    // One entry more than there are MIDI notes gives an empty message, not a shortened list.
    const std::vector<midiout::KeyTuning> tooMany(129, keys[0]);
    EXPECT_TRUE(midiout::singleNoteTuning(0x7F, 0, tooMany).empty());
}

std::array<midiout::TuningWord, 128> equalTemperament() {
    std::array<midiout::TuningWord, 128> notes{};
    for (std::size_t i = 0; i < notes.size(); ++i) {
        // The fraction is zero, so each note stays at its own equal-tempered pitch.
        notes[i] = {static_cast<uint8_t>(i), 0, 0};
    }
    return notes;
}

TEST(MidiMessages, BulkTuningDumpLayoutAndChecksum) {
    auto notes = equalTemperament();
    notes[69] = {0x48, 0x6E, 0x3E};
    const Bytes dump = midiout::bulkTuningDump(0x7F, 3, "Just 5-limit", notes);
    // An assertion that stops the test, since the offsets below would read past the end of a
    // shorter dump.
    ASSERT_EQ(dump.size(), midiout::kBulkDumpSize);
    EXPECT_EQ(Bytes(dump.begin(), dump.begin() + 6), (Bytes{0xF0, 0x7E, 0x7F, 0x08, 0x01, 3}));
    EXPECT_EQ(std::string(dump.begin() + 6, dump.begin() + 22), "Just 5-limit    ");
    // The words start at 22, after 6 header bytes and 16 of name, so note 69 has bytes 229 to 231.
    // The last word ends at 405, which leaves 406 for the checksum and 407 for 0xF7.
    EXPECT_EQ(Bytes(dump.begin() + 22 + 3 * 69, dump.begin() + 25 + 3 * 69),
              (Bytes{0x48, 0x6E, 0x3E}));
    EXPECT_EQ(dump[22 + 3 * 127], 127);
    EXPECT_EQ(dump.back(), 0xF7);
    // XOR of 7E through the last frequency byte: with the checksum itself the XOR is 0.
    const uint8_t all = std::accumulate(dump.begin() + 1, dump.end() - 1, uint8_t{0},
                                        [](uint8_t a, uint8_t b) { return uint8_t(a ^ b); });
    EXPECT_EQ(all, 0);
    // A data byte inside a system exclusive message must have its top bit clear.
    EXPECT_LT(dump[406], 0x80);
}

TEST(MidiMessages, ChecksumOfKnownBytes) {
    // Step by step: 0x7E ^ 0x7F is 0x01, with 0x08 it is 0x09, and with 0x01 it is 0x08.
    EXPECT_EQ(midiout::sysexChecksum(Bytes{0x7E, 0x7F, 0x08, 0x01}), 0x7E ^ 0x7F ^ 0x08 ^ 0x01);
    EXPECT_EQ(midiout::sysexChecksum(Bytes{0x7F, 0x7F, 0x7F}), 0x7F);
    EXPECT_EQ(midiout::sysexChecksum(Bytes{}), 0);
}

TEST(MidiMessages, BulkDumpNameIsCutAndCleaned) {
    const auto notes = equalTemperament();
    // The control character lies beyond the sixteenth, so this name tests the cut alone; the tab
    // in the next one tests the replacement, one '?' for one character, and the padding with
    // spaces.
    const Bytes dump = midiout::bulkTuningDump(0, 0, "a name longer than sixteen\x01", notes);
    EXPECT_EQ(std::string(dump.begin() + 6, dump.begin() + 22), "a name longer th");
    const Bytes odd = midiout::bulkTuningDump(0, 0, "tab\there", notes);
    EXPECT_EQ(std::string(odd.begin() + 6, odd.begin() + 22), "tab?here        ");
}

TEST(SyxFile, WritesTheBytesAndReportsAnUnwritablePath) {
    const auto notes = equalTemperament();
    const Bytes dump = midiout::bulkTuningDump(0x7F, 0, "justkeys", notes);
    // The process id keeps test processes running at the same time off each other's files.
    const std::string path =
        testing::TempDir() + "justkeys-tuning-" + std::to_string(getpid()) + ".syx";
    ASSERT_TRUE(midiout::writeSyxFile(path, dump));
    std::ifstream in(path, std::ios::binary);
    // The extra parentheses around the first iterator keep this from being parsed as a function
    // declaration.
    const Bytes back((std::istreambuf_iterator<char>(in)), std::istreambuf_iterator<char>());
    EXPECT_EQ(back, dump);
    std::remove(path.c_str());

    // Under a regular file no directory can exist, even for root.
    const std::string plainFile =
        testing::TempDir() + "justkeys-plain-file-" + std::to_string(getpid());
    // The temporary stream closes at the end of the statement, so the file exists before the path
    // under it is tried.
    std::ofstream(plainFile) << "x";
    const std::string unwritable = plainFile + "/tuning.syx";
    LogCapture log;
    EXPECT_FALSE(midiout::writeSyxFile(unwritable, dump));
    // Comparing the whole list checks that the failure is logged once, with the path and the
    // system's reason.
    EXPECT_EQ(log.lines(), (std::vector<std::string>{"Tuning file " + unwritable +
                                                     " could not be written: Not a directory"}));
    std::remove(plainFile.c_str());
}

}  // namespace
