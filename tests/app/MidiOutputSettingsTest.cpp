/*
 * Checks the MIDI output panel's settings in both directions. Each test first stores values, loads
 * them and hands them to the panel, then compares what its controls show. After that it works a
 * control as a user would and loads the settings again to see the change stored.
 */
#include <gtest/gtest.h>

#include <QCheckBox>
#include <QComboBox>
#include <QSpinBox>

#include "app/MidiOutputPanel.h"
#include "tests/app/SettingsFixture.h"

// The MIDI output box keeps its tuning mode and bend range in the settings.
namespace {

MidiOutputPanel& panel() {
    return Instrument::controllers().midiOutput();
}

TEST_F(SettingsTest, MidiOutputTuningAndBendRangeComeBackAndAreStored) {
    struct Case {
        QVariant tuning;
        QVariant range;
        MidiTuningMode mode;
        int shownRange;
    };
    // With nothing stored the panel shows Mts and 48. Bad values are not kept: a range of 0 shows
    // as 1, 500 as the highest allowed, and the unknown mode "cents" gives Mts.
    const Case cases[] = {{{}, {}, MidiTuningMode::Mts, 48},
                          {"bend", 24, MidiTuningMode::PitchBend, 24},
                          {"none", 0, MidiTuningMode::None, 1},
                          {"cents", 500, MidiTuningMode::Mts, kHighestMidiBendRange}};
    static SettingsStore settings;  // outlives the test, as the controllers keep it
    for (const Case& c : cases) {
        std::map<QString, QVariant> stored;
        if (c.tuning.isValid()) {
            stored[QStringLiteral("midi/tuning")] = c.tuning;
            stored[QStringLiteral("midi/bendRange")] = c.range;
        }
        store(stored);
        settings = SettingsStore(loadSettings());
        panel().useSettings(settings);
        EXPECT_EQ(panel().tuningMode(), c.mode) << c.tuning.toString().toStdString();
        // The chooser's entries must stay in the order of the enum's values.
        EXPECT_EQ(panel().tuningModeChooser().currentIndex(), static_cast<int>(c.mode));
        EXPECT_EQ(panel().bendRangeField().value(), c.shownRange);
    }

    QComboBox& mode = panel().tuningModeChooser();
    mode.setCurrentIndex(1);
    // Qt emits activated only for a user's choice, not for setCurrentIndex, so the test emits it
    // itself.
    emit mode.activated(1);
    typeInto(&panel().bendRangeField(), QStringLiteral("12"));
    const InstrumentSettings loaded = loadSettings();
    EXPECT_EQ(loaded.midiTuningMode, "bend");
    EXPECT_EQ(loaded.midiBendRange, 12);
    EXPECT_EQ(loaded.midiDestination, "");  // no port here: none connected
}

// "Use channel 10 too" is off until ticked, and kept once ticked.
TEST_F(SettingsTest, MidiOutputChannel10ComesBackAndIsStored) {
    static SettingsStore settings;
    for (const bool stored : {false, true}) {
        store({{QStringLiteral("midi/useChannel10"), stored}});
        settings = SettingsStore(loadSettings());
        panel().useSettings(settings);
        EXPECT_EQ(panel().channel10Box().isChecked(), stored);
    }
    // The loop left the box ticked, so this also shows that a missing key unticks it.
    store({});
    settings = SettingsStore(loadSettings());
    panel().useSettings(settings);
    EXPECT_FALSE(panel().channel10Box().isChecked());
    panel().channel10Box().click();
    EXPECT_TRUE(loadSettings().midiUseChannel10);
}

}  // namespace
