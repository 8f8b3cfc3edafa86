#include <gtest/gtest.h>

#include <QComboBox>
#include <QSettings>
#include <QStandardPaths>
#include <QTemporaryDir>
#include <QTest>
#include <QVariant>

#include <cstdlib>
#include <map>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "tests/app/InstrumentFixture.h"

using Lines = std::vector<std::string>;

void PrintTo(const InstrumentSettings& s, std::ostream* out) {
    *out << "{firstNote " << s.midiFirstNote << ", source " << s.midiSource.toStdString()
         << ", backEnd " << s.audioBackEnd.toStdString() << ", device "
         << s.audioDevice.toStdString() << ", slice " << s.sliceFrames << "}";
}

namespace {

Ui::InstrumentWindow& ui() {
    return Instrument::ui();
}

// Settings in a directory of the test's own, never the user's.
class SettingsTest : public InstrumentTest {
  protected:
    void SetUp() override {
        ASSERT_TRUE(directory_.isValid());
        QStandardPaths::setTestModeEnabled(true);
        QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope, directory_.path());
        InstrumentTest::SetUp();
    }
    static void store(const std::map<QString, QVariant>& values) {
        QSettings settings(QStringLiteral("justkeys"), QStringLiteral("justkeys"));
        settings.clear();
        for (const auto& [key, value] : values) {
            settings.setValue(key, value);
        }
    }

    QTemporaryDir directory_;
};

// The back end and device are the window's to choose only without JUSTKEYS_AUDIO; the test
// process's null output comes back afterwards.
class AudioSettingsTest : public SettingsTest {
  protected:
    void SetUp() override {
        SettingsTest::SetUp();
        unsetenv("JUSTKEYS_AUDIO");
        // Where a JACK output is chosen, there is no JACK server to be had.
        setenv("JACK_NO_START_SERVER", "1", 1);
        setenv("JACK_DEFAULT_SERVER", "justkeys-no-server", 1);
    }
    void TearDown() override {
        SettingsTest::TearDown();
        setenv("JUSTKEYS_AUDIO", "null", 1);
        // The null output of the environment, opened anew at the next start.
        Instrument::glue().useOutputPreferences({platform::AudioBackEnd::null, "", 256});
    }
};

// By the keyboard, as a user without a mouse would.
void choose(QComboBox* box, const QString& title) {
    const int wanted = box->findText(title);
    ASSERT_GE(wanted, 0) << title.toStdString();
    box->setFocus();
    for (int press = 0; press < box->count() && box->currentIndex() != wanted; ++press) {
        QTest::keyClick(box, box->currentIndex() < wanted ? Qt::Key_Down : Qt::Key_Up);
    }
    ASSERT_EQ(box->currentIndex(), wanted);
}

QString frameField() {
    Instrument::glue().updateOutputFields();
    return ui().sliceFramesTextField->text();
}

InstrumentSettings with(int firstNote, int slice, const char* backEnd = "") {
    InstrumentSettings s;
    s.midiFirstNote = firstNote;
    s.sliceFrames = slice;
    s.audioBackEnd = QString::fromLatin1(backEnd);
    return s;
}

TEST_F(SettingsTest, StoredValuesComeBackAndThoseOutOfRangeAreMended) {
    struct Case {
        std::map<QString, QVariant> stored;
        InstrumentSettings loaded;
        Lines lines;
    };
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
        log.clear();
        EXPECT_EQ(loadSettings(), c.loaded);
        EXPECT_EQ(log.lines(), c.lines);
    }
}

TEST_F(SettingsTest, SavedSettingsLoadAsTheyWere) {
    InstrumentSettings saved = with(48, 512, "alsa");
    saved.audioDevice = QStringLiteral("hw:1");
    saved.midiSource = QStringLiteral("keyboard:out");
    saveSettings(saved);
    EXPECT_EQ(loadSettings(), saved);
    const platform::OutputPreferences preferences = outputPreferencesOf(saved);
    EXPECT_EQ(preferences.backEnd, platform::AudioBackEnd::alsa);
    EXPECT_EQ(preferences.device, "hw:1");
    EXPECT_EQ(preferences.sliceFrames, 512U);
    EXPECT_EQ(outputPreferencesOf(InstrumentSettings{}).backEnd, std::nullopt);
}

// The window shows the stored settings and stores what is changed in it; the keyboard itself
// starts from its defaults whatever is stored.
TEST_F(SettingsTest, TheWindowShowsAndStoresTheSettings) {
    static InstrumentSettings settings;  // outlives the test, as the controller keeps it
    settings = with(50, 192);
    Instrument::glue().useSettings(settings);
    EXPECT_EQ(ui().midiFirstNote->value(), 50);
    EXPECT_EQ(ui().sliceFramesSetting->value(), 192);
    EXPECT_EQ(readWindow(), defaultReading());

    typeInto(ui().midiFirstNote, "40");
    typeInto(ui().sliceFramesSetting, "128");
    EXPECT_EQ(loadSettings(), with(40, 128));

    click(ui().startAll);  // the null output takes the new slice length up as it starts
    Instrument::glue().updateOutputFields();
    EXPECT_EQ(ui().sliceFramesTextField->text(), "128");
    EXPECT_EQ(ui().underrunsTextField->text(), "0");
}

TEST_F(AudioSettingsTest, ChosenBackEndDeviceAndSliceLengthAreStoredAndPlayFromTheNextStart) {
    static InstrumentSettings settings;
    settings = InstrumentSettings{};
    Instrument::glue().useSettings(settings);
    ASSERT_TRUE(ui().audioBackEndChooser->isEnabled());
    EXPECT_EQ(ui().audioBackEndChooser->currentText(), "automatic");

    choose(ui().audioBackEndChooser, QStringLiteral("JACK"));
    typeInto(ui().audioDeviceField, QStringLiteral("system"));
    InstrumentSettings chosen = with(36, 256, "jack");
    chosen.audioDevice = QStringLiteral("system");
    EXPECT_EQ(loadSettings(), chosen);
    click(ui().startAll);  // the null output of start-up is not played again
    EXPECT_EQ(log.lines().back(), "In GlueAll startAll, gen startGen returned NO.");
    EXPECT_FALSE(glue::running);

    choose(ui().audioBackEndChooser, QStringLiteral("none (null)"));
    typeInto(ui().sliceFramesSetting, QStringLiteral("128"));
    chosen = with(36, 128, "null");
    chosen.audioDevice = QStringLiteral("system");
    EXPECT_EQ(loadSettings(), chosen);
    click(ui().startAll);
    ASSERT_TRUE(glue::running);
    EXPECT_EQ(Instrument::glue().outputStatus().backEnd, platform::AudioBackEnd::null);
    EXPECT_EQ(frameField(), "128");

    // While it plays, the output keeps its slice length until it starts again.
    log.clear();
    typeInto(ui().sliceFramesSetting, QStringLiteral("512"));
    EXPECT_EQ(log.lines(),
              Lines{"The audio settings apply from the next Start: press Stop, then Start."});
    EXPECT_EQ(loadSettings().sliceFrames, 512);
    EXPECT_EQ(frameField(), "128");
    click(ui().stopAll);
    click(ui().startAll);
    EXPECT_EQ(frameField(), "512");
}

TEST_F(AudioSettingsTest, JustkeysAudioDecidesTheBackEndAndDeviceWhileItIsSet) {
    static InstrumentSettings settings;
    struct Case {
        const char* variable;  // nullptr: not set
        bool choosable;
    };
    const Case cases[] = {{"null", false}, {"pulse:2", false}, {"", true}, {nullptr, true}};
    for (const Case& c : cases) {
        SCOPED_TRACE(c.variable != nullptr ? c.variable : "(unset)");
        if (c.variable != nullptr) {
            setenv("JUSTKEYS_AUDIO", c.variable, 1);
        } else {
            unsetenv("JUSTKEYS_AUDIO");
        }
        settings = with(36, 256, "alsa");
        Instrument::glue().useSettings(settings);
        EXPECT_EQ(ui().audioBackEndChooser->currentText(), "ALSA");
        EXPECT_EQ(ui().audioBackEndChooser->isEnabled(), c.choosable);
        EXPECT_EQ(ui().audioDeviceField->isEnabled(), c.choosable);
        const QString tip = ui().audioBackEndChooser->toolTip();
        EXPECT_EQ(tip.contains(QLatin1String("JUSTKEYS_AUDIO")), !c.choosable);
        EXPECT_EQ(tip.contains(QLatin1String("from the next Start")), c.choosable);
        EXPECT_EQ(ui().audioDeviceField->toolTip().contains(QLatin1String("JUSTKEYS_AUDIO")),
                  !c.choosable);
    }
}

TEST_F(AudioSettingsTest, SliceLengthStepsGoByPowersOfTwo) {
    static InstrumentSettings settings;
    struct Case {
        int from;
        Qt::Key key;
        int to;
    };
    const Case cases[] = {{64, Qt::Key_Up, 128},     {192, Qt::Key_Up, 256},
                          {512, Qt::Key_Up, 1024},   {1024, Qt::Key_Up, 1024},
                          {192, Qt::Key_Down, 128},  {128, Qt::Key_Down, 64},
                          {100, Qt::Key_Down, 64},   {64, Qt::Key_Down, 64},
                          {1024, Qt::Key_Down, 512}, {1000, Qt::Key_Up, 1024}};
    for (const Case& c : cases) {
        SCOPED_TRACE(testing::Message() << c.from << (c.key == Qt::Key_Up ? " up" : " down"));
        settings = with(36, c.from);
        Instrument::glue().useSettings(settings);
        ui().sliceFramesSetting->setFocus();
        QTest::keyClick(ui().sliceFramesSetting, c.key);
        EXPECT_EQ(ui().sliceFramesSetting->value(), c.to);
        EXPECT_EQ(settings.sliceFrames, c.to);
    }
}

// Nothing stored: the output starts at 64 frames, and the length is stored only once one has
// held on PulseAudio or ALSA, never for the null output.
TEST_F(AudioSettingsTest, WithoutAStoredSliceLengthTheOutputStartsAt64Frames) {
    static InstrumentSettings settings;
    store({});
    settings = loadSettings();
    Instrument::glue().useSettings(settings);
    Instrument::glue().findSliceLength();
    EXPECT_EQ(ui().sliceFramesSetting->value(), 64);
    choose(ui().audioBackEndChooser, QStringLiteral("none (null)"));
    typeInto(ui().midiFirstNote, QStringLiteral("48"));
    EXPECT_EQ(loadSettings(), with(48, 256, "null"));
    EXPECT_FALSE(sliceFramesStored());

    click(ui().startAll);
    ASSERT_TRUE(glue::running);
    EXPECT_EQ(frameField(), "64");
    // Past the interval and the next look at the output: still nothing decided.
    QTest::qWait(static_cast<int>(SliceLengthProbe::kIntervalMs) + 1000);
    EXPECT_EQ(frameField(), "64");
    EXPECT_FALSE(sliceFramesStored());

    typeInto(ui().sliceFramesSetting, QStringLiteral("128"));  // chosen: kept as it is
    EXPECT_TRUE(sliceFramesStored());
    EXPECT_EQ(loadSettings().sliceFrames, 128);
}

}  // namespace
