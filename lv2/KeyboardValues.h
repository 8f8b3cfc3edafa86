#pragma once

#include <array>
#include <cmath>
#include <cstdint>

#include "facts/InstrumentFacts.h"
#include "lv2/PluginPorts.h"

// The keyboard as the control ports give it: each row's exponents and first partial, the base
// frequency and cascade. Plain values, copied from the audio thread to the worker.
namespace lv2plugin {

struct RowValues {
    std::array<int32_t, 4> exponents{};  // of 2, 3, 5, 7
    int32_t firstPartial = 1;
    bool operator==(const RowValues&) const = default;
};

struct KeyboardValues {
    std::array<RowValues, facts::kRowCount> rows{};
    double baseFreq = facts::kBaseFreq.defaultValue;
    bool cascade = false;
    bool operator==(const KeyboardValues&) const = default;
};

// A control port's value as the plugin takes it: a number outside the range or not a number
// becomes the nearest bound (NaN the default), and integer ports round. Any thread.
inline double portValue(uint32_t control, float raw) noexcept {
    const ControlPort& port = kControls[control];
    double value = raw;
    if (std::isnan(value)) {
        return port.defaultValue;
    }
    value = value < port.lowest ? port.lowest : value > port.highest ? port.highest : value;
    if (port.kind != ControlKind::Float) {
        value = std::round(value);
    }
    return value;
}

inline int32_t integerPort(uint32_t control, float raw) noexcept {
    // The first partial's highest bound rounds up as a float; the facts' bound holds.
    const double value = portValue(control, raw);
    return value >= static_cast<double>(facts::kFirstPartial.highest) ? facts::kFirstPartial.highest
                                                                      : static_cast<int32_t>(value);
}

// The keyboard of the control ports' values, `raw` indexed by control. Any thread.
template <typename Raw>
KeyboardValues keyboardOfPorts(const Raw& raw) noexcept {
    KeyboardValues values;
    for (int32_t row = 0; row < facts::kRowCount; ++row) {
        RowValues& out = values.rows[static_cast<std::size_t>(row)];
        for (int32_t field = 0; field < 4; ++field) {
            const uint32_t control = rowControl(row, field);
            out.exponents[static_cast<std::size_t>(field)] = integerPort(control, raw(control));
        }
        const uint32_t first = rowControl(row, 4);
        out.firstPartial = integerPort(first, raw(first));
    }
    const auto base = static_cast<uint32_t>(Control::Base);
    values.baseFreq = portValue(base, raw(base));
    const auto cascade = static_cast<uint32_t>(Control::Cascade);
    values.cascade = portValue(cascade, raw(cascade)) > 0.5;
    return values;
}

}  // namespace lv2plugin

namespace lv2plugin {

// The value a control port holds for the keyboard, as the host's float carries it; NaN for a
// control that is not the keyboard's. Any thread.
inline float portOfKeyboard(const KeyboardValues& values, uint32_t control) noexcept {
    if (control < rowControl(facts::kRowCount, 0)) {
        const RowValues& row = values.rows[control / kRowFields];
        const uint32_t field = control % kRowFields;
        return static_cast<float>(field < 4 ? row.exponents[field] : row.firstPartial);
    }
    if (control == static_cast<uint32_t>(Control::Base)) {
        return static_cast<float>(floatBounded(values.baseFreq));
    }
    if (control == static_cast<uint32_t>(Control::Cascade)) {
        return values.cascade ? 1.0f : 0.0f;
    }
    return NAN;
}

}  // namespace lv2plugin
