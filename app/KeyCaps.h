#pragma once

#include <QString>

#include <array>
#include <optional>

#include "app/KeyPosition.h"
#include "facts/InstrumentFacts.h"

struct xkb_keymap;

// What is printed on the computer key that plays each of the window's keys, by the user's own
// layout: the character the key types without Shift, letters in capitals. Keys are found by
// place (see KeyboardMap.h), so on a French layout row 2's first key is labelled A.
using KeyCaps = std::array<QString, facts::kKeyCount>;

inline std::size_t keyCapIndex(KeyPosition key) {
    return static_cast<std::size_t>((key.row - 1) * facts::kKeysPerRow + key.tag);
}

// From a compiled keymap, its first layout.
KeyCaps keyCapsOf(xkb_keymap* keymap);
// From XKB's names ("us", "fr", "de" with an optional variant); nothing when xkbcommon cannot
// compile the layout.
std::optional<KeyCaps> keyCapsForLayout(const char* layout, const char* variant = "");
// The labels of a US layout, without asking xkbcommon.
KeyCaps usKeyCaps();
// The keymap the X server has for the core keyboard when the window runs on xcb; US labels
// elsewhere (offscreen, Wayland, or an X server without the keyboard extension).
KeyCaps keyCapsOfThisDesktop();
