#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>
#include <vector>

#include "model/Stack.h"

// Everything the user makes in the window, as plain values: the keyboard, the twelve presets,
// the volume and the sound settings. Audio device settings are not part of it.
namespace session {

// The bounds the window's fields accept.
inline constexpr int32_t kExponentLimit = 98;  // each exponent lies in -98 ... 98
// The last key sounds the first partial + 9, which must stay a 32-bit integer.
inline constexpr int32_t kHighestFirstPartial = 2147483638;
inline constexpr int kRowCount = 4;
inline constexpr int kPresetCount = 12;
inline constexpr int32_t kStackCapacity = Stack::kCapacity;
inline constexpr double kLowestVolume = 5.0;
inline constexpr double kHighestVolume = 50.0;
inline constexpr double kDefaultVolume = 20.0;
inline constexpr double kLongestTimeMs = 10000.0;  // attack, release and glide
inline constexpr int kLongestPresetName = 64;      // in UTF-16 code units, as QString counts
inline constexpr const char* kUnnamedPresetTitle = "PRE";

struct RowSetting {
    int32_t x2 = 0;
    int32_t x3 = 0;
    int32_t x5 = 0;
    int32_t x7 = 0;
    int32_t firstPartial = 1;

    bool operator==(const RowSetting&) const = default;
};

// The defaults are those of the reset: first partials 1, 11, 21, 31, every ratio 1 / 1.
struct Keyboard {
    std::array<RowSetting, kRowCount> rows{
        {{0, 0, 0, 0, 1}, {0, 0, 0, 0, 11}, {0, 0, 0, 0, 21}, {0, 0, 0, 0, 31}}};
    bool cascade = false;
    double baseFreq = 22.0;
    std::vector<double> stack;  // bottom entry first
};

struct Preset {
    Keyboard keyboard;
    QString name;  // empty until the user names it
};

// What the preset's button shows.
QString presetTitle(const Preset& preset);

enum class NoteMode { Short, Held, Latch };
enum class Timbre { Sine, Harmonics8, Harmonics16 };

struct SoundSettings {
    NoteMode mode = NoteMode::Short;
    Timbre timbre = Timbre::Sine;
    double attackMs = 5.0;
    double releaseMs = 150.0;
    double glideMs = 30.0;
};

struct Session {
    Keyboard keyboard;
    std::array<std::optional<Preset>, kPresetCount> presets;
    double volume = kDefaultVolume;
    // Absent until the window has sound settings to keep; a file without them opens as before.
    std::optional<SoundSettings> sound;
};

}  // namespace session
