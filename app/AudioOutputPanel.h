#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QString>

#include <cstdint>
#include <memory>
#include <optional>

#include "app/SliceLengthProbe.h"
#include "platform/OutputPreferences.h"

class Generator;
class QComboBox;
class QLineEdit;
class QSpinBox;
class QTimer;
class SettingsStore;

// The window's controls of the audio output.
struct AudioOutputControls {
    QComboBox& backEndChooser;
    QLineEdit& deviceField;
    QSpinBox& sliceFramesSetting;
    QLineEdit& sliceFramesTextField;  // the length played
    QLineEdit& underrunsTextField;
    QLineEdit* sampleRateTextField;  // the rate in use; may be absent
};

// The audio output box of the window: the back end, device and slice length the output plays
// at from the next Start, and what it plays at now. Without a stored slice length, PulseAudio
// and ALSA start at the shortest and lengthen after underruns until a length holds, which is
// then stored. Main thread.
class AudioOutputPanel : public QObject {
    Q_OBJECT

  public:
    // `gen` is the controller's generator, which may be made after the panel; the controls and
    // `gen` must outlive the panel.
    AudioOutputPanel(const AudioOutputControls& controls, std::unique_ptr<Generator>& gen,
                     QObject* parent = nullptr);

    // Shows and applies the stored settings and stores every later change of them; `settings`
    // must outlive the panel.
    void useSettings(SettingsStore& settings);
    // No slice length stored: the slice length is to be found. After useSettings.
    void findSliceLength();
    // What the output is to play at from its next Start.
    const platform::OutputPreferences& preferences() const { return preferences_; }
    // The output's as it plays; neutral without a generator.
    platform::OutputStatus outputStatus() const;
    // The slice length and the underruns of the output, as the window shows them; also where
    // a slice length being found is decided.
    void showOutputStatus();

  public slots:
    // Just before the generator opens or starts the output: it plays at the preferences shown.
    void handOverPreferences();
    void outputStarted();
    void outputStopped();

  private:
    void sliceFramesChanged();
    void backEndChosen();
    void deviceChanged();
    // JUSTKEYS_AUDIO, while set, decides the back end and device: their controls say so.
    void showAudioEnvironment();
    // Every audio setting as the window shows it: to the output's next Start and the store.
    void applyAudioSettings();
    void showSliceFrames(uint32_t frames);
    // `played`: the length the decision was taken at.
    void sliceLengthDecided(uint32_t played);

    AudioOutputControls controls_;
    std::unique_ptr<Generator>& gen_;
    platform::OutputPreferences preferences_;
    SettingsStore* settings_ = nullptr;
    bool running_ = false;
    std::optional<SliceLengthProbe> probe_;  // while a slice length is being found
    QElapsedTimer clock_;
    QTimer* statusCheck_ = nullptr;  // while the output runs
    QString backEndToolTip_;
    QString deviceToolTip_;
};
