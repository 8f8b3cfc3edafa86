/*
 * Compares the tooltip, text colour and "sounds" property of the keys with what glue::db says they
 * sound, at start-up and after changes made through the window's own controls.
 * expectTooltipsCurrent works out the expectation at the moment of the call, so a tooltip left
 * over from before a change shows up as a mismatch. It relies on keyPitchText for the wording,
 * which the literal texts in the tests check separately. The last two tests leave the playable
 * range and press a key there, to check the log and glue::lastNote as well.
 */
#include <gtest/gtest.h>

#include <QApplication>
#include <QCheckBox>
#include <QTest>

#include <cmath>
#include <functional>
#include <string>
#include <vector>

#include "model/KeyPitch.h"
#include "tests/app/InstrumentFixture.h"

using Lines = std::vector<std::string>;

namespace {

Ui::InstrumentWindow& ui() {
    return Instrument::ui();
}

QColor keyTextColor(const QString& name) {
    return button(name)->palette().color(QPalette::ButtonText);
}

// Every key tells what the keyboard state makes it sound now, and is dimmed when it will not.
void expectTooltipsCurrent() {
    // The application's own button text colour is the reference: a sounding key must have exactly
    // this colour, a dimmed one any other.
    const QColor sounding = QApplication::palette().color(QPalette::ButtonText);
    for (int row = 1; row <= 4; ++row) {
        for (int tag = 0; tag < 10; ++tag) {
            SCOPED_TRACE(keyName(row, tag).toStdString());
            QAbstractButton* key = button(keyName(row, tag));
            const double freq = glue::db->keyFreqInRow(row, tag);
            // Partials run on from the row's first: in row 2 with its default of 11, tag 9 gives
            // 20.
            const int64_t partial = glue::db->firstPartialInRow(row) + tag;
            EXPECT_EQ(key->toolTip().toStdString(), keyPitchText(freq, partial));
            EXPECT_EQ(key->property("sounds").toBool(), keySounds(freq));
            EXPECT_EQ(keyTextColor(keyName(row, tag)) == sounding, keySounds(freq));
            EXPECT_TRUE(key->isEnabled());
        }
    }
}

TEST_F(InstrumentTest, TooltipsAfterStartUpAndReset) {
    struct Case {
        const char* key;
        const char* tooltip;
    };
    const Case cases[] = {
        {"row1Key1", "22.000 Hz · partial 1 · F0 +13.7 ¢"},
        {"row2KeyA", "440.000 Hz · partial 20 · A4 +0.0 ¢"},
        {"row3KeyA", "660.000 Hz · partial 30 · E5 +2.0 ¢"},
        {"row4Key1", "682.000 Hz · partial 31 · F5 -41.3 ¢"},
        {"row4KeyA", "880.000 Hz · partial 40 · A5 +0.0 ¢"},
    };
    for (const Case& c : cases) {
        EXPECT_EQ(button(QString::fromUtf8(c.key))->toolTip(), QString::fromUtf8(c.tooltip));
    }
    expectTooltipsCurrent();
}

TEST_F(InstrumentTest, TooltipsFollowEveryChangeOfWhatTheKeysSound) {
    struct Case {
        const char* change;
        std::function<void()> make;
    };
    // The cases run in this order on one window and pile up: the exponent in cascade needs the
    // cascade switched on before it, and the comparison after the loop needs the reset to come
    // last.
    const Case cases[] = {
        {"exponent", [] { typeInto(Instrument::row(2).step(3), "1"); }},
        {"first partial", [] { typeInto(Instrument::row(4).stepPartial(), "500"); }},
        {"base frequency", [] { typeInto(ui().baseFreqTextField, "330"); }},
        {"cascade", [] { click(ui().cascadeCheckBox); }},
        {"exponent in cascade", [] { typeInto(Instrument::row(1).step(2), "-1"); }},
        {"push, change, pop",
         [] {
             click(ui().pushBaseOntoStack);
             typeInto(ui().baseFreqTextField, "1000");
             click(ui().popTopOfStack);
         }},
        {"preset recall",
         [] {
             click(ui().preset03);
             click(ui().reset);
             click(ui().preset03);
         }},
        {"last note as base",
         [] {
             // The output has to run first, as a key pressed while it is stopped leaves
             // glue::lastNote unchanged.
             click(ui().startAll);
             click(Instrument::row(3).key(9));
             click(ui().replaceBaseFreq);
         }},
        {"reset", [] { click(ui().reset); }},
    };
    const QString before = Instrument::row(4).key(9)->toolTip();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.change);
        c.make();
        expectTooltipsCurrent();
    }
    EXPECT_EQ(Instrument::row(4).key(9)->toolTip(), before);  // the reset brought the defaults back
}

TEST_F(InstrumentTest, KeysAboveTheCutoffAreDimmedAndSayWhy) {
    typeInto(ui().baseFreqTextField, "1000");  // row 2 sounds 11000 ... 20000 Hz
    EXPECT_EQ(Instrument::row(2).key(3)->toolTip(), "14000.000 Hz · partial 14 · A9 -9.9 ¢");
    EXPECT_EQ(Instrument::row(2).key(4)->toolTip(),
              "15000.000 Hz · partial 15 · A#9 +9.6 ¢");  // the cutoff itself sounds
    EXPECT_EQ(Instrument::row(2).key(5)->toolTip(),
              "16000.000 Hz · partial 16 · above the 15000 Hz cutoff: will not sound");
    EXPECT_EQ(Instrument::row(2).key(4)->property("sounds"), true);
    EXPECT_EQ(Instrument::row(2).key(5)->property("sounds"), false);
    // key() counts from 0 and the names from 1, so row2Key6 is key(5) at 16000 Hz and row2Key5 is
    // key(4) at 15000 Hz.
    EXPECT_NE(keyTextColor("row2Key6"), keyTextColor("row2Key5"));
    // With the output running, the cutoff is the one reason left for silence.
    click(ui().startAll);
    log.clear();
    click(Instrument::row(2).key(5));  // dimmed, not disabled: the press says why nothing sounds
    EXPECT_EQ(log.lines(), Lines{"frequency exceeds cutoff"});
    typeInto(ui().baseFreqTextField, "22");
    EXPECT_EQ(keyTextColor("row2Key6"), keyTextColor("row2Key5"));
}

// -1e308 times a partial of 2 or more leaves the doubles: -inf must not reach the ring.
TEST_F(InstrumentTest, AnInfiniteKeyFrequencyIsNotPlayed) {
    click(ui().startAll);
    typeInto(ui().baseFreqTextField, "-1e308");
    // A bare comparison with the upper limit would let this key through, since minus infinity is
    // not greater than 15000.
    EXPECT_EQ(Instrument::row(1).key(9)->toolTip(),
              "-inf Hz · partial 10 · infinite frequency: will not sound");
    EXPECT_EQ(Instrument::row(1).key(9)->property("sounds"), false);
    log.clear();
    click(Instrument::row(1).key(9));
    EXPECT_EQ(log.lines(), Lines{"frequency exceeds cutoff"});
    // A refused press leaves the last note at 22 Hz, so no infinite value is there to become the
    // base frequency.
    EXPECT_EQ(glue::lastNote, 22.0);
    for (const auto& sample : audio::loopQueue) {
        ASSERT_TRUE(std::isfinite(sample.load()));
    }
}

}  // namespace
