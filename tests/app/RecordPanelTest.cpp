#include <gtest/gtest.h>

#include <sndfile.h>
#include <sys/mount.h>

#include <QComboBox>
#include <QDir>
#include <QFile>
#include <QLabel>
#include <QPushButton>
#include <QRegularExpression>
#include <QSettings>
#include <QTemporaryDir>
#include <QTest>

#include <cmath>
#include <cstdlib>
#include <memory>
#include <numbers>
#include <vector>

#include "app/RecordPanel.h"
#include "app/Settings.h"
#include "tests/app/OffscreenApp.h"
#include "tests/support/LogCapture.h"

// The Record box with a real recorder writing real files into a music directory of the test's
// own (a home of its own). The output's slices are handed to the recorder as the audio thread
// hands them, one slice at a time.
namespace {

constexpr int kRate = 44100;
constexpr std::size_t kSlice = 256;

struct Opened {
    SF_INFO info{};
    std::vector<float> frames;  // interleaved
};

Opened openRecording(const QString& path) {
    Opened opened;
    SNDFILE* file = sf_open(path.toLocal8Bit().constData(), SFM_READ, &opened.info);
    EXPECT_NE(file, nullptr) << sf_strerror(nullptr);
    if (file != nullptr) {
        opened.frames.resize(static_cast<std::size_t>(opened.info.frames) * 2);
        sf_readf_float(file, opened.frames.data(), opened.info.frames);
        sf_close(file);
    }
    return opened;
}

class RecordPanelTest : public testing::Test {
  protected:
    void SetUp() override {
        offscreenApp();
        ASSERT_TRUE(home_.isValid());
        setenv("HOME", home_.path().toLocal8Bit().constData(), 1);
        unsetenv("XDG_CONFIG_HOME");
        unsetenv("XDG_MUSIC_DIR");
        panel_ = std::make_unique<RecordPanel>([] { return kRate; },
                                               [this](record::Recorder* recorder) {
                                                   tapped_ = recorder;
                                                   return true;
                                               });
    }

    // A second of a 441 Hz tone on the left, its negative on the right, as slices.
    void play(int slices) {
        std::vector<float> left(kSlice);
        std::vector<float> right(kSlice);
        for (int s = 0; s < slices; ++s) {
            for (std::size_t i = 0; i < kSlice; ++i) {
                const double t = static_cast<double>(played_ + i) / kRate;
                left[i] = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 441.0 * t));
                right[i] = -left[i];
            }
            ASSERT_NE(tapped_, nullptr);
            tapped_->push(left.data(), right.data(), kSlice);
            played_ += kSlice;
        }
    }

    QString music() const { return QDir(home_.path()).filePath(QStringLiteral("Music")); }

    QTemporaryDir home_;
    std::unique_ptr<RecordPanel> panel_;
    record::Recorder* tapped_ = nullptr;
    std::size_t played_ = 0;
    LogCapture log;
};

TEST_F(RecordPanelTest, RecordsToTheMusicDirectoryByDateAndTime) {
    ASSERT_FALSE(QDir(music()).exists());
    panel_->recordButton().click();
    ASSERT_TRUE(panel_->recorder().recording());
    EXPECT_EQ(tapped_, &panel_->recorder());
    EXPECT_EQ(panel_->recordButton().text(), "Stop recording");
    const QString path = panel_->fileLabel().text();
    EXPECT_EQ(QFileInfo(path).absolutePath(), music());
    EXPECT_TRUE(
        QRegularExpression(
            QStringLiteral("^justkeys \\d{4}-\\d\\d-\\d\\d \\d\\d\\.\\d\\d\\.\\d\\d\\.wav$"))
            .match(QFileInfo(path).fileName())
            .hasMatch())
        << path.toStdString();
    play(kRate * 2 / kSlice + 1);  // two seconds and a bit
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel_->timeLabel().text() == "0:02"; }, 5000))
        << panel_->timeLabel().text().toStdString();
    panel_->recordButton().click();
    EXPECT_FALSE(panel_->recorder().recording());
    EXPECT_EQ(panel_->recordButton().text(), "Record");

    const Opened opened = openRecording(path);
    EXPECT_EQ(opened.info.samplerate, kRate);
    EXPECT_EQ(opened.info.channels, 2);
    EXPECT_EQ(opened.info.format, SF_FORMAT_WAV | SF_FORMAT_PCM_24);
    ASSERT_EQ(opened.info.frames, static_cast<sf_count_t>(played_));
    for (std::size_t i = 0; i < played_; i += 97) {
        const double t = static_cast<double>(i) / kRate;
        const float expected = static_cast<float>(0.5 * std::sin(2 * std::numbers::pi * 441.0 * t));
        ASSERT_NEAR(opened.frames[2 * i], expected, 1e-6) << i;
        ASSERT_NEAR(opened.frames[2 * i + 1], -expected, 1e-6) << i;
    }
}

// Recordings started within one second are numbered, and none replaces another.
TEST_F(RecordPanelTest, RecordingsWithinOneSecondAreNumbered) {
    QStringList paths;
    for (int i = 0; i < 3; ++i) {
        panel_->recordButton().click();
        ASSERT_TRUE(panel_->recorder().recording()) << i;
        paths << panel_->fileLabel().text();
        panel_->recordButton().click();
    }
    paths.removeDuplicates();
    EXPECT_EQ(paths.size(), 3) << paths.join(u' ').toStdString();
    for (const QString& path : paths) {
        EXPECT_TRUE(QFileInfo::exists(path)) << path.toStdString();
    }
}

// The file type and samples chosen come back at the next start; a stored name that is neither
// is logged and the default kept.
TEST_F(RecordPanelTest, TheChosenFormatIsKept) {
    QSettings::setPath(QSettings::NativeFormat, QSettings::UserScope,
                       QDir(home_.path()).filePath(QStringLiteral(".config")));
    SettingsStore settings(loadSettings());
    panel_->useSettings(settings);
    panel_->sampleFormatChooser().setCurrentIndex(1);
    EXPECT_EQ(loadSettings().recordFloat, true);
    panel_->fileTypeChooser().setCurrentIndex(1);  // FLAC holds integers only
    const InstrumentSettings stored = loadSettings();
    EXPECT_TRUE(stored.recordFlac);
    EXPECT_FALSE(stored.recordFloat);

    RecordPanel again([] { return kRate; }, [](record::Recorder*) { return true; });
    SettingsStore next(stored);
    again.useSettings(next);
    EXPECT_EQ(again.fileTypeChooser().currentText(), "FLAC");
    EXPECT_FALSE(again.sampleFormatChooser().isEnabled());

    {
        QSettings junk(QStringLiteral("justkeys"), QStringLiteral("justkeys"));
        junk.setValue(QStringLiteral("record/fileType"), QStringLiteral("mp3"));
    }
    log.clear();
    EXPECT_FALSE(loadSettings().recordFlac);
    EXPECT_EQ(log.lines(),
              std::vector<std::string>{"Stored recording file type ignored: use wav or flac."});
}

TEST_F(RecordPanelTest, FlacAnd32BitFloatAsChosen) {
    struct Case {
        int type;
        int samples;
        const char* extension;
        int format;
    };
    const Case cases[] = {{0, 1, "wav", SF_FORMAT_WAV | SF_FORMAT_FLOAT},
                          {1, 0, "flac", SF_FORMAT_FLAC | SF_FORMAT_PCM_24}};
    for (const Case& c : cases) {
        panel_->sampleFormatChooser().setCurrentIndex(c.samples);
        panel_->fileTypeChooser().setCurrentIndex(c.type);
        ASSERT_TRUE(panel_->startRecording());
        EXPECT_FALSE(panel_->fileTypeChooser().isEnabled());
        const QString path = panel_->fileLabel().text();
        EXPECT_TRUE(path.endsWith(QLatin1String(c.extension))) << path.toStdString();
        play(10);
        panel_->stopRecording();
        EXPECT_EQ(openRecording(path).info.format, c.format) << c.extension;
        QFile::remove(path);  // the next starts within the same second
    }
    // FLAC holds integers only: float cannot be chosen with it.
    EXPECT_FALSE(panel_->sampleFormatChooser().isEnabled());
}

TEST_F(RecordPanelTest, ShortcutStartsAndStops) {
    panel_->widget()->show();
    panel_->widget()->activateWindow();
    ASSERT_TRUE(QTest::qWaitForWindowActive(panel_->widget()));
    const QKeySequence shortcut(Qt::CTRL | Qt::SHIFT | Qt::Key_R);
    // The button clicks itself a moment after its shortcut, as it shows itself pressed.
    QTest::keySequence(panel_->widget(), shortcut);
    EXPECT_TRUE(QTest::qWaitFor([&] { return panel_->recorder().recording(); }, 2000));
    // Pressed again once it shows itself released: a shortcut of a button still down is lost.
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel_->recordButton().isDown(); }, 2000));
    QTest::keySequence(panel_->widget(), shortcut);
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel_->recorder().recording(); }, 2000));
}

TEST_F(RecordPanelTest, ClosingThePanelClosesTheFile) {
    ASSERT_TRUE(panel_->startRecording());
    const QString path = panel_->fileLabel().text();
    play(100);
    panel_.reset();
    EXPECT_EQ(tapped_, nullptr);  // let go before the recorder went
    EXPECT_EQ(openRecording(path).info.frames, 100 * static_cast<sf_count_t>(kSlice));
}

TEST_F(RecordPanelTest, NoMusicDirectoryShowsWhy) {
    QFile blocker(music());  // a file where the directory would be made
    ASSERT_TRUE(blocker.open(QIODevice::WriteOnly));
    blocker.close();
    EXPECT_FALSE(panel_->startRecording());
    EXPECT_FALSE(panel_->recorder().recording());
    EXPECT_EQ(panel_->timeLabel().text(), "No music directory to record to");
    EXPECT_EQ(panel_->recordButton().text(), "Record");
}

// A disk that fills: a tmpfs of 64 KiB mounted as the music directory, where root may mount
// one. The recording ends by itself and the box says so.
TEST_F(RecordPanelTest, AFullDiskEndsTheRecordingWithItsMessage) {
    ASSERT_TRUE(QDir().mkpath(music()));
    const QByteArray dir = music().toLocal8Bit();
    if (::mount("tmpfs", dir.constData(), "tmpfs", 0, "size=64k") != 0) {
        GTEST_SKIP() << "no tmpfs can be mounted here";
    }
    ASSERT_TRUE(panel_->startRecording());
    const QString path = panel_->fileLabel().text();
    play(kRate * 2 / kSlice);  // 500 KiB at 24 bits
    EXPECT_TRUE(QTest::qWaitFor([&] { return !panel_->recorder().recording(); }, 5000));
    EXPECT_EQ(panel_->timeLabel().text(),
              "Recording stopped: the file could not be written; what was recorded is kept");
    EXPECT_EQ(panel_->recordButton().text(), "Record");
    EXPECT_GT(openRecording(path).info.frames, 0);
    umount2(dir.constData(), MNT_DETACH);
}

}  // namespace
