#pragma once

#include <QLatin1String>

#include <array>
#include <cstddef>

#include "facts/InstrumentFacts.h"

// The names and version of the session file format, shared by its writer and its reader.
// docs/session-format.md describes the format field by field.
namespace session::format {

inline constexpr const char* kFormatName = "justkeys session";
// A new minor version only adds fields, which older readers leave out; a new major version
// changes what existing fields mean, so older readers refuse it.
inline constexpr int kMajorVersion = 1;
inline constexpr int kMinorVersion = 0;

inline constexpr const char* kFormat = "format";
inline constexpr const char* kVersion = "version";
inline constexpr const char* kKeyboard = "keyboard";
inline constexpr const char* kRows = "rows";
inline constexpr const char* kX2 = "x2";
inline constexpr const char* kX3 = "x3";
inline constexpr const char* kX5 = "x5";
inline constexpr const char* kX7 = "x7";
inline constexpr const char* kFirstPartial = "firstPartial";
inline constexpr const char* kCascade = "cascade";
inline constexpr const char* kBaseFreq = "baseFreq";
inline constexpr const char* kStack = "stack";
inline constexpr const char* kPresets = "presets";
inline constexpr const char* kName = "name";
inline constexpr const char* kVolume = "volume";
inline constexpr const char* kSound = "sound";
inline constexpr const char* kMode = "mode";
inline constexpr const char* kTimbre = "timbre";
inline constexpr const char* kAttackMs = "attackMs";
inline constexpr const char* kReleaseMs = "releaseMs";
inline constexpr const char* kGlideMs = "glideMs";

// The stored names of a list of choices, indexed by its enumerators.
template <std::size_t N>
constexpr std::array<const char*, N> namesOf(const std::array<facts::Choice, N>& choices) {
    std::array<const char*, N> names{};
    for (std::size_t i = 0; i < N; ++i) {
        names[i] = choices[i].name;
    }
    return names;
}
inline constexpr std::array<const char*, facts::kNoteModeCount> kModeNames =
    namesOf(facts::kNoteModeChoices);
inline constexpr std::array<const char*, facts::kTimbreCount> kTimbreNames =
    namesOf(facts::kTimbreChoices);

// JSON has no number for these doubles, and writes -0 as 0; they are written as strings.
inline constexpr const char* kNotANumber = "nan";
inline constexpr const char* kInfinity = "inf";
inline constexpr const char* kMinusInfinity = "-inf";
inline constexpr const char* kMinusZero = "-0";

inline QLatin1String key(const char* name) {
    return QLatin1String(name);
}

}  // namespace session::format
