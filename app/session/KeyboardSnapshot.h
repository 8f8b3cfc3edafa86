#pragma once

#include <array>
#include <memory>
#include <optional>

#include "session/Session.h"

// The keyboard and the twelve presets as values: what an undo step puts back and what a
// session file holds besides the volume and the sound.
using PresetSlots = std::array<std::optional<session::Preset>, session::kPresetCount>;

struct KeyboardSnapshot {
    session::Keyboard keyboard;
    // Shared between the steps that leave the presets alone, which are most of them.
    std::shared_ptr<const PresetSlots> presets = std::make_shared<const PresetSlots>();
};

// Doubles compare by their bits, so that a NaN base frequency equals itself and -0 is not 0.
bool sameKeyboard(const session::Keyboard& a, const session::Keyboard& b);
bool samePresets(const PresetSlots& a, const PresetSlots& b);
bool sameSnapshot(const KeyboardSnapshot& a, const KeyboardSnapshot& b);
bool sameSession(const session::Session& a, const session::Session& b);

session::Session sessionOf(const KeyboardSnapshot& snapshot, double volume,
                           const std::optional<session::SoundSettings>& sound);
KeyboardSnapshot snapshotOf(const session::Session& session);
