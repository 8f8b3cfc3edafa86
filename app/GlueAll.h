#pragma once

#include <QAbstractButton>
#include <QElapsedTimer>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QSpinBox>
#include <QTimer>

#include <array>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/MidiMap.h"
#include "app/Settings.h"
#include "app/SliceLengthProbe.h"
#include "audio/Generator.h"
#include "audio/SampleRing.h"
#include "model/State.h"

namespace Ui {
class InstrumentWindow;
}
namespace platform {
class MidiInput;
}

// The controller's process-wide state. It lives until the process exits and is never destroyed,
// so no destructor (the generator's logs) runs after the log itself has gone at exit.
namespace glue {

inline constexpr int kPresetCount = 12;

extern std::unique_ptr<State>& db;
extern std::unique_ptr<Generator>& gen;
extern bool running;
extern double lastNote;
inline double& volume = audio::volume;  // the note amplitude the generator reads
extern std::array<std::unique_ptr<State>, kPresetCount>& preset;

}  // namespace glue

// The window's controller: connects the controls of the form to the keyboard state and the
// generator. Everything here runs on the GUI thread.
class GlueAll : public QObject {
    Q_OBJECT

  public:
    // Connects every control of the form to its action; the form must outlive the controller.
    explicit GlueAll(Ui::InstrumentWindow& outlets, QObject* parent = nullptr);
    ~GlueAll() override;
    GlueAll(const GlueAll&) = delete;
    GlueAll& operator=(const GlueAll&) = delete;

    void awakeFromNib();
    void setupGUI();
    void updateLastNoteTextField(int flag);
    void updateRatioTextFields();
    void updateStackFields();
    // Every key's tooltip tells what it sounds; keys that will not sound are dimmed.
    void updateKeyTooltips();
    // At quit: the audio thread must not outlive the process's statics.
    void stopOutputBeforeExit();

    // A key played from the computer keyboard or MIDI: the key action of the window's key at
    // row 1 ... 4 and key tag 0 ... 9, which then shows as pressed while its note sounds.
    void playKey(int32_t row, int32_t tag);

    // The instrument's MIDI input port; note-ons play keys by the first note of the window.
    // False when it cannot be opened (logged once); the keyboard plays on without it.
    bool openMidiInput();
    // Before exit: RtMidi's thread calls into the controller while the input is open.
    void closeMidiInput();
    // Shows and applies the stored settings (after openMidiInput, for the MIDI source) and
    // stores every later change of them; `settings` must outlive the controller.
    void useSettings(InstrumentSettings& settings);
    // The output preferences handed to the generator, for its setup and each later start.
    // Before awakeFromNib for the output of start-up.
    void useOutputPreferences(const platform::OutputPreferences& preferences);
    platform::OutputStatus outputStatus() const;
    // No slice length stored: PulseAudio and ALSA play at 64 frames and lengthen after
    // underruns until a length holds, which is then stored. After useSettings.
    void findSliceLength();
    // The slice length and the underruns of the output, as the window shows them; also where
    // a slice length being found is decided.
    void updateOutputFields();

  public slots:
    void reset(QObject* sender);

    void row1KeyPressed(QAbstractButton* sender) { rowKeyPressed(1, sender); }
    void row2KeyPressed(QAbstractButton* sender) { rowKeyPressed(2, sender); }
    void row3KeyPressed(QAbstractButton* sender) { rowKeyPressed(3, sender); }
    void row4KeyPressed(QAbstractButton* sender) { rowKeyPressed(4, sender); }
    void row1PartialChanged(QSpinBox* sender) { rowPartialChanged(1, sender); }
    void row2PartialChanged(QSpinBox* sender) { rowPartialChanged(2, sender); }
    void row3PartialChanged(QSpinBox* sender) { rowPartialChanged(3, sender); }
    void row4PartialChanged(QSpinBox* sender) { rowPartialChanged(4, sender); }
    void row1RatioChanged(QSpinBox* sender) { rowRatioChanged(1, sender); }
    void row2RatioChanged(QSpinBox* sender) { rowRatioChanged(2, sender); }
    void row3RatioChanged(QSpinBox* sender) { rowRatioChanged(3, sender); }
    void row4RatioChanged(QSpinBox* sender) { rowRatioChanged(4, sender); }

    void baseFreqChanged(QLineEdit* sender);
    void replaceBaseFreq(QObject* sender);
    void cascadeChanged(QObject* sender);
    void pushBaseOntoStack(QObject* sender);
    void popTopOfStack(QObject* sender);
    void presetClicked(QAbstractButton* sender);
    void volumeChanged(QObject* sender);
    void volumeIncrease(QObject* sender);
    void volumeDecrease(QObject* sender);
    void startAll(QObject* sender);
    void stopAll(QObject* sender);

  private:
    struct RowOutlets {
        std::array<QSpinBox*, 4> steps;  // exponents of 2, 3, 5, 7
        QSpinBox* stepPartial;
        std::array<QPushButton*, 10> keys;  // key tags 0 ... 9
        QLineEdit* ratio;
        QLineEdit* powers;
        QLineEdit* cumm;
        std::array<QTimer*, 10> keyReleases{};  // end the pressed look of a played key
    };

    void connectControls();
    void connectRow(int32_t row);
    // True when the note was rendered.
    bool rowKeyPressed(int32_t row, QAbstractButton* sender);
    void rowPartialChanged(int32_t row, QSpinBox* sender);
    void rowRatioChanged(int32_t row, QSpinBox* sender);
    void releaseKeys();
    void midiNoteOn(int note, int velocity);
    void refreshMidiSources();
    void midiSourceChosen(int index);
    void checkMidiSource();
    void midiFirstNoteChanged(int note);
    void sliceFramesChanged(int frames);
    void audioBackEndChosen(int index);
    void audioDeviceChanged();
    // JUSTKEYS_AUDIO, while set, decides the back end and device: their controls say so.
    void showAudioEnvironment();
    // Every audio setting as the window shows it: to the output's next Start and the store.
    void applyAudioSettings();
    // `played`: the length the decision was taken at.
    void sliceLengthDecided(uint32_t played);
    void storeSettings();
    void showBaseFreq();
    void showVolume();
    RowOutlets& outletsOf(int32_t row) { return rows_[static_cast<std::size_t>(row - 1)]; }

    Ui::InstrumentWindow& ui_;
    std::array<RowOutlets, 4> rows_;
    MidiMap midiMap_;
    QTimer* midiCheck_ = nullptr;
    QTimer* outputCheck_ = nullptr;
    InstrumentSettings* settings_ = nullptr;
    platform::OutputPreferences outputPreferences_;
    std::optional<SliceLengthProbe> sliceProbe_;  // while a slice length is being found
    QElapsedTimer clock_;
    QString backEndToolTip_;
    QString deviceToolTip_;
    // Last, so that RtMidi's thread has stopped before the rest of the controller goes.
    std::unique_ptr<platform::MidiInput> midi_;
};
