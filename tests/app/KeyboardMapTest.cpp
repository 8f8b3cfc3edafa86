#include "app/KeyboardMap.h"

#include <gtest/gtest.h>

#include <QtCore/qnamespace.h>

#include <cstdint>
#include <optional>

namespace {

struct PlayingKey {
    const char* label;
    uint32_t xKeycode;  // evdev code + 8
    Qt::Key usKey;
    KeyPosition key;
};

// Every playing key of a standard keyboard, with the X keycode of its place.
const PlayingKey kPlayingKeys[] = {
    {"1", 10, Qt::Key_1, {1, 0}},      {"2", 11, Qt::Key_2, {1, 1}},
    {"3", 12, Qt::Key_3, {1, 2}},      {"4", 13, Qt::Key_4, {1, 3}},
    {"5", 14, Qt::Key_5, {1, 4}},      {"6", 15, Qt::Key_6, {1, 5}},
    {"7", 16, Qt::Key_7, {1, 6}},      {"8", 17, Qt::Key_8, {1, 7}},
    {"9", 18, Qt::Key_9, {1, 8}},      {"0", 19, Qt::Key_0, {1, 9}},
    {"Q", 24, Qt::Key_Q, {2, 0}},      {"W", 25, Qt::Key_W, {2, 1}},
    {"E", 26, Qt::Key_E, {2, 2}},      {"R", 27, Qt::Key_R, {2, 3}},
    {"T", 28, Qt::Key_T, {2, 4}},      {"Y", 29, Qt::Key_Y, {2, 5}},
    {"U", 30, Qt::Key_U, {2, 6}},      {"I", 31, Qt::Key_I, {2, 7}},
    {"O", 32, Qt::Key_O, {2, 8}},      {"P", 33, Qt::Key_P, {2, 9}},
    {"A", 38, Qt::Key_A, {3, 0}},      {"S", 39, Qt::Key_S, {3, 1}},
    {"D", 40, Qt::Key_D, {3, 2}},      {"F", 41, Qt::Key_F, {3, 3}},
    {"G", 42, Qt::Key_G, {3, 4}},      {"H", 43, Qt::Key_H, {3, 5}},
    {"J", 44, Qt::Key_J, {3, 6}},      {"K", 45, Qt::Key_K, {3, 7}},
    {"L", 46, Qt::Key_L, {3, 8}},      {";", 47, Qt::Key_Semicolon, {3, 9}},
    {"Z", 52, Qt::Key_Z, {4, 0}},      {"X", 53, Qt::Key_X, {4, 1}},
    {"C", 54, Qt::Key_C, {4, 2}},      {"V", 55, Qt::Key_V, {4, 3}},
    {"B", 56, Qt::Key_B, {4, 4}},      {"N", 57, Qt::Key_N, {4, 5}},
    {"M", 58, Qt::Key_M, {4, 6}},      {",", 59, Qt::Key_Comma, {4, 7}},
    {".", 60, Qt::Key_Period, {4, 8}}, {"/", 61, Qt::Key_Slash, {4, 9}},
};

TEST(KeyboardMap, EveryPlayingKeyByScanCodeAndByUsKey) {
    for (const PlayingKey& k : kPlayingKeys) {
        EXPECT_EQ(keyForScanCode(k.xKeycode), k.key) << k.label;
        EXPECT_EQ(keyForQtKey(k.usKey), k.key) << k.label;
        EXPECT_EQ(keyForKeyEvent(k.xKeycode, Qt::Key_unknown), k.key) << k.label;
        EXPECT_EQ(keyForKeyEvent(0, k.usKey), k.key) << k.label;
        EXPECT_EQ(scanCodeForKey(k.key), k.xKeycode) << k.label;
    }
}

TEST(KeyboardMap, OtherScanCodesPlayNothing) {
    // 0 and the codes below evdev's 0, Escape, -, =, Backspace, Tab, [, ], Return, Ctrl, ', `,
    // Shift, \, right Shift, space, F1, the largest code.
    const uint32_t codes[] = {0,  1,  7,  8,  9,  20, 21, 22, 23, 34,        35,
                              36, 37, 48, 49, 50, 51, 62, 65, 67, 0xFFFFFFFF};
    for (uint32_t code : codes) {
        EXPECT_EQ(keyForScanCode(code), std::nullopt) << code;
    }
}

TEST(KeyboardMap, OtherQtKeysPlayNothing) {
    const int keys[] = {Qt::Key_Escape,     Qt::Key_Minus,
                        Qt::Key_Equal,      Qt::Key_BracketLeft,
                        Qt::Key_Apostrophe, Qt::Key_Return,
                        Qt::Key_Space,      Qt::Key_Exclam,
                        Qt::Key_Shift,      Qt::Key_F1,
                        Qt::Key_unknown,    0,
                        Qt::Key_Adiaeresis, -1};
    for (int key : keys) {
        EXPECT_EQ(keyForQtKey(key), std::nullopt) << key;
    }
}

TEST(KeyboardMap, PlaceWinsOverPrintedLetter) {
    // On a French layout the key right of Tab types A and plays row 2's first key; on a German
    // layout the key left of X types Y and plays row 4's first key.
    EXPECT_EQ(keyForKeyEvent(24, Qt::Key_A), (KeyPosition{2, 0}));
    EXPECT_EQ(keyForKeyEvent(52, Qt::Key_Y), (KeyPosition{4, 0}));
    // A scan code that plays nothing is not rescued by its letter.
    EXPECT_EQ(keyForKeyEvent(34, Qt::Key_Q), std::nullopt);
}

}  // namespace
