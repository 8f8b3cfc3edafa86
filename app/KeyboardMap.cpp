/*
 * Translates between a key's place in the window and the codes a key event carries. Places are
 * found by scan code, whatever the layout types there; keyCapsOf() labels through the same table,
 * so label and playing key agree. Qt's key codes serve only events without a scan code.
 */
#include "app/KeyboardMap.h"

#include <QtCore/qnamespace.h>

#include <array>

#include "facts/InstrumentFacts.h"

namespace {

using facts::kKeysPerRow;
// X keycodes are evdev codes plus 8.
constexpr uint32_t kEvdevToX = 8;

// evdev codes of the leftmost key of each row (KEY_1, KEY_Q, KEY_A, KEY_Z); each row's ten
// keys have consecutive codes.
constexpr std::array<uint32_t, facts::kRowCount> kRowStartEvdev = {2, 16, 30, 44};

constexpr std::array<std::array<Qt::Key, kKeysPerRow>, 4> kUsLayout = {{
    {Qt::Key_1, Qt::Key_2, Qt::Key_3, Qt::Key_4, Qt::Key_5, Qt::Key_6, Qt::Key_7, Qt::Key_8,
     Qt::Key_9, Qt::Key_0},
    {Qt::Key_Q, Qt::Key_W, Qt::Key_E, Qt::Key_R, Qt::Key_T, Qt::Key_Y, Qt::Key_U, Qt::Key_I,
     Qt::Key_O, Qt::Key_P},
    {Qt::Key_A, Qt::Key_S, Qt::Key_D, Qt::Key_F, Qt::Key_G, Qt::Key_H, Qt::Key_J, Qt::Key_K,
     Qt::Key_L, Qt::Key_Semicolon},
    {Qt::Key_Z, Qt::Key_X, Qt::Key_C, Qt::Key_V, Qt::Key_B, Qt::Key_N, Qt::Key_M, Qt::Key_Comma,
     Qt::Key_Period, Qt::Key_Slash},
}};

}  // namespace

std::optional<KeyPosition> keyForScanCode(uint32_t nativeScanCode) {
    if (nativeScanCode < kEvdevToX) {
        return std::nullopt;
    }
    const uint32_t evdev = nativeScanCode - kEvdevToX;
    for (std::size_t row = 0; row < kRowStartEvdev.size(); ++row) {
        const uint32_t start = kRowStartEvdev[row];
        // Keycode 38 is evdev 30: row 3, tag 0. Keycode 34 is evdev 26, just past row 2's last
        // key, and gives nothing.
        if (evdev >= start && evdev < start + kKeysPerRow) {
            return KeyPosition{static_cast<int>(row) + 1, static_cast<int>(evdev - start)};
        }
    }
    return std::nullopt;
}

// The inverse of keyForScanCode(); the row indexes the table, so it must be 1 ... 4. Row 4, tag 9
// gives 44 + 9 + 8 = 61.
uint32_t scanCodeForKey(KeyPosition key) {
    return kRowStartEvdev[static_cast<std::size_t>(key.row - 1)] + static_cast<uint32_t>(key.tag) +
           kEvdevToX;
}

std::optional<KeyPosition> keyForQtKey(int key) {
    for (std::size_t row = 0; row < kUsLayout.size(); ++row) {
        for (std::size_t tag = 0; tag < kKeysPerRow; ++tag) {
            if (kUsLayout[row][tag] == key) {
                return KeyPosition{static_cast<int>(row) + 1, static_cast<int>(tag)};
            }
        }
    }
    return std::nullopt;
}

// A scan code outside the rows is not tried again by its Qt key, or the numeric keypad's digits
// would play row 1.
std::optional<KeyPosition> keyForKeyEvent(uint32_t nativeScanCode, int key) {
    return nativeScanCode != 0 ? keyForScanCode(nativeScanCode) : keyForQtKey(key);
}
