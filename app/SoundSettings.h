#pragma once

#include <QString>

#include <array>
#include <cmath>
#include <cstdint>
#include <optional>

#include "facts/InstrumentFacts.h"

// How the keys sound: the note mode, the voices' timbre and their times, in milliseconds.
using SoundSettings = facts::SoundSettings;

// The Sound panel and the stored settings count whole milliseconds; a session file may hold
// fractions, within 0 ... 10 s.
inline int wholeMilliseconds(double milliseconds) {
    return static_cast<int>(std::lround(milliseconds));
}

// The names the settings store and the titles the window shows, in the order of the enums.
using SoundChoice = facts::Choice;
using facts::kNoteModeChoices;
using facts::kTimbreChoices;

// The index of the choice whose setting is `name`; none for another name.
template <std::size_t N>
std::optional<int> choiceNamed(const std::array<SoundChoice, N>& choices, const QString& name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(choices[i].name)) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}
