#pragma once

#include <QObject>
#include <QPointer>
#include <QString>
#include <QWidget>

#include <array>
#include <functional>
#include <memory>
#include <span>

#include "app/DestinationTuning.h"
#include "app/MidiMap.h"
#include "app/MidiTuningMode.h"
#include "audio/ShortNote.h"
#include "midiout/ChannelAllocator.h"

class MidiNotesOut;
class MidiSourceBox;
class QCheckBox;
class QComboBox;
class QSpinBox;
class QTimer;
class SettingsStore;
namespace platform {
class MidiOutput;
}

// The MIDI output box: the instrument's output port "justkeys", the destination it plays into,
// the way it tunes that synthesizer and the pitch bend range. Each key the window plays goes
// out on its MIDI note (the input's map: first note + key index), tuned in the chosen mode:
//   MTS: a real-time single-note tuning change for the note before its note-on; all 40 notes
//        with the tuning bank and program select on every channel when a destination is
//        connected and whenever the keyboard changes. A key no tuning word can say is left
//        out, with one log line for the count; leaving MTS puts every note back to equal
//        temperament.
//   Pitch bend: each sounding note on a channel of its own (2 ... 16, channel 10 only when
//        asked for: General MIDI's drums), bent onto the key's frequency from the nearest note
//        number; the bend range is set on those channels when connected and when it changes.
//   MPE: as pitch bend on all of 2 ... 16, the lower zone's member channels, after the MPE
//        configuration message when connected; leaving MPE ends the zone.
//   None: plain notes.
// Every note-on sent is matched by its note-off (MidiNotesOut), and the notes at a destination
// end before it is let go, before the port closes and when the tuning mode changes.
// Main thread.
class MidiOutputPanel : public QObject {
    Q_OBJECT

  public:
    // The window's short notes: a fixed velocity, and the note-off this long after the note-on.
    static constexpr int kShortNoteVelocity = 100;
    static constexpr int kShortNoteMilliseconds = audio::kShortNoteMilliseconds;
    static constexpr int kTuningProgram = destinationTuning::kTuningProgram;
    static constexpr int kTuningBank = destinationTuning::kTuningBank;

    // keyFreq(row, tag) is what the window plays for the key now; firstNote is the input's.
    // The controls are made here, in a widget of the panel's own (widget()).
    MidiOutputPanel(std::function<double(int row, int tag)> keyFreq, QSpinBox& firstNote,
                    QObject* parent = nullptr);
    ~MidiOutputPanel() override;
    MidiOutputPanel(const MidiOutputPanel&) = delete;
    MidiOutputPanel& operator=(const MidiOutputPanel&) = delete;

    // For tests only: a longer short note, so that a synthesizer's pitch can be measured from
    // a second of steady tone rather than from 160 ms of attack and sustain.
    void setShortNoteLengthForTests(int milliseconds);

    QWidget* widget() const { return widget_; }
    MidiSourceBox& destinationChooser() const { return *destinations_; }
    QComboBox& tuningModeChooser() const { return *mode_; }
    QSpinBox& bendRangeField() const { return *bendRange_; }
    QCheckBox& channel10Box() const { return *channel10_; }

    // False when the port cannot be opened (logged once); the instrument plays on without it.
    bool openMidiOutput();
    void closeMidiOutput();
    bool isOpen() const;
    // Connects the destination by its port name (as the chooser lists it); "" for none. The
    // notes on at the destination before end there first.
    bool connectTo(const QString& port);
    MidiTuningMode tuningMode() const { return tuningMode_; }
    void setTuningMode(MidiTuningMode mode);
    void setBendRange(int semitones);
    // Whether pitch bend per channel uses channel 10 as well; its notes end first.
    void setUseChannel10(bool use);
    // Shows and applies the stored destination, mode and range (after openMidiOutput) and
    // stores later changes; `settings` must outlive the panel.
    void useSettings(SettingsStore& settings);

  public slots:
    // A short note of the window: goes out now and ends kShortNoteMilliseconds later; a key
    // played again while sounding starts anew.
    void keyPlayed(int row, int tag);
    // For notes of any length (held notes): start, end, and a new pitch while sounding (the
    // key's frequency, sent bent as the voices are).
    void noteStarted(int row, int tag, int velocity);
    void noteEnded(int row, int tag);
    void keyRetuned(int row, int tag, double freq);
    // The keyboard's pitches changed: MTS sends all 40 notes again.
    void keyboardChanged();
    // The voices sound their frequencies times `ratio` (a pitch bend): so do the notes sent.
    void bendNotes(double ratio);
    // Every note sent ends (Stop, Silence, a change of note mode).
    void endAllNotes();
    // The port follows the audio output onto, off and across JACK clients (also from a timer).
    void followOutput();

  private:
    struct Sounding {
        int channel = -1;  // -1: not sounding
        int note = 0;
    };

    void buildControls();
    void refreshDestinations();
    void destinationChosen(int index);
    void modeChosen(int index);
    void prepareDestination();
    // What the destination keeps of the mode left: MTS's tuning, MPE's zone.
    void leaveMode(MidiTuningMode mode);
    void useChannelsOfMode();
    void reportLeftOut(int keys);
    void sendAllTunings();
    void sendBendRanges();
    // Ends the note on the channel and note the key at `index` is to start on, when another
    // key's note is on there (the first note changed while it sounded).
    void makeRoomFor(int index, int channel, int note);
    // Ends every key's note and waits until the destination has read the note-offs.
    void endAtDestination();
    // The output's callback sends the notes from MIDI on itself: what they need to know.
    void tellCallback(bool open = true);
    destinationTuning::Send sender();
    void send(std::span<const uint8_t> bytes);
    void store();

    std::function<double(int, int)> keyFreq_;
    QSpinBox& firstNote_;
    MidiMap map_;
    QPointer<QWidget> widget_;  // docked in the window, which may delete it first
    MidiSourceBox* destinations_ = nullptr;
    QComboBox* mode_ = nullptr;
    QSpinBox* bendRange_ = nullptr;
    QCheckBox* channel10_ = nullptr;
    MidiTuningMode tuningMode_ = MidiTuningMode::Mts;
    int bendRangeSemitones_;
    bool useChannel10_ = facts::kUseChannel10.defaultValue;
    int leftOutReported_ = 0;  // keys left out of MTS, as last logged
    double bend_ = 1.0;
    midiout::ChannelAllocator channels_{midiout::ChannelSet::AllMembers,
                                        &midiout::destinationChannelClaims()};
    std::array<Sounding, MidiMap::kKeyCount> sounding_{};
    std::array<QTimer*, MidiMap::kKeyCount> shortNoteEnds_{};
    QTimer* follow_ = nullptr;
    MidiNotesOut* notes_ = nullptr;
    SettingsStore* settings_ = nullptr;
    std::unique_ptr<platform::MidiOutput> output_;
};
