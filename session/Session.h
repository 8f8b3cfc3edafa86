#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "facts/InstrumentFacts.h"
#include "model/Stack.h"

// Everything the user makes in the window, as plain values: the keyboard, the twelve presets,
// the volume and the sound settings. Audio device settings are not part of it.
namespace session {

// The bounds the window's fields accept.
using facts::kExponentLimit;
inline constexpr int32_t kHighestFirstPartial = facts::kFirstPartial.highest;
using facts::kPresetCount;
using facts::kRowCount;
inline constexpr int32_t kStackCapacity = Stack::kCapacity;
inline constexpr double kLowestVolume = facts::kVolume.lowest;
inline constexpr double kHighestVolume = facts::kVolume.highest;
inline constexpr double kDefaultVolume = facts::kVolume.defaultValue;
// Attack, release and glide; a file may hold any time from 0 up to it.
inline constexpr double kLongestTimeMs = facts::kAttack.highest;
static_assert(facts::kRelease.highest == facts::kAttack.highest &&
              facts::kGlide.highest == facts::kAttack.highest);
inline constexpr int kLongestPresetName = 64;  // in UTF-16 code units, as QString counts
inline constexpr const char* kUnnamedPresetTitle = "PRE";

struct RowSetting {
    int32_t x2 = 0;
    int32_t x3 = 0;
    int32_t x5 = 0;
    int32_t x7 = 0;
    int32_t firstPartial = 1;

    bool operator==(const RowSetting&) const = default;
};

// The defaults are those of the reset: the rows' own first partials, every ratio 1 / 1.
struct Keyboard {
    std::array<RowSetting, kRowCount> rows{{{0, 0, 0, 0, facts::kRowFirstPartials[0]},
                                            {0, 0, 0, 0, facts::kRowFirstPartials[1]},
                                            {0, 0, 0, 0, facts::kRowFirstPartials[2]},
                                            {0, 0, 0, 0, facts::kRowFirstPartials[3]}}};
    bool cascade = false;
    double baseFreq = facts::kBaseFreq.defaultValue;
    std::vector<double> stack;  // bottom entry first
};

struct Preset {
    Keyboard keyboard;
    QString name;  // empty until the user names it
};

// What the preset's button shows.
QString presetTitle(const Preset& preset);

using facts::NoteMode;
using facts::SoundSettings;
using facts::Timbre;

struct Session {
    Keyboard keyboard;
    std::array<std::optional<Preset>, kPresetCount> presets;
    double volume = kDefaultVolume;
    // Absent until the window has sound settings to keep; a file without them opens as before.
    std::optional<SoundSettings> sound;
};

}  // namespace session
