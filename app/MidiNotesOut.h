#pragma once

#include <QObject>

#include <chrono>

#include "midiout/ReceiverNotes.h"

class QTimer;
namespace platform {
class MidiOutput;
}

// The notes the MIDI output has on at its destination, kept by channel and note, so that each
// note-on sent is matched by its note-off on the same channel and note whatever comes in: a
// note struck on a channel and note still on ends the one before first, a note-off of a note
// not on sends nothing, and a note-off the output's full queue refused is owed and sent once
// there is room. Ending every note sends a note-off for each note on; on a channel whose
// note-offs find no room, all-notes-off (controller 123) once there is, as a last resort.
// Main thread.
class MidiNotesOut : public QObject {
    Q_OBJECT

  public:
    // How often owed note-offs try the queue again: a period or two of the output.
    static constexpr int kRetryMilliseconds = 5;
    // How long ending every note before a destination is let go waits for it to be read.
    static constexpr std::chrono::milliseconds kDeliveryLimit{500};

    explicit MidiNotesOut(QObject* parent = nullptr);

    // Where the notes go; null for nowhere (what was on is forgotten).
    void setOutput(platform::MidiOutput* output);

    // False when the note-on was not sent (no room, no port): nothing is on then.
    bool noteOn(int channel, int note, int velocity);
    void noteOff(int channel, int note);
    // Ends every note on; those that find no room go out once there is.
    void endAll();
    // Ends every note on and waits until the destination has read them, the owed ones too:
    // before the destination is let go or the port closed.
    void endAllAndDeliver();
    // Forgets every note without a message: their destination went away with its server.
    void forget();

    const midiout::ReceiverNotes& notes() const { return notes_; }

  private:
    bool send(std::span<const uint8_t> bytes);
    // Sends the owed note-offs while there is room; true when none is owed any more.
    bool payOwed();
    void owe(int channel, int note);

    platform::MidiOutput* output_ = nullptr;
    midiout::ReceiverNotes notes_;
    std::array<bool, midiout::kChannels> allOff_{};  // channels owed an all-notes-off
    QTimer* retry_ = nullptr;
};
