#pragma once

#include <QString>

#include <array>
#include <cstdint>
#include <optional>

#include "audio/voices/NoteModes.h"
#include "audio/voices/Timbre.h"
#include "audio/voices/VoiceEngine.h"

// How the keys sound: the note mode, the voices' timbre and their times, in milliseconds.
struct SoundSettings {
    using VoiceEngine = audio::voices::VoiceEngine;
    static constexpr int kMinRampMs = static_cast<int>(VoiceEngine::kMinRampSeconds * 1000.0);
    static constexpr int kMaxRampMs = static_cast<int>(VoiceEngine::kMaxRampSeconds * 1000.0);
    static constexpr int kMinGlideMs = 0;  // 0 jumps

    audio::voices::NoteMode noteMode = audio::voices::NoteMode::Short;
    audio::voices::Timbre timbre = audio::voices::Timbre::Sine;
    int attackMs = static_cast<int>(VoiceEngine::kDefaultAttackSeconds * 1000.0);
    int releaseMs = static_cast<int>(VoiceEngine::kDefaultReleaseSeconds * 1000.0);
    int glideMs = static_cast<int>(VoiceEngine::kDefaultGlideSeconds * 1000.0);

    bool operator==(const SoundSettings&) const = default;
};

// The names the settings store and the titles the window shows, in the order of the enums.
struct SoundChoice {
    const char* setting;
    const char* title;
};
inline constexpr std::array<SoundChoice, 3> kNoteModeChoices{{
    {"short", "Short"},
    {"held", "Held"},
    {"latch", "Latch"},
}};
inline constexpr std::array<SoundChoice, audio::voices::kTimbreCount> kTimbreChoices{{
    {"sine", "Sine"},
    {"harmonics8", "8 harmonics"},
    {"harmonics16", "16 harmonics"},
}};

// The index of the choice whose setting is `name`; none for another name.
template <std::size_t N>
std::optional<int> choiceNamed(const std::array<SoundChoice, N>& choices, const QString& name) {
    for (std::size_t i = 0; i < N; ++i) {
        if (name == QLatin1String(choices[i].setting)) {
            return static_cast<int>(i);
        }
    }
    return std::nullopt;
}
