#pragma once

#include <array>
#include <cstdint>
#include <optional>
#include <string_view>

#include "facts/InstrumentFacts.h"

// The controls a MIDI controller (a control change) can move once it is learnt, what each does
// with the controller's value, and a binding of one controller on one channel to one control.
// Plain data, no Qt.
namespace midiLearn {

enum class Control : uint8_t {
    Volume,
    Attack,
    Release,
    Glide,
    BaseFrequency,
    Cascade,
    Start,
    Stop,
    Push,
    Pop,
    Silence,
    NoteMode,
};
inline constexpr int kControlCount = 12;

// A continuous control follows the controller's 0 ... 127 over its bounds, on a straight or a
// log scale; a button acts when the value crosses kPressValue upward.
enum class Response : uint8_t { Linear, Logarithmic, Button };

struct ControlInfo {
    const char* name;   // as the settings store it
    const char* title;  // as the window and its messages say it
    Response response;
    double lowest;  // a continuous control's bounds
    double highest;
};

// In the order of Control.
inline constexpr std::array<ControlInfo, kControlCount> kControls{{
    {"volume", "Volume", Response::Linear, facts::kVolume.lowest, facts::kVolume.highest},
    {"attack", "Attack", Response::Linear, facts::kAttack.lowest, facts::kAttack.highest},
    {"release", "Release", Response::Linear, facts::kRelease.lowest, facts::kRelease.highest},
    {"glide", "Glide", Response::Linear, facts::kGlide.lowest, facts::kGlide.highest},
    {"baseFrequency", "Base frequency", Response::Logarithmic, facts::kControllerBaseFreqLowest,
     facts::kControllerBaseFreqHighest},
    {"cascade", "Cascade", Response::Button, 0.0, 0.0},
    {"start", "Start", Response::Button, 0.0, 0.0},
    {"stop", "Stop", Response::Button, 0.0, 0.0},
    {"push", "Push", Response::Button, 0.0, 0.0},
    {"pop", "Pop", Response::Button, 0.0, 0.0},
    {"silence", "Silence", Response::Button, 0.0, 0.0},
    {"noteMode", "Note mode", Response::Button, 0.0, 0.0},
}};

inline constexpr const ControlInfo& infoOf(Control control) {
    return kControls[static_cast<std::size_t>(control)];
}

// Controllers 120 ... 127 are channel mode messages (all notes off among them), not controls.
inline constexpr int kHighestController = 119;
inline constexpr int kHighestValue = 127;
inline constexpr int kPressValue = 64;
// Channels as players count them.
inline constexpr int kLowestChannel = 1;
inline constexpr int kHighestChannel = 16;

struct Binding {
    Control control = Control::Volume;
    int controller = 0;  // 0 ... kHighestController
    int channel = kLowestChannel;

    bool operator==(const Binding&) const = default;
    bool sameSource(const Binding& other) const {
        return controller == other.controller && channel == other.channel;
    }
};

// Bindings are kept in the order of their controls, so that a list stored and read back is the
// same list.
constexpr bool inControlOrder(const Binding& a, const Binding& b) {
    return a.control < b.control;
}

constexpr bool holdsController(int controller) {
    return controller >= 0 && controller <= kHighestController;
}
constexpr bool holdsChannel(int channel) {
    return channel >= kLowestChannel && channel <= kHighestChannel;
}

std::optional<Control> controlNamed(std::string_view name);
// The continuous control's value for the controller's 0 ... 127: lowest at 0, highest at 127.
double valueFor(Control control, int controllerValue);
// A button's value moved from `before` to `now` presses it.
constexpr bool presses(int before, int now) {
    return before < kPressValue && now >= kPressValue;
}

}  // namespace midiLearn
