#include "app/HeldNotes.h"

#include <QElapsedTimer>

#include "app/GlueAll.h"
#include "audio/Generator.h"
#include "model/KeyPitch.h"
#include "model/State.h"

// What the output's callback played from MIDI, taken on the main thread when it wakes it: the
// window is told of each message and of the events the voices were told, afterwards.

using audio::voices::kKeyCount;
using audio::voices::kKeysPerRow;

void HeldNotes::takeCallbackSent() {
    audio::voices::NoteEvent sent;
    while (gen_->callbackMidi().popSent(sent)) {
        // A note the voices refuse goes to no other synthesizer either, as from the main thread.
        if (sent.kind != audio::voices::NoteEvent::Kind::On || sent.key >= kKeyCount ||
            (glue::db && keySounds(glue::db->keyFreqInRow(sent.key / kKeysPerRow + 1,
                                                          sent.key % kKeysPerRow)))) {
            noteSent(sent);
        }
    }
}

bool HeldNotes::takeCallbackMidi() {
    if (!gen_) {
        return false;
    }
    audio::voices::CallbackMidi& midi = gen_->callbackMidi();
    takeCallbackSent();
    QElapsedTimer batch;
    batch.start();
    bool more = false;
    audio::voices::PlayedMidi played;
    for (int taken = 0; !more && midi.popPlayed(played); ++taken) {
        playedInCallback(played);
        more = taken + 1 >= midiBatch::kMessages || batch.elapsed() >= midiBatch::kMilliseconds;
    }
    maps_.takeCallbackChords();
    dropped_.tell(midi.takeDropped());
    return more;
}

void HeldNotes::playedInCallback(const audio::voices::PlayedMidi& played) {
    using Kind = audio::voices::PlayedMidi::Kind;
    const int row = played.key / kKeysPerRow + 1;
    const int tag = played.key % kKeysPerRow;
    switch (played.kind) {
        case Kind::NoteOn:
            if (!played.voiced && played.started) {
                glue_.keyPlayedInOutput(row, tag, played.frequency);
            } else if (!played.voiced) {
                midiKeyDown(row, tag, played.value);
            } else if (played.started) {
                if (const std::optional<double> freq = glue_.checkKeyPress(row, tag)) {
                    logNoteOn(*freq, static_cast<int>(played.value), From::Midi);
                    glue_.takeNote(row, tag, *freq);
                }
            }
            break;
        case Kind::NoteOff:
            if (!played.voiced) {
                keyUp(row, tag);
            }
            break;
        case Kind::Control:
            // The pedal and all-notes-off hold for the main thread's keys too.
            controlChange(played.key, played.value);
            emit controllerMoved(played.channel + 1, played.key, played.value);
            break;
        case Kind::Program:
            emit programChanged(played.value);
            break;
        case Kind::Bend:
            maps_.pitchBendTold(played.value << 7 | played.key);
            break;
    }
}
