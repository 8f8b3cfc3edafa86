#pragma once

#include <algorithm>
#include <array>
#include <cfloat>
#include <cstdint>
#include <string_view>

#include "facts/InstrumentFacts.h"

// The plugin's ports, in index order, and for each control port its symbol, name, unit and
// range, taken from the instrument's facts. Both the plugin and the program that writes the
// bundle's Turtle read this table, so the host is told exactly what the plugin clamps to.
namespace lv2plugin {

inline constexpr const char* kPluginUri = "https://justkeys.org/lv2/justkeys";
inline constexpr const char* kSessionParameterUri = "https://justkeys.org/lv2/justkeys#session";
inline constexpr const char* kStateKeyUri = "https://justkeys.org/lv2/justkeys#sessionJson";
inline constexpr const char* kStatePortsUri = "https://justkeys.org/lv2/justkeys#keyboardPorts";

// The ports that are not controls.
enum : uint32_t {
    kControlIn = 0,  // MIDI and patch messages in
    kMidiOut = 1,    // the tunings and notes for other synthesizers
    kLeftOut = 2,
    kRightOut = 3,
    kLatencyOut = 4,  // the limiter's look-ahead, in frames
    kFirstControl = 5,
};

// An enumeration's values are its scale points: the index of a facts choice, or for the prime
// limit the number itself.
enum class ControlKind : uint8_t { Integer, Float, Toggle, Enumeration };

struct ControlPort {
    const char* symbol;
    const char* name;
    ControlKind kind;
    double defaultValue;
    double lowest;
    double highest;
    std::string_view unit;  // as the facts write it: "Hz", "ms", "note", "cents", ... or ""
};

// The fields of a row's controls, in port order.
inline constexpr int32_t kRowFields = 5;  // the exponents of 2, 3, 5, 7 and the first partial

// A control's range as a float port can carry it: the base frequency takes any double, which a
// float port cannot.
constexpr double floatBounded(double value) {
    return value < -FLT_MAX ? -FLT_MAX : value > FLT_MAX ? FLT_MAX : value;
}

template <typename T>
constexpr ControlPort portOf(const char* symbol, const char* name, ControlKind kind,
                             const facts::Setting<T>& setting) {
    return {symbol,
            name,
            kind,
            static_cast<double>(setting.defaultValue),
            floatBounded(static_cast<double>(setting.lowest)),
            floatBounded(static_cast<double>(setting.highest)),
            setting.unit};
}

constexpr ControlPort rowPort(int32_t row, int32_t field) {
    constexpr const char* kSymbols[4][kRowFields] = {
        {"row1_x2", "row1_x3", "row1_x5", "row1_x7", "row1_first"},
        {"row2_x2", "row2_x3", "row2_x5", "row2_x7", "row2_first"},
        {"row3_x2", "row3_x3", "row3_x5", "row3_x7", "row3_first"},
        {"row4_x2", "row4_x3", "row4_x5", "row4_x7", "row4_first"}};
    constexpr const char* kNames[4][kRowFields] = {
        {"Row 1 exponent of 2", "Row 1 exponent of 3", "Row 1 exponent of 5", "Row 1 exponent of 7",
         "Row 1 first partial"},
        {"Row 2 exponent of 2", "Row 2 exponent of 3", "Row 2 exponent of 5", "Row 2 exponent of 7",
         "Row 2 first partial"},
        {"Row 3 exponent of 2", "Row 3 exponent of 3", "Row 3 exponent of 5", "Row 3 exponent of 7",
         "Row 3 first partial"},
        {"Row 4 exponent of 2", "Row 4 exponent of 3", "Row 4 exponent of 5", "Row 4 exponent of 7",
         "Row 4 first partial"}};
    const auto r = static_cast<std::size_t>(row);
    const auto f = static_cast<std::size_t>(field);
    if (field < 4) {
        return portOf(kSymbols[r][f], kNames[r][f], ControlKind::Integer, facts::kExponent);
    }
    ControlPort first =
        portOf(kSymbols[r][f], kNames[r][f], ControlKind::Integer, facts::kFirstPartial);
    first.defaultValue = facts::kRowFirstPartials[r];
    return first;
}

// The controls after the rows, in port order.
enum class Control : uint32_t {
    Base = facts::kRowCount * kRowFields,
    Cascade,
    FirstNote,
    Timbre,
    Attack,
    Release,
    Glide,
    Volume,
    // The keyboard map and its settings, appended so that the ports before keep their indices.
    KeyboardMap,
    ReferenceHz,
    NearestKeyTolerance,
    PrimeLimit,
    ChordPlacement,
    BendRange,
    Count,
};
inline constexpr uint32_t kControlCount = static_cast<uint32_t>(Control::Count);

constexpr std::array<ControlPort, kControlCount> makeControls() {
    std::array<ControlPort, kControlCount> controls{};
    for (int32_t row = 0; row < facts::kRowCount; ++row) {
        for (int32_t field = 0; field < kRowFields; ++field) {
            controls[static_cast<std::size_t>(row * kRowFields + field)] = rowPort(row, field);
        }
    }
    auto at = [&controls](Control control) -> ControlPort& {
        return controls[static_cast<std::size_t>(control)];
    };
    at(Control::Base) = portOf("base", "Base frequency", ControlKind::Float, facts::kBaseFreq);
    at(Control::Cascade) = {"cascade", "Cascade", ControlKind::Toggle, 0.0, 0.0, 1.0, ""};
    at(Control::FirstNote) =
        portOf("first_note", "MIDI first note", ControlKind::Integer, facts::kMidiFirstNote);
    at(Control::Timbre) = {
        "timbre", "Timbre", ControlKind::Enumeration, 0.0, 0.0, facts::kTimbreCount - 1.0, ""};
    at(Control::Attack) = portOf("attack", "Attack", ControlKind::Integer, facts::kAttack);
    at(Control::Release) = portOf("release", "Release", ControlKind::Integer, facts::kRelease);
    at(Control::Glide) = portOf("glide", "Glide", ControlKind::Integer, facts::kGlide);
    at(Control::Volume) = portOf("volume", "Volume", ControlKind::Float, facts::kVolume);
    constexpr facts::KeyboardMapSettings kMapDefaults{};
    at(Control::KeyboardMap) = {"keyboard_map",
                                "Keyboard map",
                                ControlKind::Enumeration,
                                static_cast<double>(kMapDefaults.map),
                                0.0,
                                facts::kKeyboardMapCount - 1.0,
                                ""};
    at(Control::ReferenceHz) =
        portOf("reference_a4", "Reference A4", ControlKind::Float, facts::kReferenceHz);
    at(Control::NearestKeyTolerance) = portOf("nearest_tolerance", "Nearest key tolerance",
                                              ControlKind::Float, facts::kNearestKeyTolerance);
    const int32_t fewestPrimes =
        std::min(facts::kPrimeLimitChoices[0], facts::kPrimeLimitChoices[1]);
    const int32_t mostPrimes = std::max(facts::kPrimeLimitChoices[0], facts::kPrimeLimitChoices[1]);
    at(Control::PrimeLimit) = {"prime_limit",
                               "Chord prime limit",
                               ControlKind::Enumeration,
                               static_cast<double>(facts::kDefaultPrimeLimit),
                               static_cast<double>(fewestPrimes),
                               static_cast<double>(mostPrimes),
                               ""};
    at(Control::ChordPlacement) = {"chord_placement",
                                   "Chord placement",
                                   ControlKind::Enumeration,
                                   kMapDefaults.bassEqualTempered ? 1.0 : 0.0,
                                   0.0,
                                   facts::kChordPlacementCount - 1.0,
                                   ""};
    at(Control::BendRange) =
        portOf("bend_range", "Pitch bend range", ControlKind::Integer, facts::kBendRangeIn);
    return controls;
}

inline constexpr std::array<ControlPort, kControlCount> kControls = makeControls();
// The answers to the host's patch messages (the session file's path), after the controls.
inline constexpr uint32_t kNotifyOut = kFirstControl + kControlCount;
inline constexpr uint32_t kPortCount = kNotifyOut + 1;

constexpr uint32_t rowControl(int32_t row, int32_t field) {
    return static_cast<uint32_t>(row * kRowFields + field);
}

}  // namespace lv2plugin
