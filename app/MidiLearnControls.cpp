/*
 * Finds a control by its stored name and scales a controller's value to a control's bounds,
 * relying on kControls being in the order of Control.
 */
#include "app/MidiLearnControls.h"

#include <algorithm>
#include <cmath>

namespace midiLearn {

std::optional<Control> controlNamed(std::string_view name) {
    for (std::size_t i = 0; i < kControls.size(); ++i) {
        if (name == kControls[i].name) {
            return static_cast<Control>(i);
        }
    }
    return std::nullopt;
}

double valueFor(Control control, int controllerValue) {
    const ControlInfo& info = infoOf(control);
    const double fraction =
        static_cast<double>(std::clamp(controllerValue, 0, kHighestValue)) / kHighestValue;
    // Equal steps multiply by equal ratios: from 100 to 400, half way is 200.
    if (info.response == Response::Logarithmic) {
        return info.lowest * std::pow(info.highest / info.lowest, fraction);
    }
    return info.lowest + (info.highest - info.lowest) * fraction;
}

}  // namespace midiLearn
