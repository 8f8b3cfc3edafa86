#pragma once

#include <QObject>

#include <atomic>
#include <functional>
#include <memory>

#include "app/MidiBatch.h"
#include "app/MidiMap.h"
#include "facts/InstrumentFacts.h"
#include "model/NearestKeyMap.h"
#include "platform/MidiMessageQueue.h"
#include "platform/ThreadWake.h"

class MidiSourceBox;
class QSpinBox;
class QSocketNotifier;
class QTimer;
class SettingsStore;
namespace platform {
class MidiInput;
}

// The MIDI box of the window: the instrument's MIDI input port, the source it is connected to
// and the first note of the forty keys. While the audio output runs its callback plays the
// messages (playThroughOutput); else a note-on that plays a key comes out as keyPlayed, its
// note-off (or a note-on of velocity 0) as keyReleased, the sustain pedal and all-notes-off as
// controlChanged, and every control change as controllerMoved. Main thread.
class MidiPanel : public QObject {
    Q_OBJECT

  public:
    // The controls must outlive the panel.
    MidiPanel(MidiSourceBox& sourceChooser, QSpinBox& firstNote, QObject* parent = nullptr);
    ~MidiPanel() override;
    MidiPanel(const MidiPanel&) = delete;
    MidiPanel& operator=(const MidiPanel&) = delete;

    // Before openMidiInput: the messages go into `queue`, which the audio output's callback
    // plays while `outputTakes` says so (and the panel plays otherwise), instead of into the
    // panel's own; both must outlive the panel. False once the input is open.
    bool playThroughOutput(platform::MidiMessageQueue& queue, std::function<bool()> outputTakes);
    // The instrument's MIDI input port; note-ons play keys by the first note of the window.
    // False when it cannot be opened (logged once); the keyboard plays on without it.
    bool openMidiInput();
    // Before exit: RtMidi's thread hands notes to the panel while the input is open.
    void closeMidiInput();
    // Shows and applies the stored first note and source (after openMidiInput, for the source)
    // and stores every later change of them; `settings` must outlive the panel.
    void useSettings(SettingsStore& settings);
    // Once the audio output started: on JACK the port follows the output's client (also looked
    // at every second), and the output's callback may take the messages from now on.
    void outputStarted();
    // Once the audio output stopped: the panel plays the messages again.
    void outputStopped();
    void followOutput();
    // The MIDI note that plays row 1's first key.
    int firstNote() const { return map_.firstNote(); }
    // How the notes the panel plays find their keys, or their chord.
    void setKeyboardMap(const facts::KeyboardMapSettings& settings);
    void setNearestKeys(const NearestKeyMap& map) { nearest_ = map; }

  signals:
    // The window's key at row 1 ... 4 and key tag 0 ... 9, with the note-on's velocity 1 ... 127.
    void keyPlayed(int row, int tag, int velocity);
    void keyReleased(int row, int tag);
    // Control change 64 (sustain pedal) or 123 (all notes off), on any channel.
    void controlChanged(int controller, int value);
    // Any control change: channel 1 ... 16, controller and value 0 ... 127.
    void controllerMoved(int channel, int controller, int value);
    // The first note now in use, from the settings or the window.
    void firstNoteUsed(int note);
    // In harmonic chords: a note-on (velocity 1 ... 127) and a note-off, whatever the keys.
    void chordNoteOn(int note, int velocity);
    void chordNoteOff(int note);
    // A pitch bend, 0 ... 16383, and a program change 0 ... 127, on any channel.
    void pitchBent(int value);
    void programChanged(int program);

  private:
    // Main thread: the waiting messages, a batch per pass of the event loop.
    void takeMessages();
    void play(const platform::MidiMessage& message);
    void reportDropped();
    void noteOn(int note, int velocity);
    void noteOff(int note);
    void controlChange(int controller, int value);
    void refreshSources();
    void sourceChosen(int index);
    void checkSource();
    void firstNoteChanged(int note);
    std::optional<KeyPosition> keyOf(int note) const;

    MidiSourceBox& sourceChooser_;
    QSpinBox& firstNote_;
    MidiMap map_;
    facts::KeyboardMap keyboardMap_ = facts::KeyboardMap::FirstNote;
    NearestKeyMap nearest_;
    std::array<int8_t, facts::kMidiNoteCount> nearestPlayed_{};  // the key each note-on played
    QTimer* check_ = nullptr;
    SettingsStore* settings_ = nullptr;
    // From RtMidi's thread, bounded, so that a flood cannot hold up the window or fill memory:
    // the panel's own, or the one the output's callback plays.
    platform::MidiMessageQueue ownMessages_;
    platform::MidiMessageQueue* messages_ = &ownMessages_;
    std::function<bool()> outputTakes_;
    std::atomic<bool> outputMayTake_{false};  // spares the main thread a wake while it does
    std::atomic<bool> takePosted_{false};
    // Without one (no eventfd), the check each second takes what waits.
    platform::ThreadWake wake_;
    QSocketNotifier* woken_ = nullptr;
    midiBatch::DropReport dropped_;
    // Last, so that RtMidi's thread has stopped before the rest of the panel goes.
    std::unique_ptr<platform::MidiInput> input_;
};
