#pragma once

#include <algorithm>
#include <array>
#include <cstdint>
#include <limits>

// The instrument's facts and settings, each written once: the keyboard's shape, the rates and
// lengths of the sound, and for every setting its name, default, bounds and unit. Every part of
// the program takes them from here, the window's fields included; nothing here knows of Qt.
namespace facts {

// A setting the user may change: the name it is stored and shown by, the value it has until
// then, the bounds it is kept within and the unit it is counted in ("" for a plain number).
template <typename T>
struct Setting {
    const char* name;
    T defaultValue;
    T lowest;
    T highest;
    const char* unit;

    constexpr bool holds(T value) const { return value >= lowest && value <= highest; }
    constexpr T clamped(T value) const { return std::clamp(value, lowest, highest); }
};

// The keyboard: four rows of ten keys, row 1's ten first when the keys are counted.
inline constexpr int32_t kRowCount = 4;
inline constexpr int32_t kKeysPerRow = 10;
inline constexpr int32_t kKeyCount = kRowCount * kKeysPerRow;

// Each exponent of a row's ratio lies in -98 ... 98; a typed one outside becomes 0.
inline constexpr int32_t kExponentLimit = 98;
inline constexpr Setting<int32_t> kExponent{"exponent", 0, -kExponentLimit, kExponentLimit, ""};
// A first partial below 1 is refused; the last key sounds the first partial + 9, which must
// stay a 32-bit integer.
inline constexpr Setting<int32_t> kFirstPartial{
    "firstPartial", 1, 1, std::numeric_limits<int32_t>::max() - (kKeysPerRow - 1), ""};
// The first partials of rows 1 ... 4 after a reset.
inline constexpr std::array<int32_t, kRowCount> kRowFirstPartials{1, 11, 21, 31};
// How far an exponent or first-partial field lets one type, below and above: far enough that
// a number out of bounds can be typed, and then refused or zeroed.
inline constexpr int32_t kTypedFieldLimit = 99999;

// The base frequency takes any number, zero and negative included.
inline constexpr Setting<double> kBaseFreq{"baseFreq", 22.0, std::numeric_limits<double>::lowest(),
                                           std::numeric_limits<double>::max(), "Hz"};
// Keys above this frequency do not sound.
inline constexpr double kCutoffFreq = 15000.0;
// A MIDI controller bound to the base frequency moves it over these bounds on a log scale (each
// step of the controller the same interval, about 63 cents), its default inside them.
inline constexpr double kControllerBaseFreqLowest = 10.0;
inline constexpr double kControllerBaseFreqHighest = 1000.0;
static_assert(kBaseFreq.defaultValue > kControllerBaseFreqLowest &&
              kBaseFreq.defaultValue < kControllerBaseFreqHighest);
// The stack of saved base frequencies, and the presets of whole keyboards.
inline constexpr int32_t kStackDepth = 128;
inline constexpr int32_t kPresetCount = 12;

// The notes' amplitude, short notes and voices alike.
inline constexpr Setting<double> kVolume{"volume", 20.0, 5.0, 50.0, ""};

// The voices' times: attack and release take at least 1 ms, a glide of 0 jumps.
inline constexpr Setting<int32_t> kAttack{"attack", 5, 1, 10000, "ms"};
inline constexpr Setting<int32_t> kRelease{"release", 150, 1, 10000, "ms"};
inline constexpr Setting<int32_t> kGlide{"glide", 30, 0, 10000, "ms"};

// The sample ring of the short notes is written at this rate, whatever the device's.
inline constexpr uint32_t kRingSampleRate = 44100;
// A short note in ring samples: its linear attack, its sustain and its linear release; and its
// length in milliseconds, which the window's and the MIDI output's timers follow.
inline constexpr int32_t kShortNoteAttack = 441;
inline constexpr int32_t kShortNoteSustain = 4410;
inline constexpr int32_t kShortNoteRelease = 2205;
inline constexpr int kShortNoteMilliseconds =
    (kShortNoteAttack + kShortNoteSustain + kShortNoteRelease) * 1000 /
    static_cast<int>(kRingSampleRate);
static_assert(kShortNoteMilliseconds == 160);

// The frames of one slice of the output (JACK's period is the server's own).
inline constexpr Setting<uint32_t> kSliceFrames{"sliceFrames", 256, 64, 1024, "frames"};

// MIDI notes play the keys: kKeyCount consecutive notes from the first note, which must leave
// room for all of them below note 127.
inline constexpr Setting<int32_t> kMidiFirstNote{"firstNote", 36, 0, 127 - (kKeyCount - 1), "note"};
// The pitch bend range the MIDI output sets on other synthesizers; RPN 0 could say 127, but no
// synthesizer bends that far.
inline constexpr Setting<int32_t> kBendRange{"bendRange", 48, 1, 96, "semitones"};
// Whether pitch bend per channel uses channel 10 too, which General MIDI plays as drums.
inline constexpr Setting<bool> kUseChannel10{"useChannel10", false, false, true, ""};

// A choice among named values: the name that settings and session files store, and the title
// the window shows, in the order of the enumerators.
struct Choice {
    const char* name;
    const char* title;
};

// How a key sounds: only the short note of the ring, or a voice held as long as the key, or one
// that a press turns on and the next press off.
enum class NoteMode : uint8_t { Short, Held, Latch };
inline constexpr int32_t kNoteModeCount = 3;
inline constexpr std::array<Choice, kNoteModeCount> kNoteModeChoices{{
    {"short", "Short"},
    {"held", "Held"},
    {"latch", "Latch"},
}};

// The voices' waveforms.
enum class Timbre : uint8_t { Sine, Harmonics8, Harmonics16 };
inline constexpr int32_t kTimbreCount = 3;
inline constexpr std::array<Choice, kTimbreCount> kTimbreChoices{{
    {"sine", "Sine"},
    {"harmonics8", "8 harmonics"},
    {"harmonics16", "16 harmonics"},
}};

// How the keys sound: the note mode, the voices' timbre and their times, in milliseconds (a
// session file may hold fractions of one).
struct SoundSettings {
    NoteMode noteMode = NoteMode::Short;
    Timbre timbre = Timbre::Sine;
    double attackMs = kAttack.defaultValue;
    double releaseMs = kRelease.defaultValue;
    double glideMs = kGlide.defaultValue;

    bool operator==(const SoundSettings&) const = default;
};

// The keyboard maps from MIDI notes: how a note finds the nearest key, and how held notes
// become one chord of harmonic partials.

// MIDI note numbers are 0 ... 127.
inline constexpr int32_t kMidiNoteCount = 128;

// Equal temperament is tuned from A4, MIDI note 69, at 440 Hz unless the player says otherwise.
inline constexpr int32_t kReferenceNote = 69;
inline constexpr double kDefaultReferenceHz = 440.0;

// A note plays the nearest key only when the key is at most this far from the note.
inline constexpr double kDefaultNearestKeyToleranceCents = 50.0;

// A chord's harmonic numbers are at most kLargestHarmonic, have no prime above the prime limit,
// and lie within kChordToleranceCents of the notes' equal-tempered intervals.
inline constexpr int32_t kLargestHarmonic = 128;
inline constexpr int32_t kDefaultPrimeLimit = 7;
inline constexpr double kChordToleranceCents = 35.0;

// A chord costs log2(largest harmonic) plus its summed deviations over this many cents: 20 cents
// out of tune weigh as much as a doubling of the largest harmonic.
inline constexpr double kChordCentsPerCostUnit = 20.0;

// The most distinct notes solved as one chord; more than this sound in equal temperament. Two
// hands and the pedal rarely hold more, and it bounds the search's depth.
inline constexpr int32_t kMaxChordNotes = 16;

// Differences of cents or of cost below this are ties: they are rounding, not music.
inline constexpr double kTieTolerance = 1e-9;

// What a MIDI note plays: a key by the first note (kKeyCount consecutive notes), the key nearest
// its pitch, or its part of the chord of every note held.
enum class KeyboardMap : uint8_t { FirstNote, NearestKey, HarmonicChords };
inline constexpr int32_t kKeyboardMapCount = 3;
inline constexpr std::array<Choice, kKeyboardMapCount> kKeyboardMapChoices{{
    {"firstNote", "40 keys from the first note"},
    {"nearestKey", "Nearest key"},
    {"harmonicChords", "Harmonic chords"},
}};

// The settings of the maps: A4's frequency, the nearest key's tolerance, the chords' prime limit
// (a choice of 7 or 5, stored as the number) and where a chord's fundamental goes.
inline constexpr Setting<double> kReferenceHz{"referenceHz", kDefaultReferenceHz, 300.0, 600.0,
                                              "Hz"};
inline constexpr Setting<double> kNearestKeyTolerance{
    "nearestKeyTolerance", kDefaultNearestKeyToleranceCents, 0.0, 600.0, "cents"};
inline constexpr std::array<int32_t, 2> kPrimeLimitChoices{7, 5};
inline constexpr int32_t kChordPlacementCount = 2;
inline constexpr std::array<Choice, kChordPlacementCount> kChordPlacementChoices{{
    {"averageZero", "average zero"},
    {"bassEqualTempered", "bass in equal temperament"},
}};

// How far a MIDI pitch bend at its end bends every sounding note (the MIDI output's kBendRange
// is the other synthesizers').
inline constexpr Setting<int32_t> kBendRangeIn{"bendRangeIn", 2, 0, 24, "semitones"};

// How MIDI notes are played, as the MIDI in tab sets it.
struct KeyboardMapSettings {
    KeyboardMap map = KeyboardMap::FirstNote;
    double referenceHz = kReferenceHz.defaultValue;
    double toleranceCents = kNearestKeyTolerance.defaultValue;
    int32_t primeLimit = kDefaultPrimeLimit;
    bool bassEqualTempered = false;
    int32_t bendRangeSemitones = kBendRangeIn.defaultValue;

    bool operator==(const KeyboardMapSettings&) const = default;
};

}  // namespace facts
