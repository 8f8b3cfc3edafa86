#pragma once

#include "app/AudioOutputPanel.h"
#include "app/GlueAll.h"
#include "app/HeldNotes.h"
#include "app/KeyboardMapForm.h"
#include "app/MidiLearn.h"
#include "app/MidiOutputPanel.h"
#include "app/MidiPanel.h"
#include "app/PitchViews.h"
#include "app/RecordPanel.h"
#include "app/StatusReports.h"

#include <memory>

class InstrumentWindow;
class KeyboardPlayer;
class SettingsStore;
class SoundPanel;

// The window's controllers, connected to one another as the running instrument has them: the
// actions, the MIDI box and the computer keyboard, whose keys play by the note mode, the Sound
// box (among the window's settings panels, made here), and the audio output box, which hands
// its preferences to the generator before it opens or starts the output; the pitch views follow
// the keyboard, and the status area tells what happened in plain words; MIDI controllers move
// the controls they were bound to by MIDI learn. Main thread.
class InstrumentControllers {
  public:
    // The window must outlive the controllers.
    explicit InstrumentControllers(InstrumentWindow& window);

    GlueAll& glue() { return glue_; }
    MidiPanel& midi() { return midi_; }
    KeyboardMapForm& keyboardMap() { return keyboardMap_; }
    AudioOutputPanel& audioOutput() { return audioOutput_; }
    HeldNotes& heldNotes() { return held_; }
    // Owned by the window.
    SoundPanel& sound() { return *sound_; }
    MidiOutputPanel& midiOutput() { return midiOutput_; }
    RecordPanel& recording() { return record_; }
    MidiLearn& midiLearn() { return midiLearn_; }

    // The controller's start-up, which opens the output at the box's preferences (or leaves it
    // to openOutput()); then the box shows the output found and the voices take the Sound box's
    // settings.
    void startUp(GlueAll::OutputOpening opening = GlueAll::OutputOpening::Now);
    // After startUp(Later): opens the output, and the box shows it.
    void openOutput();
    // Shows and applies the stored settings and stores every later change of them; after the
    // MIDI input is open, for its source. `settings` must outlive the controllers.
    void useSettings(SettingsStore& settings);

  private:
    InstrumentControllers(InstrumentWindow& window, Ui::InstrumentWindow& outlets);
    void connectHeldNotes();
    void connectKeyboardMap();
    void connectMidiOutput();
    // The controls a MIDI controller can be bound to, and the controllers that move them.
    void connectMidiLearn(Ui::InstrumentWindow& outlets);
    // At `index` among the window's settings tabs (-1: last).
    static void addPanel(QWidget& window, const QString& title, QWidget* panel, int index = -1);

    GlueAll glue_;
    MidiPanel midi_;
    KeyboardMapForm keyboardMap_;
    AudioOutputPanel audioOutput_;
    PitchViews pitchViews_;
    std::unique_ptr<StatusReports> statusReports_;  // when the form is the instrument's window
    HeldNotes held_;
    SoundPanel* sound_ = nullptr;
    KeyboardPlayer* keyboard_ = nullptr;  // owned by glue_
    MidiOutputPanel midiOutput_;
    RecordPanel record_;
    MidiLearn midiLearn_;
};
