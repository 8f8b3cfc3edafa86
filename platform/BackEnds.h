#pragma once

#include <optional>
#include <string_view>

// The audio back ends and their names: in the settings and in JUSTKEYS_AUDIO ("jack"), and in
// the window ("JACK"). Any thread.
namespace platform {

enum class AudioBackEnd { jack, pulse, alsa, null };

struct BackEndNames {
    AudioBackEnd backEnd;
    const char* setting;
    const char* title;
};

// In the order the automatic choice tries them; the null output is never chosen by itself.
inline constexpr BackEndNames kBackEnds[] = {{AudioBackEnd::jack, "jack", "JACK"},
                                             {AudioBackEnd::pulse, "pulse", "PulseAudio"},
                                             {AudioBackEnd::alsa, "alsa", "ALSA"},
                                             {AudioBackEnd::null, "null", "none (null)"}};

// The back end a setting names; none for a name of no back end. Any thread.
constexpr std::optional<AudioBackEnd> backEndNamed(std::string_view setting) {
    for (const BackEndNames& names : kBackEnds) {
        if (setting == names.setting) {
            return names.backEnd;
        }
    }
    return std::nullopt;
}

// The names of a back end. Any thread.
constexpr const BackEndNames& namesOf(AudioBackEnd backEnd) {
    for (const BackEndNames& names : kBackEnds) {
        if (names.backEnd == backEnd) {
            return names;
        }
    }
    return kBackEnds[0];
}

}  // namespace platform
