/*
 * Compares keyboards, presets and whole sessions by value, and converts between a session and the
 * snapshot that undo keeps. The comparisons build on each other: sameKeyboard serves presets,
 * snapshots and sessions, and every double they compare here goes through sameBits.
 */
#include "app/session/KeyboardSnapshot.h"

#include <bit>
#include <cstdint>

namespace {

bool sameBits(double a, double b) {
    return std::bit_cast<uint64_t>(a) == std::bit_cast<uint64_t>(b);
}

bool samePreset(const std::optional<session::Preset>& a, const std::optional<session::Preset>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    // Both are filled or both empty by now, so an empty a means two empty slots, which are equal.
    return !a || (a->name == b->name && sameKeyboard(a->keyboard, b->keyboard));
}

bool sameSound(const std::optional<session::SoundSettings>& a,
               const std::optional<session::SoundSettings>& b) {
    if (a.has_value() != b.has_value()) {
        return false;
    }
    return !a || (a->noteMode == b->noteMode && a->timbre == b->timbre &&
                  sameBits(a->attackMs, b->attackMs) && sameBits(a->releaseMs, b->releaseMs) &&
                  sameBits(a->glideMs, b->glideMs));
}

}  // namespace

bool sameKeyboard(const session::Keyboard& a, const session::Keyboard& b) {
    if (a.rows != b.rows || a.cascade != b.cascade || !sameBits(a.baseFreq, b.baseFreq) ||
        a.stack.size() != b.stack.size()) {
        return false;
    }
    for (std::size_t i = 0; i < a.stack.size(); ++i) {
        if (!sameBits(a.stack[i], b.stack[i])) {
            return false;
        }
    }
    return true;
}

bool samePresets(const PresetSlots& a, const PresetSlots& b) {
    for (std::size_t i = 0; i < a.size(); ++i) {
        if (!samePreset(a[i], b[i])) {
            return false;
        }
    }
    return true;
}

bool sameSnapshot(const KeyboardSnapshot& a, const KeyboardSnapshot& b) {
    return sameKeyboard(a.keyboard, b.keyboard) &&
           (a.presets == b.presets || samePresets(*a.presets, *b.presets));
}

bool sameSession(const session::Session& a, const session::Session& b) {
    if (!sameKeyboard(a.keyboard, b.keyboard) || !sameBits(a.volume, b.volume) ||
        !sameSound(a.sound, b.sound)) {
        return false;
    }
    for (std::size_t i = 0; i < a.presets.size(); ++i) {
        if (!samePreset(a.presets[i], b.presets[i])) {
            return false;
        }
    }
    return true;
}

session::Session sessionOf(const KeyboardSnapshot& snapshot, double volume,
                           const std::optional<session::SoundSettings>& sound) {
    session::Session result;
    result.keyboard = snapshot.keyboard;
    // Copies the slots out, so the session does not depend on the snapshot's shared array. presets
    // must not be null.
    result.presets = *snapshot.presets;
    result.volume = volume;
    result.sound = sound;
    return result;
}

KeyboardSnapshot snapshotOf(const session::Session& session) {
    // Allocates a new array each time, so two snapshots of one session are equal by content, not
    // by pointer.
    return {session.keyboard, std::make_shared<const PresetSlots>(session.presets)};
}
