#pragma once

#include <cstdint>
#include <optional>

#include "app/KeyPosition.h"

// The four rows of a standard computer keyboard play the window's four rows, ten keys each, left
// to right: 1 ... 0 row 1, Q ... P row 2, A ... ; row 3, Z ... / row 4. Keys are found by their
// place on the keyboard, so that a French or German layout plays the same places.

// By X keycode (evdev code + 8), which QKeyEvent::nativeScanCode() gives on xcb and Wayland.
std::optional<KeyPosition> keyForScanCode(uint32_t nativeScanCode);

// By Qt::Key as a US layout types it, for platforms that give no scan code (offscreen).
std::optional<KeyPosition> keyForQtKey(int key);

// The X keycode of the key's place: the inverse of keyForScanCode. row 1 ... 4, tag 0 ... 9.
uint32_t scanCodeForKey(KeyPosition key);

// The scan code when the platform gives one (not 0), otherwise the Qt::Key.
std::optional<KeyPosition> keyForKeyEvent(uint32_t nativeScanCode, int key);
