/*
 * Checks the sound settings on their way between the stored values, loadSettings() and the sound
 * panel. The first test stores raw values and compares what is loaded and what is logged. The
 * second hands settings to the shared controllers, reads them back from the panel's controls, then
 * changes the controls and loads again, with no separate call to save.
 */
#include <gtest/gtest.h>

#include <QComboBox>
#include <QSettings>
#include <QVariant>

#include <map>
#include <ostream>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "app/SoundPanel.h"
#include "tests/app/SettingsFixture.h"

using audio::voices::NoteMode;
using audio::voices::Timbre;
using Lines = std::vector<std::string>;

namespace {}  // namespace

// gtest finds PrintTo by argument-dependent lookup, which does not look into an unnamed namespace,
// so this stands outside the one below.
inline void PrintTo(const SoundSettings& s, std::ostream* out) {
    *out << "{mode " << static_cast<int>(s.noteMode) << ", timbre " << static_cast<int>(s.timbre)
         << ", attack " << s.attackMs << ", release " << s.releaseMs << ", glide " << s.glideMs
         << "}";
}

namespace {

// The default times are those loaded when none are stored: the latch case below stores only mode
// and timbre and expects 5, 150 and 30.
SoundSettings sound(NoteMode mode, Timbre timbre, double attack = 5, double release = 150,
                    double glide = 30) {
    return {mode, timbre, attack, release, glide};
}

TEST_F(SettingsTest, StoredSoundComesBackAndWhatIsOutOfRangeIsMended) {
    struct Case {
        std::map<QString, QVariant> stored;
        SoundSettings loaded;
        Lines lines;
    };
    // An unknown word or a time that is no number gives way to the default, while a number out of
    // range moves to the nearest bound: attack 0 becomes 1, release 20000 becomes 10000, glide -5
    // becomes 0. The bounds themselves load without a log line.
    const Case cases[] = {
        {{}, SoundSettings{}, {}},
        {{{"sound/noteMode", "held"},
          {"sound/timbre", "harmonics16"},
          {"sound/attackMs", 1},
          {"sound/releaseMs", 10000},
          {"sound/glideMs", 0}},
         sound(NoteMode::Held, Timbre::Harmonics16, 1, 10000, 0),
         {}},
        {{{"sound/noteMode", "latch"}, {"sound/timbre", "harmonics8"}},
         sound(NoteMode::Latch, Timbre::Harmonics8),
         {}},
        {{{"sound/noteMode", "sustained"}},
         SoundSettings{},
         {"Stored note mode ignored: use short, held or latch."}},
        {{{"sound/timbre", "saw"}},
         SoundSettings{},
         {"Stored timbre ignored: use sine, harmonics8 or harmonics16."}},
        {{{"sound/attackMs", 0}, {"sound/releaseMs", 20000}, {"sound/glideMs", -5}},
         sound(NoteMode::Short, Timbre::Sine, 1, 10000, 0),
         {"Stored attack time of 0 ms brought into 1 ... 10000 ms.",
          "Stored release time of 20000 ms brought into 1 ... 10000 ms.",
          "Stored glide time of -5 ms brought into 0 ... 10000 ms."}},
        {{{"sound/releaseMs", "long"}},
         SoundSettings{},
         {"Stored release time ignored: it is not a number of milliseconds."}},
    };
    for (const Case& c : cases) {
        store(c.stored);
        // The log is compared whole, so lines left from the case before would fail this one.
        log.clear();
        EXPECT_EQ(loadSettings().sound, c.loaded);
        EXPECT_EQ(log.lines(), c.lines);
    }
}

TEST_F(SettingsTest, TheSoundBoxShowsAndStoresItsSettings) {
    static SettingsStore settings;  // outlives the test, as the controllers keep it
    InstrumentSettings stored;
    stored.sound = sound(NoteMode::Latch, Timbre::Harmonics8, 12, 300, 0);
    settings = SettingsStore(stored);
    SoundPanel& panel = Instrument::controllers().sound();
    Ui::SoundPanel& box = panel.outlets();
    Instrument::controllers().useSettings(settings);
    EXPECT_EQ(box.noteModeChooser->currentText(), "Latch");
    EXPECT_EQ(Instrument::controllers().heldNotes().mode(), NoteMode::Latch);
    EXPECT_EQ(box.timbreChooser->currentText(), "8 harmonics");
    EXPECT_EQ(box.attackSetting->value(), 12);
    EXPECT_EQ(box.releaseSetting->value(), 300);
    EXPECT_EQ(box.glideSetting->value(), 0);

    box.timbreChooser->setCurrentIndex(2);
    // Release is not touched, so the 300 expected below shows that storing one change keeps the
    // other values.
    typeInto(box.glideSetting, "45");
    typeInto(box.attackSetting, "40");
    panel.chooseMode(NoteMode::Held);
    EXPECT_EQ(loadSettings().sound, sound(NoteMode::Held, Timbre::Harmonics16, 40, 300, 45));

    panel.chooseMode(NoteMode::Short);
    EXPECT_EQ(Instrument::controllers().heldNotes().mode(), NoteMode::Short);
    // Reads the store directly, past loadSettings(), to pin the stored form: a word, not the
    // enum's number.
    EXPECT_EQ(QSettings(QStringLiteral("justkeys"), QStringLiteral("justkeys"))
                  .value(QStringLiteral("sound/noteMode"))
                  .toString(),
              "short");
}

}  // namespace
