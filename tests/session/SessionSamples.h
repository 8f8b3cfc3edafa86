/*
 * Supplies the session that the tests use to stretch the format, and the comparison of two
 * sessions. expectSameSession passes the main keyboard and then those of the presets to
 * expectSameKeyboard, with a label that says where a difference lies, and both compare doubles
 * through sameBits. Differences are recorded in the running test and not returned, so a caller
 * that must stop on one has to check for it.
 */
#pragma once

#include <gtest/gtest.h>

#include <QString>

#include <cmath>
#include <cstring>
#include <limits>
#include <string>

#include "session/Session.h"

// Sessions for the tests, and comparison that tells every bit of every double apart.
namespace sessiontest {

// The == operator would not do: it calls -0.0 and 0.0 equal and a NaN different from itself.
// Comparing bytes tells the two zeros apart.
inline bool sameBits(double a, double b) {
    if (std::isnan(a) && std::isnan(b)) {
        return true;  // a NaN is kept as a NaN; its payload is not part of the format
    }
    return std::memcmp(&a, &b, sizeof a) == 0;
}

inline void expectSameKeyboard(const session::Keyboard& a, const session::Keyboard& b,
                               const std::string& where) {
    EXPECT_TRUE(a.rows == b.rows) << where;
    EXPECT_EQ(a.cascade, b.cascade) << where;
    EXPECT_TRUE(sameBits(a.baseFreq, b.baseFreq))
        << where << ": " << a.baseFreq << " vs " << b.baseFreq;
    // The loop indexes both stacks by the size of a, so the sizes must agree first. A failed
    // ASSERT leaves only this function; expectSameSession carries on with the next part.
    ASSERT_EQ(a.stack.size(), b.stack.size()) << where;
    for (std::size_t i = 0; i < a.stack.size(); ++i) {
        EXPECT_TRUE(sameBits(a.stack[i], b.stack[i])) << where << " stack[" << i << "]";
    }
}

inline void expectSameSession(const session::Session& a, const session::Session& b) {
    expectSameKeyboard(a.keyboard, b.keyboard, "keyboard");
    for (std::size_t i = 0; i < a.presets.size(); ++i) {
        const std::string where = "presets[" + std::to_string(i) + "]";
        // Both slots must be filled or both empty before either is dereferenced. Here a failure
        // ends the whole comparison.
        ASSERT_EQ(a.presets[i].has_value(), b.presets[i].has_value()) << where;
        if (a.presets[i]) {
            EXPECT_EQ(a.presets[i]->name, b.presets[i]->name) << where;
            expectSameKeyboard(a.presets[i]->keyboard, b.presets[i]->keyboard, where);
        }
    }
    EXPECT_TRUE(sameBits(a.volume, b.volume));
    ASSERT_EQ(a.sound.has_value(), b.sound.has_value());
    // Testing a is enough, since the line above has made sure that b agrees.
    if (a.sound) {
        EXPECT_EQ(a.sound->noteMode, b.sound->noteMode);
        EXPECT_EQ(a.sound->timbre, b.sound->timbre);
        EXPECT_TRUE(sameBits(a.sound->attackMs, b.sound->attackMs));
        EXPECT_TRUE(sameBits(a.sound->releaseMs, b.sound->releaseMs));
        EXPECT_TRUE(sameBits(a.sound->glideMs, b.sound->glideMs));
    }
}

// Every field at one of its ends, the stack full with doubles JSON has no number for.
inline session::Session extremeSession() {
    using Limits = std::numeric_limits<double>;
    session::Session s;
    s.keyboard.cascade = true;
    s.keyboard.baseFreq = Limits::max();
    for (std::size_t r = 0; r < s.keyboard.rows.size(); ++r) {
        // The signs alternate by row and by exponent: row 0 gets 98, -98, 98, -98 with first
        // partial 1, row 1 gets -98, 98, -98, 98 with the highest first partial.
        const int32_t sign = r % 2 == 0 ? 1 : -1;
        s.keyboard.rows[r] = {sign * 98, -sign * 98, sign * 98, -sign * 98,
                              r % 2 == 0 ? 1 : session::kHighestFirstPartial};
    }
    // 9007199254740993 is 2^53 + 1, which a double cannot hold, so the literal becomes
    // 9007199254740992.
    const double specials[] = {Limits::quiet_NaN(),
                               Limits::infinity(),
                               -Limits::infinity(),
                               -0.0,
                               0.0,
                               Limits::denorm_min(),
                               -Limits::max(),
                               Limits::min(),
                               0.1,
                               1.0 / 3.0,
                               9007199254740993.0,
                               -440.25};
    for (int i = 0; i < session::kStackCapacity; ++i) {
        // The first 12 entries are the specials as they stand. Later ones repeat them with a small
        // factor, so entry 20 is 0.1 * 1.00000002 and differs from entry 8. NaN, the infinities
        // and the zeros stay what they are.
        s.keyboard.stack.push_back(specials[i % 12] * (i < 12 ? 1.0 : 1.0 + i * 1e-9));
    }
    for (std::size_t i = 0; i < s.presets.size(); ++i) {
        session::Preset preset;
        preset.keyboard = s.keyboard;
        // Gives each preset its own value, -3.5 for preset 3, so that presets which change places
        // are noticed.
        preset.keyboard.baseFreq = -static_cast<double>(i) - 0.5;
        // Even slots have the longest name allowed, in a character that takes two bytes in UTF-8,
        // so a limit counted in bytes would refuse it. Odd slots have a quote, a line break and a
        // backslash, which JSON must escape.
        preset.name = i % 2 == 0 ? QString(session::kLongestPresetName, QChar(0x00E9))
                                 : QStringLiteral("Preset \"%1\"\n\\").arg(i);
        s.presets[i] = preset;
    }
    s.volume = session::kHighestVolume;
    s.sound = session::SoundSettings{session::NoteMode::Latch, session::Timbre::Harmonics16, 0.0,
                                     session::kLongestTimeMs, session::kLongestTimeMs};
    return s;
}

}  // namespace sessiontest
