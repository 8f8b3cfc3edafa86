#include <gtest/gtest.h>

#include <QComboBox>
#include <QLineEdit>
#include <QSpinBox>
#include <QTest>

#include <cstdlib>
#include <string>
#include <vector>

#include "app/Settings.h"
#include "tests/app/SettingsFixture.h"

using Lines = std::vector<std::string>;

namespace {

Ui::InstrumentWindow& ui() {
    return Instrument::ui();
}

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
        static SettingsStore defaults;
        defaults = SettingsStore(with(36, 256, "null"));
        Instrument::controllers().useSettings(defaults);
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
    Instrument::audioOutput().showOutputStatus();
    return ui().sliceFramesTextField->text();
}

TEST_F(AudioSettingsTest, ChosenBackEndDeviceAndSliceLengthAreStoredAndPlayFromTheNextStart) {
    static SettingsStore settings;
    settings = SettingsStore();
    Instrument::controllers().useSettings(settings);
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
    EXPECT_EQ(Instrument::audioOutput().outputStatus().backEnd, platform::AudioBackEnd::null);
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
    static SettingsStore settings;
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
        settings = SettingsStore(with(36, 256, "alsa"));
        Instrument::controllers().useSettings(settings);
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
    static SettingsStore settings;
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
        settings = SettingsStore(with(36, c.from));
        Instrument::controllers().useSettings(settings);
        ui().sliceFramesSetting->setFocus();
        QTest::keyClick(ui().sliceFramesSetting, c.key);
        EXPECT_EQ(ui().sliceFramesSetting->value(), c.to);
        EXPECT_EQ(settings.values().sliceFrames, c.to);
    }
}

// Nothing stored: the output starts at 64 frames, and the length is stored only once one has
// held on PulseAudio or ALSA, never for the null output.
TEST_F(AudioSettingsTest, WithoutAStoredSliceLengthTheOutputStartsAt64Frames) {
    static SettingsStore settings;
    store({});
    settings = SettingsStore(loadSettings());
    Instrument::controllers().useSettings(settings);
    Instrument::audioOutput().findSliceLength();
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

// The window's form may give the rate a field of its own; the box fills it where it is.
TEST_F(SettingsTest, TheRateInUseIsShownWhereTheWindowHasAFieldForIt) {
    QComboBox backEnd;
    QLineEdit device;
    QSpinBox frames;
    QLineEdit played;
    QLineEdit underruns;
    QLineEdit rate;
    AudioOutputPanel panel({backEnd, device, frames, played, underruns, &rate}, glue::gen);
    click(ui().startAll);
    ASSERT_TRUE(glue::running);
    panel.showOutputStatus();
    const uint32_t inUse = panel.outputStatus().sampleRate;
    ASSERT_NE(inUse, 0U);
    EXPECT_EQ(rate.text(), QStringLiteral("%1 Hz").arg(inUse));
    EXPECT_EQ(played.text(), QString::number(panel.outputStatus().sliceFrames));
}

}  // namespace
