/*
 * Checks how instrument settings travel between the stored file, the loaded values and the window.
 * The table tests store raw values, clear the log, load, and compare both the result and the exact
 * log lines. The window tests hand a SettingsStore to the controllers, type into the fields and
 * look at what was stored or reported. Both window tests keep their store static, because the
 * controllers go on holding it after the test body ends.
 */
#include <gtest/gtest.h>

#include <QDir>
#include <QFile>
#include <QLabel>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <map>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "app/status/ElidedLabel.h"
#include "app/status/StatusArea.h"
#include "app/status/StatusMessages.h"
#include "tests/app/SettingsFixture.h"

using Lines = std::vector<std::string>;

namespace {

Ui::InstrumentWindow& ui() {
    return Instrument::ui();
}

TEST_F(SettingsTest, StoredValuesComeBackAndThoseOutOfRangeAreMended) {
    struct Case {
        std::map<QString, QVariant> stored;
        InstrumentSettings loaded;
        Lines lines;
    };
    // Two outcomes are told apart. A value that is not understood, such as note 89, "low" or
    // "oss", falls back to its default (note 36, slice 256) and logs a line. A slice length that
    // is a number goes to the nearer end of 64 ... 1024 instead, so 63 loads as 64 and 100000 as
    // 1024, here with no line expected.
    const Case cases[] = {
        {{}, InstrumentSettings{}, {}},
        {{{"midi/firstNote", 0}, {"audio/sliceFrames", 64}, {"audio/backEnd", "null"}},
         with(0, 64, "null"),
         {}},
        {{{"midi/firstNote", 88}, {"audio/sliceFrames", 1024}, {"audio/backEnd", "pulse"}},
         with(88, 1024, "pulse"),
         {}},
        {{{"midi/firstNote", 89}},
         with(36, 256),
         {"Stored MIDI first note ignored: it is not a note of 0 ... 88."}},
        {{{"midi/firstNote", "low"}},
         with(36, 256),
         {"Stored MIDI first note ignored: it is not a note of 0 ... 88."}},
        {{{"audio/sliceFrames", 63}}, with(36, 64), {}},
        {{{"audio/sliceFrames", 100000}}, with(36, 1024), {}},
        {{{"audio/sliceFrames", "many"}},
         with(36, 256),
         {"Stored slice length ignored: it is not a number of frames."}},
        {{{"audio/backEnd", "oss"}},
         with(36, 256),
         {"Stored audio back end ignored: use jack, pulse, alsa or null."}},
    };
    for (const Case& c : cases) {
        store(c.stored);
        // Cleared after storing, so that the lines compared below come from loading alone.
        log.clear();
        EXPECT_EQ(loadSettings(), c.loaded);
        EXPECT_EQ(log.lines(), c.lines);
    }
}

TEST_F(SettingsTest, StoredSliceLengthsThatAreNoLengthAreLoggedAndClamped) {
    struct Case {
        int stored;
        int loaded;
    };
    // The lowest int is written as a subtraction because 2147483648 alone does not fit an int.
    const Case cases[] = {{-5, 64}, {0, 64}, {2147483647, 1024}, {-2147483647 - 1, 64}};
    for (const Case& c : cases) {
        store({{"audio/sliceFrames", c.stored}});
        log.clear();
        EXPECT_EQ(loadSettings(), with(36, c.loaded));
        // The line names both the stored and the used length: for -5 it reads "Stored slice length
        // of -5 frames out of 64 ... 1024: 64 used."
        EXPECT_EQ(log.lines(), Lines{QString::asprintf("Stored slice length of %d frames out of "
                                                       "64 ... 1024: %d used.",
                                                       c.stored, c.loaded)
                                         .toStdString()});
    }
}

// Tests run as root, whom file modes do not stop: a file stands where the configuration
// directory should be, or a directory where the settings file should be.
TEST_F(SettingsTest, SettingsThatCannotBeWrittenAreReportedOnceInTheLogAndTheWindow) {
    struct Case {
        const char* name;
        bool directoryIsAFile;
    };
    // Both cases block the same path at different depths: in the first justkeys/ cannot be made,
    // in the second justkeys.conf cannot be opened as a file.
    const Case cases[] = {{"configuration directory a file", true},
                          {"settings file a directory", false}};
    static SettingsStore settings;  // outlives the test, as the controllers keep it
    const ElidedLabel* const label = Instrument::window().statusArea().messageLabel();
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        QTemporaryDir home;
        ASSERT_TRUE(home.isValid());
        const QString directory = home.filePath(QStringLiteral("justkeys"));
        if (c.directoryIsAFile) {
            // Opening for writing creates the empty file, and the end of the block closes it.
            QFile file(directory);
            ASSERT_TRUE(file.open(QIODevice::WriteOnly));
        } else {
            ASSERT_TRUE(QDir().mkpath(directory + QStringLiteral("/justkeys.conf")));
        }
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, home.path());
        // Assigned into the one static object, since the controllers hold on to it from case to
        // case.
        settings = SettingsStore(with(50, 192));
        Instrument::controllers().useSettings(settings);
        log.clear();
        typeInto(ui().midiFirstNote, "40");
        typeInto(ui().midiFirstNote, "41");
        typeInto(ui().sliceFramesSetting, "128");
        const std::string line = "Settings could not be stored in " +
                                 (directory + QStringLiteral("/justkeys.conf")).toStdString() +
                                 "; changes last until the program ends.";
        // Three edits each fail to be stored, yet one line is expected for them all.
        EXPECT_EQ(log.lines(), Lines{line});
        const std::string shown = "Settings could not be stored in " +
                                  (directory + QStringLiteral("/justkeys.conf")).toStdString() +
                                  ": changes last until the program ends";
        // The label may be updated a little later, hence the wait. The text holds this case's own
        // temporary path, so a message left by the previous case cannot satisfy it.
        EXPECT_TRUE(QTest::qWaitFor([&] { return label->text().toStdString() == shown; }, 2000))
            << label->text().toStdString();
        // Taken down by hand so that the next case starts without this message.
        Instrument::window().messages().clear(MessageKind::SettingsNotStored);
        EXPECT_FALSE(saveSettings(settings.values()));

        // Where the settings can be written again, the next failure is told again.
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, directory_.path());
        // The store kept the edits although none reached the disk: the note went from 50 to 40 to
        // 41 and the slice from 192 to 128, and this save writes the last of each.
        EXPECT_TRUE(saveSettings(settings.values()));
        EXPECT_EQ(loadSettings(), with(41, 128));
    }
}

TEST_F(SettingsTest, TheKeyboardMapComesBackAndWhatIsNoMapIsIgnored) {
    struct Case {
        std::map<QString, QVariant> stored;
        facts::KeyboardMapSettings loaded;
        Lines lines;
    };
    facts::KeyboardMapSettings chords;
    chords.map = facts::KeyboardMap::HarmonicChords;
    chords.primeLimit = 5;
    chords.bassEqualTempered = true;
    chords.bendRangeSemitones = 12;
    facts::KeyboardMapSettings nearest;
    nearest.map = facts::KeyboardMap::NearestKey;
    nearest.referenceHz = 432.0;
    nearest.toleranceCents = 20.5;
    // A reference pitch out of range is ignored rather than clamped: 1000 Hz gives the default and
    // a line, not 600 Hz. An unknown map or chord placement is treated the same way.
    const Case cases[] = {
        {{}, {}, {}},
        {{{"midi/keyboardMap", "harmonicChords"},
          {"midi/primeLimit", 5},
          {"midi/chordPlacement", "bassEqualTempered"},
          {"midi/bendRangeIn", 12}},
         chords,
         {}},
        {{{"midi/keyboardMap", "nearestKey"},
          {"midi/referenceHz", 432.0},
          {"midi/nearestKeyTolerance", 20.5}},
         nearest,
         {}},
        {{{"midi/keyboardMap", "piano"}},
         {},
         {"Stored keyboard map ignored: use firstNote, nearestKey or harmonicChords."}},
        {{{"midi/referenceHz", 1000.0}},
         {},
         {"Stored referenceHz ignored: it is not a number of 300 ... 600 Hz."}},
        {{{"midi/chordPlacement", "top"}},
         {},
         {"Stored chord placement ignored: use averageZero or bassEqualTempered."}},
        {{{"midi/primeLimit", 11}, {"midi/bendRangeIn", 99}},
         [] {
             // Only the bend range is changed from the defaults: a stored 99 loads as the highest
             // range allowed, while a stored prime limit of 11 is expected to load as the default
             // limit. Neither logs a line.
             facts::KeyboardMapSettings clamped;
             clamped.bendRangeSemitones = facts::kBendRangeIn.highest;
             return clamped;
         }(),
         {}},
    };
    for (const Case& c : cases) {
        store(c.stored);
        log.clear();
        EXPECT_EQ(loadSettings().keyboardMap, c.loaded);
        EXPECT_EQ(log.lines(), c.lines);
    }
}

// Goes through saveSettings rather than raw keys, so a field written under one key and read under
// another would show up as a difference.
TEST_F(SettingsTest, SavedSettingsLoadAsTheyWere) {
    InstrumentSettings saved = with(48, 512, "alsa");
    saved.audioDevice = QStringLiteral("hw:1");
    saved.midiSource = QStringLiteral("keyboard:out");
    saved.keyboardMap.map = facts::KeyboardMap::NearestKey;
    saved.keyboardMap.toleranceCents = 12.5;
    saveSettings(saved);
    EXPECT_EQ(loadSettings(), saved);
    // The stored back end is a name, and the output takes an enumerator: "alsa" becomes
    // AudioBackEnd::alsa, while default settings give no preference at all.
    const platform::OutputPreferences preferences = outputPreferencesOf(saved);
    EXPECT_EQ(preferences.backEnd, platform::AudioBackEnd::alsa);
    EXPECT_EQ(preferences.device, "hw:1");
    EXPECT_EQ(preferences.sliceFrames, 512U);
    EXPECT_EQ(outputPreferencesOf(InstrumentSettings{}).backEnd, std::nullopt);
}

// The window shows the stored settings and stores what is changed in it; the keyboard itself
// starts from its defaults whatever is stored.
TEST_F(SettingsTest, TheWindowShowsAndStoresTheSettings) {
    static SettingsStore settings;  // outlives the test, as the controllers keep it
    settings = SettingsStore(with(50, 192));
    // From here the fields show the store's values, and an edit to a field is written back through
    // it.
    Instrument::controllers().useSettings(settings);
    EXPECT_EQ(ui().midiFirstNote->value(), 50);
    EXPECT_EQ(ui().sliceFramesSetting->value(), 192);
    EXPECT_EQ(readWindow(), defaultReading());

    typeInto(ui().midiFirstNote, "40");
    typeInto(ui().sliceFramesSetting, "128");
    // Nothing is saved explicitly in between: typing alone must have replaced the stored 50 and
    // 192.
    EXPECT_EQ(loadSettings(), with(40, 128));

    click(ui().startAll);  // the null output takes the new slice length up as it starts
    // Asked for directly, so that the status fields read next are brought up to date at this
    // point.
    Instrument::audioOutput().showOutputStatus();
    EXPECT_EQ(ui().sliceFramesTextField->text(), "128");
    EXPECT_EQ(ui().underrunsTextField->text(), "0");
}

}  // namespace
