#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <functional>
#include <memory>

#include "record/Recorder.h"

class QComboBox;
class QLabel;
class QPushButton;
class QTimer;
class SettingsStore;

// The Record box: records what the output plays to a file in the user's music directory,
// named by the date and time it began, as WAV or FLAC, 24-bit or 32-bit float, at the
// device's rate. It shows the time recorded and the file's name, and a failure's message.
// Main thread.
class RecordPanel : public QObject {
    Q_OBJECT

  public:
    // Both run when a recording starts: sampleRate gives the device's rate (0 without an
    // output), tap hands the recorder to the output (false when it cannot).
    RecordPanel(std::function<int()> sampleRate, std::function<bool(record::Recorder*)> tap,
                QObject* parent = nullptr);
    ~RecordPanel() override;
    RecordPanel(const RecordPanel&) = delete;
    RecordPanel& operator=(const RecordPanel&) = delete;

    QWidget* widget() const { return widget_; }
    QPushButton& recordButton() const { return *record_; }
    QComboBox& fileTypeChooser() const { return *fileType_; }
    QComboBox& sampleFormatChooser() const { return *samples_; }
    QLabel& timeLabel() const { return *time_; }
    QLabel& fileLabel() const { return *file_; }
    record::Recorder& recorder() { return *recorder_; }

    // The folder recordings go to: the music directory, made when missing. Empty when it
    // cannot be made.
    static QString recordingsFolder();
    // Shows the stored file type and samples and stores every later choice; `settings` must
    // outlive the panel.
    void useSettings(SettingsStore& settings);
    // The shortcut, Ctrl+Shift+R, from the button to `window`, where it works whichever of the
    // window's tabs is shown: a hidden button's shortcut does nothing.
    void giveShortcutTo(QWidget& window);

  public slots:
    // False, with the message shown, when the file cannot be made.
    bool startRecording();
    // Closes the file; also at quit.
    void stopRecording();
    void toggleRecording();

  private:
    void buildControls();
    void retitle(const QString& title);
    void showProgress();
    void showStopped(const QString& message);
    record::RecordingFormat chosenFormat(int sampleRate) const;
    void store();

    SettingsStore* settings_ = nullptr;
    std::function<int()> sampleRate_;
    std::function<bool(record::Recorder*)> tap_;
    bool tapped_ = false;
    int rate_ = 0;
    QPointer<QWidget> widget_;  // docked in the window, which may delete it first
    QPushButton* record_ = nullptr;
    bool buttonShortcut_ = true;
    QComboBox* fileType_ = nullptr;
    QComboBox* samples_ = nullptr;
    QLabel* time_ = nullptr;
    QLabel* file_ = nullptr;
    QTimer* progress_ = nullptr;
    std::unique_ptr<record::Recorder> recorder_;
};
