#pragma once

#include "app/AudioOutputPanel.h"
#include "app/GlueAll.h"
#include "app/MidiOutputPanel.h"
#include "app/MidiPanel.h"
#include "app/RecordPanel.h"

class SettingsStore;

// The window's controllers, connected to one another as the running instrument has them: the
// actions, the MIDI box, whose notes play keys, and the audio output box, which hands its
// preferences to the generator before it opens or starts the output. Main thread.
class InstrumentControllers {
  public:
    // The form must outlive the controllers.
    explicit InstrumentControllers(Ui::InstrumentWindow& outlets);

    GlueAll& glue() { return glue_; }
    MidiPanel& midi() { return midi_; }
    AudioOutputPanel& audioOutput() { return audioOutput_; }
    MidiOutputPanel& midiOutput() { return midiOutput_; }
    RecordPanel& recording() { return record_; }

    // The controller's start-up, which opens the output at the box's preferences; then the box
    // shows the output found.
    void startUp();
    // Shows and applies the stored settings and stores every later change of them; after the
    // MIDI input is open, for its source. `settings` must outlive the controllers.
    void useSettings(SettingsStore& settings);

  private:
    static void addDock(Ui::InstrumentWindow& outlets, const QString& title, QWidget* panel);

    GlueAll glue_;
    MidiPanel midi_;
    AudioOutputPanel audioOutput_;
    MidiOutputPanel midiOutput_;
    RecordPanel record_;
};
