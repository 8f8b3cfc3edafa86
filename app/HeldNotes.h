#pragma once

#include <QObject>

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "app/MapNotes.h"
#include "app/MidiBatch.h"
#include "app/NoteLineBursts.h"
#include "audio/voices/CallbackMidi.h"
#include "audio/voices/NoteModes.h"
#include "audio/voices/VoiceEngine.h"
#include "facts/InstrumentFacts.h"

class CallbackWatch;
class Generator;
class GlueAll;

// The keys as the voice engine sounds them, in Held and Latch mode: presses and releases from
// the mouse, the computer keyboard and MIDI, the sustain pedal, all-notes-off and Silence. A
// press keeps the key action's checks and last note, and logs "voice note on with freq = %f,
// velocity %d" when it starts a note (the ring's "gen render called with freq = ..." is the short
// notes'); at a flood of MIDI those of MIDI notes are coalesced (NoteLineBursts); releases log
// nothing. In Short mode a press is the key action into the ring, as ever.
// Stop, Reset and a change of mode end every note; every change of the keyboard retunes the
// notes that sound. Keys show as pressed while the engine reports their notes sounding.
// While the output runs, what its callback played and reported is taken when the callback wakes
// the main thread (CallbackWatch), never by polling. Main thread.
class HeldNotes : public QObject {
    Q_OBJECT

  public:
    // Mouse and computer keys have no velocity of their own.
    static constexpr int kKeyVelocity = 100;

    // Plays the glue's keys and follows its keyboard and output; `gen` may be made after the
    // notes. Both must outlive them.
    HeldNotes(GlueAll& glue, std::unique_ptr<Generator>& gen, QObject* parent = nullptr);

    audio::voices::NoteMode mode() const { return modes_.mode(); }
    // The key's note is on (struck, held, sustained or latched) and not reported ended.
    // Also a note the output's callback started from MIDI.
    bool noteOn(int row, int tag) const;
    // The engine reported the key's note started and not yet ended.
    bool sounding(int row, int tag) const;
    // The keyboard map's notes: the nearest-key table and the chords.
    MapNotes& maps() { return maps_; }

  public slots:
    void setMode(audio::voices::NoteMode mode);
    // Row 1 ... 4, tag 0 ... 9, velocity 1 ... 127.
    void keyDown(int row, int tag, int velocity);
    // keyDown for a note from MIDI, whose line may be coalesced.
    void midiKeyDown(int row, int tag, int velocity);
    void keyUp(int row, int tag);
    // From the computer keyboard: down and up.
    void computerKey(int row, int tag, bool down);
    // MIDI control change 64 (sustain pedal) and 123 (all notes off).
    void controlChange(int controller, int value);
    // Ends every note within a few milliseconds (Held and Latch; nothing sounds in Short).
    void silence();
    // The 40 key frequencies to the engine, so that sounding notes glide to them.
    void publishKeys();
    // The engine's reports of notes started and ended, shown on the keys.
    void takeReports();
    // What the output's callback played from MIDI, a batch of it (midiBatch): in Held and
    // Latch mode the voices sound already, and a started note makes the last note and logs as
    // keyDown does; in Short mode a short note the callback played logs and shows as the key
    // action's does, and other messages play as MIDI that the main thread takes does.
    // True when more waits.
    bool takeCallbackMidi();
    // The MIDI note that plays row 1's first key, for the output's own MIDI port.
    void setMidiFirstNote(int note);
    // A change of map ends every note, as a change of mode does.
    void setKeyboardMap(const facts::KeyboardMapSettings& settings);
    void outputStarted();
    void outputStopped();

  signals:
    // A held or latched note began, ended, or now sounds `freq` (the keyboard changed while
    // it sounded): for other synthesizers.
    void noteStarted(int row, int tag, int velocity);
    void noteEnded(int row, int tag);
    void noteRetuned(int row, int tag, double freq);
    // The engine reported the key's first note started (`sounding`) or its last one ended:
    // what sounds, release included, for the views.
    void soundingChanged(int row, int tag, bool sounding);
    // A program change the output's callback read.
    void programChanged(int program);
    // A control change the output's callback read: channel 1 ... 16, controller and value
    // 0 ... 127.
    void controllerMoved(int channel, int controller, int value);

  private:
    class EngineSink final : public audio::voices::NoteSink {
      public:
        EngineSink(std::unique_ptr<Generator>& gen, HeldNotes& notes) : gen_(gen), notes_(notes) {}
        bool send(const audio::voices::NoteEvent& event) noexcept override;

      private:
        std::unique_ptr<Generator>& gen_;
        HeldNotes& notes_;
    };

    enum class From { Window, Midi };

    void press(int row, int tag, int velocity, From from);
    void logNoteOn(double freq, int velocity, From from);
    // Tells the MIDI output what the voices were told.
    void noteSent(const audio::voices::NoteEvent& event);
    void endAllOut();
    void connectKeys();
    void mousePressed(int row, int tag);
    void mouseReleased(int row, int tag);
    void showKey(int index);
    void forgetSounding();
    void playedInCallback(const audio::voices::PlayedMidi& played);
    void noteFreed(uint32_t id);
    void endOut(int key, uint32_t id);
    // The events the output's callback told the voices, for other synthesizers. gen_ is set.
    void takeCallbackSent();
    // All that the callback told since its wake: its MIDI first, then the engine's reports.
    // True when more MIDI waits.
    bool takeWoken() {
        const bool more = takeCallbackMidi();
        takeReports();
        return more;
    }

    GlueAll& glue_;
    std::unique_ptr<Generator>& gen_;
    EngineSink sink_;
    audio::voices::NoteModes modes_;
    CallbackWatch* watch_ = nullptr;  // while the output runs
    int midiFirstNote_ = audio::voices::CallbackMidi::kDefaultFirstNote;
    midiBatch::DropReport dropped_;
    NoteLineBursts midiLines_;
    MapNotes maps_;
    std::array<int, audio::voices::kKeyCount> voicesSounding_{};  // started, not ended
    std::array<bool, audio::voices::kKeyCount> mouseHeld_{};
    static constexpr uint32_t kNoNote = 0;  // the ids of notes always have their space's bits
    std::array<uint32_t, audio::voices::kKeyCount> outId_{};  // the note each key has out
};
