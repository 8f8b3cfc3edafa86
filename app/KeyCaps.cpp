/*
 * Works out the label of each of the window's keys by asking an xkbcommon keymap what the computer
 * key at that place types. A named layout and the X server's own keymap both end in keyCapsOf(),
 * which turns each position into a keycode through scanCodeForKey() and hands it to labelOf().
 * Without a keymap, the desktop's labels fall back to the US ones, while a named layout yields
 * nothing and leaves the choice to the caller.
 */
#include "app/KeyCaps.h"

#include <xkbcommon/xkbcommon-x11.h>
#include <xkbcommon/xkbcommon.h>

#include <memory>

#include "app/DesktopKeyboard.h"
#include "app/KeyboardMap.h"
#include "platform/Log.h"

namespace {

// In keyCapIndex() order, ten to a row: index 20 is A, row 3's first key. usKeyCaps() reads one
// character for each entry of KeyCaps.
constexpr char kUsLabels[] = "1234567890QWERTYUIOPASDFGHJKL;ZXCVBNM,./";

struct ContextFree {
    void operator()(xkb_context* context) const { xkb_context_unref(context); }
};
struct KeymapFree {
    void operator()(xkb_keymap* keymap) const { xkb_keymap_unref(keymap); }
};
using Context = std::unique_ptr<xkb_context, ContextFree>;
using Keymap = std::unique_ptr<xkb_keymap, KeymapFree>;

// Looks in the keymap's first layout only; level 0 is without Shift, level 1 with it. Gives 0 both
// for a key with no symbol there and for a symbol that is no character.
uint32_t characterAt(xkb_keymap* keymap, xkb_keycode_t keycode, xkb_level_index_t level) {
    const xkb_keysym_t* syms = nullptr;
    if (xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, level, &syms) < 1) {
        return 0;
    }
    return xkb_keysym_to_utf32(syms[0]);
}

// The character typed without Shift, in capitals where Shift types the capital (as keycaps
// print letters), so that AZERTY's "é" stays as it is printed; a dead key's keysym name.
QString labelOf(xkb_keymap* keymap, xkb_keycode_t keycode) {
    const uint32_t plain = characterAt(keymap, keycode, 0);
    // Covers 0 as well as the control characters, none of which can be printed as a label. A key
    // without even a symbol gets an empty one.
    if (plain < 0x20) {
        const xkb_keysym_t* syms = nullptr;
        char name[64];
        if (xkb_keymap_key_get_syms_by_level(keymap, keycode, 0, 0, &syms) < 1 ||
            xkb_keysym_get_name(syms[0], name, sizeof name) <= 0) {
            return {};
        }
        return QString::fromLatin1(name);
    }
    const char32_t plainText[] = {plain};
    const QString label = QString::fromUcs4(plainText, 1);
    const uint32_t shifted = characterAt(keymap, keycode, 1);
    const char32_t shiftedText[] = {shifted};
    // On AZERTY, "a" with Shift gives "A", its own capital, so the label is A; "é" with Shift
    // gives "2", not "É", so it stays.
    return shifted != plain && QString::fromUcs4(shiftedText, 1) == label.toUpper()
               ? label.toUpper()
               : label;
}

}  // namespace

KeyCaps keyCapsOf(xkb_keymap* keymap) {
    KeyCaps caps{};
    for (int row = 1; row <= 4; ++row) {
        for (int tag = 0; tag < 10; ++tag) {
            // Rows count from 1 and tags from 0: row 2, tag 0 is keycode 24, stored at index 10.
            const KeyPosition key{row, tag};
            caps[keyCapIndex(key)] = labelOf(keymap, scanCodeForKey(key));
        }
    }
    return caps;
}

std::optional<KeyCaps> keyCapsForLayout(const char* layout, const char* variant) {
    const Context context(xkb_context_new(XKB_CONTEXT_NO_FLAGS));
    if (!context) {
        return std::nullopt;
    }
    // xkbcommon's own account of a failed compile is a dozen lines; ours is one.
    xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
    // The evdev rules number the keys as scanCodeForKey() does; under others the labels would land
    // on the wrong keys.
    const xkb_rule_names names = {"evdev", "pc105", layout, variant, ""};
    const Keymap keymap(
        xkb_keymap_new_from_names(context.get(), &names, XKB_KEYMAP_COMPILE_NO_FLAGS));
    if (!keymap) {
        platform::logFormat(
            "The keyboard layout \"%s\" cannot be read: keys are labelled as on a "
            "US keyboard.",
            layout);
        return std::nullopt;
    }
    return keyCapsOf(keymap.get());
}

KeyCaps usKeyCaps() {
    KeyCaps caps{};
    for (std::size_t i = 0; i < caps.size(); ++i) {
        caps[i] = QString(QLatin1Char(kUsLabels[i]));
    }
    return caps;
}

KeyCaps keyCapsOfThisDesktop() {
    xcb_connection_t* const connection = desktopKeyboard().connection;
    // Without an X connection the context stays null, so the one check below covers both cases.
    const Context context(connection != nullptr ? xkb_context_new(XKB_CONTEXT_NO_FLAGS) : nullptr);
    if (!context) {
        return usKeyCaps();
    }
    xkb_context_set_log_level(context.get(), XKB_LOG_LEVEL_CRITICAL);
    const int32_t device = xkb_x11_get_core_keyboard_device_id(connection);
    // A negative device id means that the server named no core keyboard; the null keymap then
    // leads to the US labels.
    const Keymap keymap(device < 0
                            ? nullptr
                            : xkb_x11_keymap_new_from_device(context.get(), connection, device,
                                                             XKB_KEYMAP_COMPILE_NO_FLAGS));
    return keymap ? keyCapsOf(keymap.get()) : usKeyCaps();
}
