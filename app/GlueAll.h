#pragma once

#include <QAbstractButton>
#include <QLineEdit>
#include <QObject>
#include <QPushButton>
#include <QSpinBox>

#include <array>
#include <chrono>
#include <cstdint>
#include <memory>
#include <optional>

#include "app/FrameTimer.h"
#include "app/KeyButton.h"
#include "app/KeyboardEdit.h"
#include "audio/Generator.h"
#include "audio/SampleRing.h"
#include "audio/ShortNote.h"
#include "facts/InstrumentFacts.h"
#include "model/State.h"

class InstrumentWindow;
class KeyboardRow;
namespace Ui {
class InstrumentWindow;
}

// The controller's process-wide state. It lives until the process exits and is never destroyed,
// so no destructor (the generator's logs) runs after the log itself has gone at exit.
namespace glue {

using facts::kPresetCount;
inline constexpr int kNoteMilliseconds = audio::kShortNoteMilliseconds;
inline constexpr std::chrono::milliseconds kNoteLength{kNoteMilliseconds};

extern std::unique_ptr<State>& db;
extern std::unique_ptr<Generator>& gen;
extern bool running;
extern double lastNote;
inline double& volume = audio::volume;  // the note amplitude the generator reads
extern std::array<std::unique_ptr<State>, kPresetCount>& preset;

}  // namespace glue

// The window's controller: connects the controls of the form to the keyboard state and the
// generator, and answers their actions. Everything here runs on the main thread.
class GlueAll : public QObject {
    Q_OBJECT

  public:
    // Connects every control of the window to its action; the window must outlive the
    // controller.
    explicit GlueAll(InstrumentWindow& window, QObject* parent = nullptr);
    GlueAll(const GlueAll&) = delete;
    GlueAll& operator=(const GlueAll&) = delete;

    enum class OutputOpening { Now, Later };
    // The keyboard state, the generator and the window's first keyboard; with the output opened
    // at once, or by openOutput() later (once the window is shown, which then comes sooner).
    void awakeFromNib(OutputOpening opening = OutputOpening::Now);
    // Opens the output at the preferences handed over just before; after awakeFromNib(Later).
    void openOutput();
    void setupGUI();
    void updateLastNoteTextField(int flag);
    void updateRatioTextFields();
    void updateStackFields();
    // Every key's tooltip tells what it sounds; keys that will not sound are dimmed.
    void updateKeyTooltips();
    // At quit: the audio thread must not outlive the process's statics.
    void stopOutputBeforeExit();

    // For notes that the voices sound instead of the ring: the key action's checks, each
    // logging as the key action does, then the key's frequency when it may sound.
    std::optional<double> checkKeyPress(int32_t row, int32_t tag);
    // The key's note sounds: it becomes the last note, and noteSounded is emitted. The field
    // shows it at the window's next frame, with the last of the notes played until then.
    void takeNote(int32_t row, int32_t tag, double freq);
    // A note taken is not yet shown in the last-note field.
    bool lastNoteWaiting() const { return lastNoteLater_ && lastNoteLater_->isActive(); }
    // Off while the keys' clicks are not to render into the ring (held notes).
    void setShortNotes(bool on) { shortNotes_ = on; }
    bool shortNotes() const { return shortNotes_; }
    // Row 1 ... 4, tag 0 ... 9.
    QPushButton* key(int32_t row, int32_t tag);
    // True from the first note played after a reset on: the last-note field shows it.
    bool lastNoteShown() const { return lastNoteShown_; }
    // The volume slider shows `volume`, without sending an action, and the generator's voices
    // and the short notes the output plays from MIDI take it.
    void showVolume();

  public slots:
    // A key played from the computer keyboard or MIDI: the key action of the window's key at
    // row 1 ... 4 and key tag 0 ... 9, which then shows as pressed while its note sounds.
    void playKey(int32_t row, int32_t tag);
    // The key's short note of `freq` hertz, which the output's callback played from MIDI: logs,
    // becomes the last note and shows the key pressed as playKey's note does, rendering nothing.
    void keyPlayedInOutput(int32_t row, int32_t tag, double freq);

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
    // A MIDI program change 0 ... 11: recalls preset 1 ... 12 as its click does, when one is
    // stored; else nothing changes, and one log line says so.
    void programChange(int program);
    void volumeChanged(QObject* sender);
    void volumeIncrease(QObject* sender);
    void volumeDecrease(QObject* sender);
    void startAll(QObject* sender);
    void stopAll(QObject* sender);

  signals:
    // The generator is about to open the output (at start-up) or start it (Start while
    // stopped): the moment to hand it the output preferences.
    void aboutToUseOutput();
    void outputStarted();
    void outputStopped();
    // After an action that may have changed the keyboard, a preset or the volume.
    void edited(KeyboardEdit edit);
    // A key's frequency may have changed: the keyboard was edited, recalled or reset.
    void keyboardChanged();
    void keyboardReset();
    // A note of the window's key was rendered, or refused for lying above the cutoff.
    void noteSounded(int32_t row, int32_t tag);
    void keyAboveCutoff(double freq);
    // A typed exponent beyond ±98 was turned into 0, or one within them was taken.
    void exponentZeroed(int32_t row, int32_t prime, int32_t typed);
    void exponentAccepted();

  private:
    // In GlueWiring.cpp: finding the outlets and connecting them to the actions.
    // Labels the keys by the desktop's keyboard layout, again whenever it changes.
    void showKeyCaps();
    void findOutlets(InstrumentWindow& window);
    void connectControls();
    void connectRow(int32_t row);

    // True when the note was rendered.
    bool rowKeyPressed(int32_t row, QAbstractButton* sender);
    // The same for the key of tag `tag`, which a computer key knows without asking the button.
    bool rowKeyPlayed(int32_t row, int32_t tag);
    // The key looks pressed for a short note's length.
    void showPressed(int32_t row, int32_t tag);
    void rowPartialChanged(int32_t row, QSpinBox* sender);
    void rowRatioChanged(int32_t row, QSpinBox* sender);
    void releaseKeys();
    void showBaseFreq();
    KeyboardRow& rowOf(int32_t row) const { return *rows_[static_cast<std::size_t>(row - 1)]; }
    FrameTimer& keyRelease(int32_t row, int32_t tag) const {
        return *keyReleases_[static_cast<std::size_t>(row - 1)][static_cast<std::size_t>(tag)];
    }

    Ui::InstrumentWindow& ui_;
    std::array<KeyboardRow*, facts::kRowCount> rows_{};
    // End the pressed look of a played key; by row, then key tag.
    std::array<std::array<std::unique_ptr<FrameTimer>, facts::kKeysPerRow>, facts::kRowCount>
        keyReleases_;
    bool lastNoteShown_ = false;  // a note was played since the last reset
    // Setting a field's text lays it out anew, which at a hundred notes a second the window
    // does once a frame rather than once a note.
    std::unique_ptr<FrameTimer> lastNoteLater_;
    std::array<QPushButton*, glue::kPresetCount> presets_{};
    bool shortNotes_ = true;
};
