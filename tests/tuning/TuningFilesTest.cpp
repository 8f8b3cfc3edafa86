/*
 * Exports a range of keyboards and reads the texts back, so that the files are judged by the pitch
 * each note would sound. An entry of kKeyboards is applied to a fresh resetState, written by
 * tuningFilesOf and handed to checkFiles, first in the starting locale and then in one with a
 * decimal comma. The other tests pin down exact pieces of text and the degrees in the table, which
 * a check by pitch alone would not notice.
 */
#include "tuning/TuningFiles.h"

#include <gtest/gtest.h>

#include <clocale>
#include <cmath>
#include <functional>
#include <limits>
#include <string>

#include "model/KeyPitch.h"
#include "tests/tuning/TuningFileReader.h"

namespace {

using tuningtest::NoteKind;

// Tight enough to tell the exact values from whole cents: 1713.686286 rounded to 1714 is already
// 0.31 cent off.
constexpr long double kToleranceCents = 0.001L;

// The keyboard after the window's reset: first partials 1, 11, 21 and 31, every ratio 1 / 1.
std::unique_ptr<State> resetState() {
    auto state = State::mint();
    for (int32_t row = 1; row <= 4; ++row) {
        state->setFirstPartialInRow(row, 10 * row - 9);
    }
    state->cascadeFromRow(1);
    return state;
}

// One case: edit changes a keyboard fresh from resetState. The two counts are fixed numbers, so
// that a writer that dropped sounding keys, or wrote cents where a ratio fits, fails even if its
// files agree with each other.
struct Keyboard {
    const char* name;
    std::function<void(State&)> edit;
    int firstNote;
    int mappedKeys;    // how many of the 40 keys the .kbm maps
    int centsDegrees;  // how many degrees are written in cents
};

// The first notes include both ends of the range: 0, and 88, where the 40th key falls on note 127.
const Keyboard kKeyboards[] = {
    {"default keyboard", [](State&) {}, 36, 40, 0},
    {"cascade",
     [](State& s) {
         s.setPrimePowerInRow(1, 2, -2);
         s.setPrimePowerInRow(2, 3, 1);
         s.setPrimePowerInRow(2, 2, -1);
         s.setPrimePowerInRow(3, 5, 1);
         s.setPrimePowerInRow(3, 2, -2);
         s.setPrimePowerInRow(4, 7, -1);
         s.setPrimePowerInRow(4, 2, 2);
         s.setCascade(true);
         s.setBaseFreq(110.0);
     },
     48, 40, 0},
    {"keys past the cutoff", [](State& s) { s.setBaseFreq(400.0); },  // partial 37.5 is the cutoff
     36, 37, 0},
    {"a ratio past 32 bits",
     [](State& s) {
         // 3^30 / 2^47 is about 1.46 and 7^13 / 5^15 about 3.17, ordinary pitches whose numerators
         // are far above 2^31 - 1. No partial of these rows cancels enough, so their 20 keys are
         // written in cents.
         s.setPrimePowerInRow(2, 3, 30);
         s.setPrimePowerInRow(2, 2, -47);
         s.setPrimePowerInRow(3, 7, 13);
         s.setPrimePowerInRow(3, 5, -15);
     },
     0, 40, 20},
    {"a decreasing row with shared pitches",
     [](State& s) {
         s.setPrimePowerInRow(2, 2, -3);  // row 2 plays 11/8 ... 20/8, among row 1's pitches
         s.setPrimePowerInRow(4, 2, -4);
         s.setPrimePowerInRow(4, 3, 1);
     },
     88, 40, 0},
    {"not a number", [](State& s) { s.setBaseFreq(std::numeric_limits<double>::quiet_NaN()); }, 36,
     0, 0},
    {"negative base", [](State& s) { s.setBaseFreq(-22.0); }, 36, 0, 0},
    {"zero base", [](State& s) { s.setBaseFreq(0.0); }, 36, 0, 0},
    {"a tiny base", [](State& s) { s.setBaseFreq(1e-300); }, 36, 40, 0},
    {"largest first partial",
     [](State& s) {
         // The last key's partial is 2147483638 + 9 = 2^31 - 1. The factor 2 then takes all ten
         // numerators past the limit for ratios, hence ten degrees in cents. The small base keeps
         // the row near 4295 Hz, below the cutoff.
         s.setFirstPartialInRow(4, 2147483638);
         s.setPrimePowerInRow(4, 2, 1);
         s.setBaseFreq(1e-6);
     },
     20, 40, 10},
};

// A frequency of 0 gives an infinite distance, which fails the tolerance checks.
long double centsBetween(long double a, long double b) {
    return 1200.0L * std::log2(a / b);
}

void checkFiles(const Keyboard& keyboard, const State& state, const tuning::TuningFiles& files) {
    const tuningtest::Scale scale = tuningtest::readScl(files.scl);
    const tuningtest::Mapping mapping = tuningtest::readKbm(files.kbm);
    const std::vector<long double> tun = tuningtest::readTunFrequencies(files.tun);
    int mapped = 0;
    for (int key = 0; key < tuning::kKeyCount; ++key) {
        const int note = keyboard.firstNote + key;
        // Keys run through the rows ten at a time: key 27 is row 3, tag 7.
        const double freq = state.keyFreqInRow(key / 10 + 1, key % 10);
        const tuningtest::NotePitch pitch = tuningtest::scalaNotePitch(scale, mapping, note);
        // The .kbm can leave a key out with x, but the .tun gives every note a pitch, so there the
        // note must stay equal-tempered.
        if (!tuning::keyIsMapped(freq)) {
            EXPECT_EQ(pitch.kind, NoteKind::Unmapped) << "key " << key;
            EXPECT_LT(std::fabs(centsBetween(tun[static_cast<std::size_t>(note)],
                                             tuning::kNoteZeroFreq * std::exp2(note / 12.0L))),
                      kToleranceCents)
                << "key " << key;
            continue;
        }
        ++mapped;
        // Stops the checks of this keyboard only, as ASSERT returns from checkFiles; the caller
        // goes on with the next one.
        ASSERT_EQ(pitch.kind, NoteKind::Tuned) << "key " << key;
        EXPECT_LT(std::fabs(centsBetween(pitch.freq, freq)), kToleranceCents) << "key " << key;
        EXPECT_LT(std::fabs(centsBetween(tun[static_cast<std::size_t>(note)], freq)),
                  kToleranceCents)
            << "key " << key;
    }
    EXPECT_EQ(mapped, keyboard.mappedKeys);
    for (int note = 0; note < 128; ++note) {
        if (note < keyboard.firstNote || note >= keyboard.firstNote + tuning::kKeyCount) {
            EXPECT_EQ(tuningtest::scalaNotePitch(scale, mapping, note).kind, NoteKind::NotRetuned);
            EXPECT_LT(std::fabs(centsBetween(tun[static_cast<std::size_t>(note)],
                                             tuning::kNoteZeroFreq * std::exp2(note / 12.0L))),
                      kToleranceCents);
        }
    }
    int cents = 0;
    for (std::size_t i = 0; i < scale.cents.size(); ++i) {
        cents += scale.exact[i] ? 0 : 1;
        // Strictly ascending from above 1/1, so keys of one pitch must share a degree: a repeated
        // degree fails here.
        EXPECT_GT(scale.cents[i], i == 0 ? 0.0L : scale.cents[i - 1]) << "degrees ascend";
    }
    EXPECT_EQ(cents, keyboard.centsDegrees);
    EXPECT_EQ(scale.description.rfind("justkeys keyboard, base ", 0), 0u) << scale.description;
}

TEST(TuningFilesTest, EveryKeySoundsAtItsFrequencyThroughEachFile) {
    for (const Keyboard& keyboard : kKeyboards) {
        SCOPED_TRACE(keyboard.name);
        auto state = resetState();
        keyboard.edit(*state);
        checkFiles(keyboard, *state, tuning::tuningFilesOf(*state, keyboard.firstNote, "k"));
    }
}

TEST(TuningFilesTest, TheDefaultKeyboardIsAHarmonicSeries) {
    const tuning::TuningFiles files = tuning::tuningFilesOf(*resetState(), 36, "harmonics");
    const std::string sclStart =
        "! harmonics.scl\n"
        "!\n"
        "! The mapped keys of a justkeys keyboard, by pitch, above its lowest (1/1).\n"
        "! Use it with harmonics.kbm, which maps the MIDI notes.\n"
        "justkeys keyboard, base 22 Hz, cascade off; row 1 2^0 3^0 5^0 7^0 from partial 1; row 2 "
        "2^0 3^0 5^0 7^0 from partial 11; row 3 2^0 3^0 5^0 7^0 from partial 21; row 4 2^0 3^0 "
        "5^0 7^0 from partial 31\n"
        " 39\n"
        "!\n"
        " 2/1\n"
        " 3/1\n";
    // The 40 keys play partials 1 ... 40. The lowest is the 1/1, which a .scl leaves out, so 39
    // degrees remain, 2/1 ... 40/1.
    EXPECT_EQ(files.scl.substr(0, sclStart.size()), sclStart);
    EXPECT_NE(files.scl.find("\n 40/1\n"), std::string::npos);
    EXPECT_NE(files.kbm.find("! Reference note, the lowest key:\n36\n"
                             "! Frequency of the reference note:\n22\n"
                             "! Scale degree of the formal octave:\n39\n"),
              std::string::npos);
    // Note 100 lies past the last key, note 75, and keeps 100 cents a note. Without decimals the
    // line can only come from [Tuning]; the next two look for note 36 in both sections.
    EXPECT_NE(files.tun.find("\nnote 100 = 10000\n"), std::string::npos);
    EXPECT_NE(files.tun.find("\nnote 36 = 1713.686286\n"), std::string::npos);
    EXPECT_NE(files.tun.find("\nnote 36 = 1714\n"), std::string::npos);
}

TEST(TuningFilesTest, KeysOfOnePitchShareADegreeAndAnUnsoundingKeyIsX) {
    auto state = resetState();
    state->setPrimePowerInRow(2, 2, -3);
    state->setBaseFreq(400.0);
    const tuning::TuningTable table = tuning::tuningTableOf(*state);
    // Row 2's first key plays 11/8 of partial 1; row 1 has no 11/8, but row 2's 16/8 is row 1's 2.
    EXPECT_EQ(table.keyDegree[15], table.keyDegree[1]);
    // Partial 40 at 400 Hz is 16000 Hz, past the cutoff of 15000 Hz.
    EXPECT_EQ(table.keyDegree[39], tuning::kUnmapped);
    EXPECT_EQ(table.referenceKey, 0);
    const std::string kbm = tuning::kbmText(table, 36, "k");
    // Partials 38, 39 and 40 are past the cutoff, so the map ends in three x lines.
    EXPECT_EQ(kbm.substr(kbm.size() - 7), "\nx\nx\nx\n");
}

// A decimal-comma locale must not reach the files: they come out byte for byte the same.
TEST(TuningFilesTest, ADecimalCommaLocaleChangesNothing) {
    std::vector<tuning::TuningFiles> inC;
    for (const Keyboard& keyboard : kKeyboards) {
        auto state = resetState();
        keyboard.edit(*state);
        inC.push_back(tuning::tuningFilesOf(*state, keyboard.firstNote, "k"));
    }
    // Copied into a string, because the next setlocale call may overwrite the text it points to.
    const std::string previous = std::setlocale(LC_ALL, nullptr);
    ASSERT_NE(std::setlocale(LC_ALL, "de_DE.UTF-8"), nullptr)
        << "the de_DE.UTF-8 locale is missing: scripts/install-deps.sh generates it";
    // Proves that the comma is in force; otherwise the comparisons below would pass without
    // testing anything.
    char buffer[16];
    std::snprintf(buffer, sizeof buffer, "%.1f", 0.5);
    EXPECT_STREQ(buffer, "0,5");
    std::size_t i = 0;
    for (const Keyboard& keyboard : kKeyboards) {
        SCOPED_TRACE(keyboard.name);
        auto state = resetState();
        keyboard.edit(*state);
        const tuning::TuningFiles files = tuning::tuningFilesOf(*state, keyboard.firstNote, "k");
        EXPECT_EQ(files.scl, inC[i].scl);
        EXPECT_EQ(files.kbm, inC[i].kbm);
        EXPECT_EQ(files.tun, inC[i].tun);
        checkFiles(keyboard, *state, files);
        ++i;
    }
    std::setlocale(LC_ALL, previous.c_str());
}

}  // namespace
