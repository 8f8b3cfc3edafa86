/*
 * Checks that held MIDI notes are matched to whole-number harmonics of one fundamental, and that
 * chords with no fitting numbers fall back to equal temperament. Tables pin the numbers, the kind
 * of chord and its text, while expectTunedByTheRule checks the frequencies against the rule
 * instead of against stored values. A slow search written independently of the solver then has to
 * agree with it on random chords. All tests share one const solver.
 */
#include "model/ChordSolver.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <numeric>
#include <random>
#include <string>
#include <vector>

#include "model/ChordText.h"
#include "model/EqualTemperament.h"

namespace {

using Notes = std::vector<int32_t>;

// Built on first use and then shared. It is handed out as const, so the tests can call only its
// const methods.
const ChordSolver& solver() {
    static const ChordSolver instance;
    return instance;
}

std::string numbersOf(const Chord& chord) {
    std::string text;
    for (int32_t i = 0; i < chord.noteCount; ++i) {
        text += (i > 0 ? ":" : "") + std::to_string(chord.harmonics[static_cast<std::size_t>(i)]);
    }
    return text;
}

double centsBetween(double freq, double reference) {
    return 1200.0 * std::log2(freq / reference);
}

// Each note sounds its harmonic of one fundamental, and the fundamental is placed as asked:
// the deviations from equal temperament average zero, or the bass has none.
void expectTunedByTheRule(const Chord& chord, const ChordSettings& settings) {
    double deviationSum = 0.0;
    for (int32_t i = 0; i < chord.noteCount; ++i) {
        const auto slot = static_cast<std::size_t>(i);
        const double freq = chord.frequencies[slot];
        // Ties each frequency to the reported fundamental; the next check compares it with the
        // bass alone, so a wrong fundamental and a wrong interval can be told apart.
        EXPECT_NEAR(centsBetween(freq, chord.fundamentalHz * chord.harmonics[slot]), 0.0, 0.01);
        EXPECT_NEAR(centsBetween(freq / chord.frequencies[0],
                                 double(chord.harmonics[slot]) / chord.harmonics[0]),
                    0.0, 0.01);
        const double deviation =
            centsBetween(freq, equalTemperedFreq(chord.notes[slot], settings.referenceHz));
        // Each note may stray one tolerance from its interval above the bass. Placing the mean at
        // zero shifts the whole chord by at most one more, hence twice the tolerance.
        EXPECT_LE(std::abs(deviation), 2 * facts::kChordToleranceCents);
        deviationSum += deviation;
    }
    if (settings.placement == ChordPlacement::BassEqualTempered) {
        EXPECT_NEAR(centsBetween(chord.frequencies[0],
                                 equalTemperedFreq(chord.notes[0], settings.referenceHz)),
                    0.0, 0.01);
    } else {
        // For 4:5:6 on C E G the deviations from the bass are 0, -13.7 and +2.0 cents, with a mean
        // of -3.9. The chord is raised by that much, leaving +3.9, -9.8 and +5.9, which add up to
        // zero.
        EXPECT_NEAR(deviationSum / chord.noteCount, 0.0, 0.01);
    }
}

// Takes the defaults of ChordSettings. The tables rely on these allowing the prime 7 and placing
// the mean deviation at zero.
constexpr ChordSettings kSevenLimit{};
constexpr ChordSettings kFiveLimit{PrimeLimit::Five, ChordPlacement::MeanDeviationZero,
                                   facts::kDefaultReferenceHz};
constexpr ChordSettings kBassTempered{PrimeLimit::Seven, ChordPlacement::BassEqualTempered,
                                      facts::kDefaultReferenceHz};
constexpr ChordSettings kBaroque{PrimeLimit::Seven, ChordPlacement::MeanDeviationZero, 415.0};

TEST(ChordSolver, HeldNotesSoundAsPartialsOfTheCheapestFundamental) {
    struct Case {
        Notes notes;
        ChordSettings settings;
        const char* numbers;
    };
    // The same notes can appear under both limits to show what the prime 7 changes: the B flat
    // over C E G is 7/4 in 4:5:6:7, but 36/20 = 9/5 once only 2, 3 and 5 are allowed.
    const Case cases[] = {
        {{60, 64, 67}, kSevenLimit, "4:5:6"},            // C E G
        {{57, 60, 64}, kSevenLimit, "10:12:15"},         // A C E
        {{60, 64, 67, 70}, kSevenLimit, "4:5:6:7"},      // C E G Bb
        {{60, 64, 67, 71}, kSevenLimit, "8:10:12:15"},   // C E G B
        {{57, 60, 64, 67}, kSevenLimit, "10:12:15:18"},  // A C E G
        {{59, 62, 65}, kSevenLimit, "5:6:7"},            // B D F
        {{64, 67, 72}, kSevenLimit, "5:6:8"},            // E4 G4 C5
        {{55, 60, 64}, kSevenLimit, "3:4:5"},            // G3 C4 E4
        {{48, 60, 64, 67}, kSevenLimit, "2:4:5:6"},      // C3 C4 E4 G4
        {{60, 64, 67, 70}, kFiveLimit, "20:25:30:36"},   // C E G Bb
        {{67, 60, 64, 60, 67}, kSevenLimit, "4:5:6"},    // in any order, repeats dropped
        {{60, 64, 67}, kBassTempered, "4:5:6"},
        {{60, 64, 67}, kBaroque, "4:5:6"},
        {{60, 67}, kSevenLimit, "2:3"},
        {{60, 72}, kSevenLimit, "1:2"},
        {{60, 61}, kSevenLimit, "15:16"},
        {{60, 66}, kSevenLimit, "5:7"},  // the tritone
        {{60, 66}, kFiveLimit, "32:45"},
        {{60, 63, 66, 69}, kSevenLimit, "21:25:30:35"},  // diminished seventh
        {{60, 61, 62}, kSevenLimit, "24:25:27"},         // a cluster
        {{60, 61, 62, 63}, kSevenLimit, "40:42:45:48"},
        {{36, 55, 64, 70}, kSevenLimit, "1:3:5:7"},  // wide, over three octaves
        {{36, 64, 79, 94}, kSevenLimit, "1:5:12:28"},
        {{24, 67, 100}, kSevenLimit, "1:12:81"},           // over six octaves
        {{43, 50, 59, 65, 69}, kSevenLimit, "2:3:5:7:9"},  // G9, open
        {{43, 50, 59, 65, 69}, kFiveLimit, "10:15:25:36:45"},
        {{48, 52, 55, 58, 62, 66, 69}, kSevenLimit, "16:20:24:28:36:45:54"},  // C13#11
        {{48, 55, 60, 64, 67, 70, 72, 76, 79, 82}, kSevenLimit, "2:3:4:5:6:7:8:10:12:14"},
        {{48, 55, 60, 64, 67, 70, 72, 76, 79, 82}, kFiveLimit, "18:27:36:45:54:64:72:90:108:128"},
        {{36, 43, 52, 58, 62, 66, 69, 72, 76, 79}, kSevenLimit, "8:12:20:28:36:45:54:64:81:96"},
        {{60, 61, 62, 63, 64, 65, 66, 67, 68, 69},
         kSevenLimit,
         "75:80:84:90:96:100:105:112:120:126"},  // ten semitones in a row
    };
    for (const Case& c : cases) {
        const Chord chord = solver().solve(c.notes, c.settings);
        EXPECT_EQ(chord.kind, Chord::Kind::Harmonic) << c.numbers;
        EXPECT_EQ(numbersOf(chord), c.numbers);
        expectTunedByTheRule(chord, c.settings);
    }
}

TEST(ChordSolver, ChordsThatNoNumbersFitSoundInEqualTemperament) {
    struct Case {
        Notes notes;
        ChordSettings settings;
        Chord::Kind kind;
        const char* text;
    };
    // Notes outside 0 to 127 and repeats are dropped before the kind is decided: {69, 69, -5} is a
    // single note, while {-1, 128} is no chord at all. A reference of 0 Hz also gives no chord.
    // Too many notes, or notes that no numbers fit, still sound, but in equal temperament.
    const Case cases[] = {
        {{}, kSevenLimit, Chord::Kind::None, ""},
        {{-1, 128}, kSevenLimit, Chord::Kind::None, ""},  // no MIDI note among them
        {{60, 64, 67},
         {PrimeLimit::Seven, ChordPlacement::MeanDeviationZero, 0.0},
         Chord::Kind::None,
         ""},
        {{60}, kSevenLimit, Chord::Kind::SingleNote, "1 on 261.626 Hz"},
        {{69, 69, -5}, kBaroque, Chord::Kind::SingleNote, "1 on 415.000 Hz"},
        {{21, 108}, kSevenLimit, Chord::Kind::EqualTempered, "equal temperament"},  // 7 octaves
        {{0, 127}, kSevenLimit, Chord::Kind::EqualTempered, "equal temperament"},
        {{36, 64, 79, 94}, kFiveLimit, Chord::Kind::EqualTempered, "equal temperament"},
        {{60, 61, 62, 63, 64, 65, 66, 67, 68, 69},
         kFiveLimit,
         Chord::Kind::EqualTempered,
         "equal temperament"},
        {{40, 41, 42, 43, 44, 45, 46, 47, 48, 49, 50, 51, 52, 53, 54, 55, 56},
         kSevenLimit,
         Chord::Kind::EqualTempered,
         "equal temperament"},  // more notes than a chord holds
    };
    for (const Case& c : cases) {
        const Chord chord = solver().solve(c.notes, c.settings);
        EXPECT_EQ(chord.kind, c.kind) << c.text;
        EXPECT_EQ(chordText(chord), c.text);
        for (int32_t i = 0; i < chord.noteCount; ++i) {
            const auto slot = static_cast<std::size_t>(i);
            EXPECT_NEAR(centsBetween(chord.frequencies[slot],
                                     equalTemperedFreq(chord.notes[slot], c.settings.referenceHz)),
                        0.0, 0.01);
        }
    }
}

TEST(ChordSolver, TextNamesTheNumbersAndTheFundamental) {
    struct Case {
        Notes notes;
        ChordSettings settings;
        const char* text;
    };
    // For C4 E4 G4 Bb4 the deviations 0, -13.7, +2.0 and -31.2 average -10.7 cents, so the
    // fundamental 261.626 / 4 = 65.406 Hz is raised by 10.7 cents to 65.813. With the bass
    // tempered there is no such shift: C2 gives 65.406 / 4 = 16.352 Hz.
    const Case cases[] = {
        {{60, 64, 67, 70}, kSevenLimit, "4:5:6:7 on 65.813 Hz"},
        {{36, 40, 43, 46}, kBassTempered, "4:5:6:7 on 16.352 Hz"},
        {{48, 52, 55, 58}, kBassTempered, "4:5:6:7 on 32.703 Hz"},
        {{48, 52, 55, 58}, kSevenLimit, "4:5:6:7 on 32.906 Hz"},
        {{48, 52, 55, 58}, kFiveLimit, "20:25:30:36 on 6.535 Hz"},
        {{62, 65, 69, 72}, kBaroque, "10:12:15:18 on 27.558 Hz"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(chordText(solver().solve(c.notes, c.settings)), c.text);
    }
}

TEST(ChordSolver, EachHeldNoteFindsItsFrequency) {
    // Given out of order on purpose: frequencyOf looks a note up by its MIDI number, not by its
    // place in the held list.
    const Notes held = {67, 60, 64};
    const Chord chord = solver().solve(held, kBassTempered);
    // The bass is tempered in this setting, so C4 keeps its equal-tempered frequency and the other
    // two are plain ratios of it.
    EXPECT_DOUBLE_EQ(chord.frequencyOf(60), equalTemperedFreq(60, facts::kDefaultReferenceHz));
    EXPECT_DOUBLE_EQ(chord.frequencyOf(64), chord.frequencyOf(60) * 5.0 / 4.0);
    EXPECT_DOUBLE_EQ(chord.frequencyOf(67), chord.frequencyOf(60) * 6.0 / 4.0);
    // A note that is not in the chord gives exactly 0.0.
    EXPECT_EQ(chord.frequencyOf(62), 0.0);
}

// The rule itself, with nothing of the search's: every tuple of numbers each within the
// tolerance of its note, the cheapest kept with the same tie-breaks.
std::string cheapestByEnumeration(const Notes& notes, int32_t primeLimit) {
    // Every harmonic whose prime factors all lie within the limit, in ascending order.
    std::vector<int32_t> numbers;
    for (int32_t n = 1; n <= facts::kLargestHarmonic; ++n) {
        int32_t rest = n;
        // Trying composite divisors does no harm, since their prime factors are already divided
        // out. At limit 5, 45 reduces to 1 and is kept, while 28 leaves 7 and is not.
        for (int32_t p = 2; p <= primeLimit; ++p) {
            while (rest % p == 0) {
                rest /= p;
            }
        }
        if (rest == 1) {
            numbers.push_back(n);
        }
    }
    struct Best {
        bool found = false;
        double cost = 0.0;
        int32_t largest = 0, sum = 0;
        std::vector<int32_t> tuple;
    } best;
    std::vector<int32_t> tuple(notes.size());
    // Depth-first over the notes: each call fixes one note's number and passes on the sum of
    // absolute deviations so far. The lambda takes itself as an argument because it cannot name
    // itself in its own body.
    const auto visit = [&](const auto& self, std::size_t note, double deviations) -> void {
        if (note == notes.size()) {
            int32_t common = 0, sum = 0;
            for (const int32_t h : tuple) {
                // Starting from 0 works because gcd(0, h) is h. A tuple with a common factor is
                // refused below: 8:10:12 is only 4:5:6 over a lower fundamental.
                common = std::gcd(common, h);
                sum += h;
            }
            // The numbers ascend, so the last is the largest. Small numbers and small deviations
            // both make a tuple cheaper, with kChordCentsPerCostUnit cents weighing as much as one
            // doubling of the largest number.
            const double cost =
                std::log2(tuple.back()) + deviations / facts::kChordCentsPerCostUnit;
            // Costs within 1e-9 count as equal, so rounding cannot decide a tie. The smaller
            // largest number then wins, then the smaller sum, and if those tie too the tuple found
            // first stays.
            const bool better =
                !best.found || cost < best.cost - 1e-9 ||
                (cost <= best.cost + 1e-9 &&
                 (tuple.back() < best.largest || (tuple.back() == best.largest && sum < best.sum)));
            if (common == 1 && better) {
                best = {true, cost, tuple.back(), sum, tuple};
            }
            return;
        }
        for (const int32_t h : numbers) {
            // Each number must exceed the one before, which is why the notes must come in sorted
            // and without repeats.
            if (note > 0 && h <= tuple[note - 1]) {
                continue;
            }
            // Deviations are measured from the lowest note, whose own is therefore zero: a number
            // 5 over a bass of 4 is 386.3 cents against 400 for four semitones, a deviation of
            // 13.7.
            const double deviation = note == 0 ? 0.0
                                               : std::abs(1200.0 * std::log2(double(h) / tuple[0]) -
                                                          100.0 * (notes[note] - notes[0]));
            // The small margin admits a tuple lying exactly at the tolerance despite rounding.
            if (deviation <= facts::kChordToleranceCents + 1e-9) {
                tuple[note] = h;
                self(self, note + 1, deviations + deviation);
            }
        }
    };
    visit(visit, 0, 0.0);
    std::string text;
    for (std::size_t i = 0; i < best.tuple.size(); ++i) {
        text += (i > 0 ? ":" : "") + std::to_string(best.tuple[i]);
    }
    // The same word that the random test uses for a chord the solver did not find harmonic, so
    // both sides must also agree when nothing fits.
    return best.found ? text : "none";
}

TEST(ChordSolver, FindsWhatTryingEveryTupleFinds) {
    // A fixed seed repeats the same chords on every run with the same standard library; the
    // distributions may draw differently in another one.
    std::mt19937 random(20);
    for (int32_t trial = 0; trial < 300; ++trial) {
        const auto size = std::uniform_int_distribution<std::size_t>(2, 5)(random);
        const int32_t span = std::uniform_int_distribution<int32_t>(3, 40)(random);
        Notes notes = {48};
        while (notes.size() < size) {
            const int32_t note = 48 + std::uniform_int_distribution<int32_t>(1, span)(random);
            if (std::find(notes.begin(), notes.end(), note) == notes.end()) {
                notes.push_back(note);
            }
        }
        // cheapestByEnumeration depends on ascending notes.
        std::sort(notes.begin(), notes.end());
        for (const ChordSettings& settings : {kSevenLimit, kFiveLimit}) {
            const Chord chord = solver().solve(notes, settings);
            const std::string found =
                chord.kind == Chord::Kind::Harmonic ? numbersOf(chord) : "none";
            std::string voicing;
            for (const int32_t note : notes) {
                voicing += std::to_string(note) + " ";
            }
            // The enum's value is used directly as the largest prime allowed, so PrimeLimit's
            // values must stay equal to the primes. The voicing in the message is enough to replay
            // a failing chord.
            ASSERT_EQ(found, cheapestByEnumeration(notes, int32_t(settings.primeLimit)))
                << voicing << "limit " << int32_t(settings.primeLimit);
        }
    }
}

}  // namespace
