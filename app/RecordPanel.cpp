/*
 * Builds the recording controls and drives a recorder through its cycle. Starting settles folder,
 * rate, format and file name, attaches the recorder to the output and opens the file; a timer then
 * refreshes the time until stopping puts the controls back. Whether a recording runs is asked of
 * the recorder, so no second flag has to be kept in step. The recorder stays attached between
 * recordings and is detached at destruction. The choosers' indices carry the format, and the
 * user's changes are stored once settings are attached.
 */
#include "app/RecordPanel.h"

#include <QComboBox>
#include <QDateTime>
#include <QDir>
#include <QFileInfo>
#include <QHBoxLayout>
#include <QKeySequence>
#include <QLabel>
#include <QPushButton>
#include <QShortcut>
#include <QSignalBlocker>
#include <QStandardPaths>
#include <QTimer>
#include <QVBoxLayout>
#include <QWidget>

#include "app/Settings.h"
#include "app/Shortcuts.h"
#include "platform/Log.h"

namespace {

// Room for four seconds at the highest rate a device offers: the writer may fall that far
// behind (a slow disk, a busy machine) before slices are lost.
constexpr std::size_t kQueueFrames = 4 * 192000;
// When the output has no rate to give (none is open), the file still gets one.
constexpr int kFallbackRate = 48000;
// Recordings started within one second are numbered up to this.
constexpr int kMostSameSecond = 100;
constexpr int kProgressMilliseconds = 200;

// Neither title holds an ampersand, so setting it leaves the button with no mnemonic.
const QString kRecordTitle = QStringLiteral("Record");
const QString kStopTitle = QStringLiteral("Stop recording");

}  // namespace

// A button's new title takes its shortcut away (for the title's mnemonic): given back here.
void RecordPanel::retitle(const QString& title) {
    record_->setText(title);
    // Once the window has the shortcut the button must not take it back: Qt reports one key
    // sequence on two live shortcuts as ambiguous instead of activating either.
    if (buttonShortcut_) {
        record_->setShortcut(shortcuts::keys(shortcuts::kRecord));
    }
}

void RecordPanel::giveShortcutTo(QWidget& window) {
    buttonShortcut_ = false;
    record_->setShortcut(QKeySequence());
    // The window owns the shortcut, but the panel is the receiver, so the connection ends with the
    // panel even if the window lives on.
    auto* shortcut = new QShortcut(shortcuts::keys(shortcuts::kRecord), &window);
    connect(shortcut, &QShortcut::activated, this, &RecordPanel::toggleRecording);
}

RecordPanel::RecordPanel(std::function<int()> sampleRate,
                         std::function<bool(record::Recorder*)> tap, QObject* parent)
    : QObject(parent),
      sampleRate_(std::move(sampleRate)),
      tap_(std::move(tap)),
      recorder_(std::make_unique<record::Recorder>(kQueueFrames)) {
    buildControls();
    progress_ = new QTimer(this);
    progress_->setInterval(kProgressMilliseconds);
    connect(progress_, &QTimer::timeout, this, &RecordPanel::showProgress);
}

RecordPanel::~RecordPanel() {
    stopRecording();
    if (tapped_) {
        tap_(nullptr);  // before the recorder goes: the audio thread holds it until then
    }
    // The QPointer is null if the window deleted the widget already, and deleting null does
    // nothing.
    delete widget_;
}

void RecordPanel::buildControls() {
    // No parent yet: the panel deletes it unless a window it is docked in does so first. The
    // controls below are its children and go with it.
    widget_ = new QWidget;
    widget_->setObjectName(QStringLiteral("recordPanel"));
    auto* const column = new QVBoxLayout(widget_);
    auto* const row = new QHBoxLayout;
    record_ = new QPushButton(kRecordTitle, widget_);
    record_->setObjectName(QStringLiteral("recordButton"));
    record_->setShortcut(shortcuts::keys(shortcuts::kRecord));
    record_->setToolTip(QStringLiteral("Record what the output plays (Ctrl+Shift+R)"));
    fileType_ = new QComboBox(widget_);
    fileType_->setObjectName(QStringLiteral("recordFileTypeChooser"));
    fileType_->setAccessibleName(QStringLiteral("Recording file type"));
    // Both boxes are filled in their arrays' order, which the index tests in this class rely on: 0
    // is WAV and 1 is FLAC, 0 is 24-bit and 1 is float.
    for (const SoundChoice& type : kRecordFileTypes) {
        fileType_->addItem(QString::fromLatin1(type.title));
    }
    samples_ = new QComboBox(widget_);
    samples_->setObjectName(QStringLiteral("recordSampleFormatChooser"));
    samples_->setAccessibleName(QStringLiteral("Recording sample format"));
    for (const SoundChoice& samples : kRecordSampleFormats) {
        samples_->addItem(QString::fromLatin1(samples.title));
    }
    // Labels a screen reader finds the boxes by, as their buddies.
    auto* const fileTypeLabel = new QLabel(QStringLiteral("File t&ype"), widget_);
    fileTypeLabel->setObjectName(QStringLiteral("recordFileTypeLabel"));
    fileTypeLabel->setBuddy(fileType_);
    auto* const samplesLabel = new QLabel(QStringLiteral("Sa&mples"), widget_);
    samplesLabel->setObjectName(QStringLiteral("recordSampleFormatLabel"));
    samplesLabel->setBuddy(samples_);
    row->addWidget(record_);
    row->addWidget(fileTypeLabel);
    row->addWidget(fileType_);
    row->addWidget(samplesLabel);
    row->addWidget(samples_);
    column->addLayout(row);
    time_ = new QLabel(widget_);
    time_->setObjectName(QStringLiteral("recordTimeLabel"));
    time_->setAccessibleName(QStringLiteral("Time recorded"));
    file_ = new QLabel(widget_);
    file_->setObjectName(QStringLiteral("recordFileLabel"));
    file_->setAccessibleName(QStringLiteral("Recording file"));
    file_->setTextInteractionFlags(Qt::TextSelectableByMouse);
    file_->setWordWrap(true);
    column->addWidget(time_);
    column->addWidget(file_);
    connect(record_, &QPushButton::clicked, this, &RecordPanel::toggleRecording);
    // FLAC holds integers only.
    connect(fileType_, &QComboBox::currentIndexChanged, this, [this](int type) {
        if (type == 1) {
            // If float was chosen, this emits the other box's change signal and stores once; the
            // call below then stores the same values again.
            samples_->setCurrentIndex(0);
        }
        samples_->setEnabled(type == 0);
        store();
    });
    // Connected after the boxes are filled, because the first item added to an empty box moves its
    // index from -1 to 0 and would count as a choice.
    connect(samples_, &QComboBox::currentIndexChanged, this, &RecordPanel::store);
}

void RecordPanel::useSettings(SettingsStore& settings) {
    {
        // Blocked so that showing the stored values does not store them again. This also silences
        // the handler that disables the samples box for FLAC, so that is done by hand below.
        const QSignalBlocker type(fileType_);
        const QSignalBlocker samples(samples_);
        fileType_->setCurrentIndex(settings.values().recordFlac ? 1 : 0);
        samples_->setCurrentIndex(
            settings.values().recordFloat && !settings.values().recordFlac ? 1 : 0);
        samples_->setEnabled(!settings.values().recordFlac);
    }
    settings_ = &settings;
}

void RecordPanel::store() {
    if (settings_ == nullptr) {
        return;
    }
    settings_->values().recordFlac = fileType_->currentIndex() == 1;
    settings_->values().recordFloat = samples_->currentIndex() == 1;
    settings_->save();
}

QString RecordPanel::recordingsFolder() {
    const QString folder = QStandardPaths::writableLocation(QStandardPaths::MusicLocation);
    // mkpath also succeeds when the folder exists already, so false means it could not be made.
    if (folder.isEmpty() || !QDir().mkpath(folder)) {
        platform::logLine("Recording could not start: there is no music directory to record to");
        return {};
    }
    return folder;
}

record::RecordingFormat RecordPanel::chosenFormat(int sampleRate) const {
    record::RecordingFormat format;
    format.type = fileType_->currentIndex() == 1 ? record::FileType::Flac : record::FileType::Wav;
    // FLAC comes out as Int24 because the type handler and useSettings both put the samples box at
    // index 0 whenever FLAC is chosen.
    format.samples =
        samples_->currentIndex() == 1 ? record::SampleFormat::Float32 : record::SampleFormat::Int24;
    format.sampleRate = sampleRate;
    return format;
}

bool RecordPanel::startRecording() {
    if (recorder_->recording()) {
        return true;
    }
    const QString folder = recordingsFolder();
    if (folder.isEmpty()) {
        showStopped(QStringLiteral("No music directory to record to"));
        return false;
    }
    const int rate = sampleRate_();
    // Positive from here on, which showProgress needs because it divides by it.
    rate_ = rate > 0 ? rate : kFallbackRate;
    const record::RecordingFormat format = chosenFormat(rate_);
    const QString stamp =
        QDateTime::currentDateTime().toString(QStringLiteral("yyyy-MM-dd HH.mm.ss"));
    const QString suffix =
        format.type == record::FileType::Flac ? QStringLiteral("flac") : QStringLiteral("wav");
    // A second recording within the same second is numbered; none is ever replaced.
    QString path = QDir(folder).filePath(QStringLiteral("justkeys %1.%2").arg(stamp, suffix));
    // The unnumbered file counts as the first, so the next one in that second ends in "(2)". The
    // suffix is part of the name tested, so a WAV and a FLAC file may share a stamp.
    for (int number = 2; QFileInfo::exists(path) && number < kMostSameSecond; ++number) {
        path = QDir(folder).filePath(
            QStringLiteral("justkeys %1 (%2).%3").arg(stamp).arg(number).arg(suffix));
    }
    // Attached once and kept for later recordings. A refusal leaves the flag false, so the next
    // start tries again, while this one goes on after the log line.
    if (!tapped_) {
        tapped_ = tap_(recorder_.get());
        if (!tapped_) {
            platform::logLine("Recording hears nothing: the output has no recording tap");
        }
    }
    // The controls change only after the file is open, so a failure has nothing but the message to
    // show.
    if (!recorder_->start(path.toStdString(), format)) {
        showStopped(QStringLiteral("Could not record to %1").arg(path));
        return false;
    }
    retitle(kStopTitle);
    // The format is fixed when the file is opened, so both choosers stay locked until showStopped.
    fileType_->setEnabled(false);
    samples_->setEnabled(false);
    file_->setText(path);
    showProgress();
    progress_->start();
    return true;
}

void RecordPanel::stopRecording() {
    if (!recorder_->recording()) {
        return;
    }
    recorder_->stop();  // its last header may fail as well
    showStopped(recorder_->failed()
                    ? QStringLiteral("Recording stopped: the file could not be written; "
                                     "what was recorded is kept")
                    : QString());
}

void RecordPanel::toggleRecording() {
    if (recorder_->recording()) {
        stopRecording();
    } else {
        startRecording();
    }
}

void RecordPanel::showProgress() {
    if (recorder_->failed()) {
        stopRecording();
        return;
    }
    // Minutes are not split into hours: 180,000,000 frames at 48000 a second are 3750 seconds,
    // shown as 62:30.
    const int64_t seconds = recorder_->framesWritten() / rate_;
    QString shown =
        QStringLiteral("%1:%2").arg(seconds / 60).arg(seconds % 60, 2, 10, QLatin1Char('0'));
    if (const int64_t lost = recorder_->framesLost(); lost > 0) {
        shown += QStringLiteral(" (%1 frames lost)").arg(lost);
    }
    time_->setText(shown);
}

void RecordPanel::showStopped(const QString& message) {
    progress_->stop();
    retitle(kRecordTitle);
    fileType_->setEnabled(true);
    samples_->setEnabled(fileType_->currentIndex() == 0);
    // An ordinary stop passes no message, which leaves the final time on show.
    if (!message.isEmpty()) {
        time_->setText(message);
    }
}
