/*
 * Presses from the mouse, the computer keyboard and MIDI meet in press(), which gives them to the
 * glue's key action in Short mode and to modes_ otherwise; the events modes_ makes leave through
 * sink_ to the engine. An event the engine accepts is mirrored in outId_ and told by signals, so
 * listeners follow what the voices were told. The way back is takeReports(), which counts sounding
 * voices for each key, sets the look of the buttons and returns ended ids to their owner.
 * outputStarted() and outputStopped() drain what waits and reset this state at both ends of a run.
 */
#include "app/HeldNotes.h"

#include <QPushButton>

#include "app/CallbackWatch.h"
#include "app/GlueAll.h"
#include "audio/Generator.h"
#include "model/KeyPitch.h"
#include "model/State.h"
#include "platform/Log.h"

using audio::voices::keyIndex;
using audio::voices::kKeyCount;
using audio::voices::kKeysPerRow;
using audio::voices::kRowCount;
using audio::voices::NoteMode;
using audio::voices::NoteReport;

namespace {

// The main thread's note ids; the audio thread's own MIDI uses another space.
constexpr uint32_t kMainIdSpace = 1;

}  // namespace

// False means there is no generator yet or push() refused the event. noteSent() runs only after an
// accepted push, so no listener hears of a note that never reached the voices.
bool HeldNotes::EngineSink::send(const audio::voices::NoteEvent& event) noexcept {
    if (!gen_ || !gen_->voices().push(event)) {
        return false;
    }
    notes_.noteSent(event);
    return true;
}

// Signals carry a row from 1 and a tag from 0, while outId_ is indexed by key: with ten keys in a
// row, key 27 is row 27 / 10 + 1 = 3, tag 27 % 10 = 7.
void HeldNotes::noteSent(const audio::voices::NoteEvent& event) {
    using Kind = audio::voices::NoteEvent::Kind;
    switch (event.kind) {
        case Kind::On:
            if (event.key < kKeyCount) {
                // A key has one note out at a time, so a second On first ends the old note for the
                // listeners. Its id is then overwritten, and a late Off for it matches nothing.
                if (outId_[event.key] != kNoNote) {
                    emit noteEnded(event.key / kKeysPerRow + 1, event.key % kKeysPerRow);
                }
                outId_[event.key] = event.id;
                emit noteStarted(event.key / kKeysPerRow + 1, event.key % kKeysPerRow,
                                 event.velocity);
            }
            break;
        case Kind::Off:
            // An Off is matched by id and not by key, so it cannot end a newer note that has since
            // taken the same key.
            for (int index = 0; index < kKeyCount; ++index) {
                if (outId_[static_cast<std::size_t>(index)] == event.id) {
                    outId_[static_cast<std::size_t>(index)] = kNoNote;
                    emit noteEnded(index / kKeysPerRow + 1, index % kKeysPerRow);
                }
            }
            break;
        // Neither event names a single note, so each key that still has one out is ended.
        case Kind::ReleaseAll:
        case Kind::Silence:
            endAllOut();
            break;
        case Kind::Glide:
            break;  // only a chord's notes glide, and they have no key
    }
}

void HeldNotes::endAllOut() {
    for (int index = 0; index < kKeyCount; ++index) {
        if (outId_[static_cast<std::size_t>(index)] != kNoNote) {
            // Cleared before the signal, so that a slot which runs at once and comes back here
            // finds the key already free.
            outId_[static_cast<std::size_t>(index)] = kNoNote;
            emit noteEnded(index / kKeysPerRow + 1, index % kKeysPerRow);
        }
    }
}

// gen is kept as a reference to the owner's pointer, which is why a generator made later is
// noticed. sink_ is declared before modes_ and maps_ because both are constructed with it.
HeldNotes::HeldNotes(GlueAll& glue, std::unique_ptr<Generator>& gen, QObject* parent)
    : QObject(parent),
      glue_(glue),
      gen_(gen),
      sink_(gen, *this),
      modes_(sink_, kMainIdSpace),
      maps_(gen, sink_) {
    connectKeys();
    connect(&glue_, &GlueAll::keyboardChanged, this, &HeldNotes::publishKeys);
    connect(&glue_, &GlueAll::keyboardReset, this, &HeldNotes::silence);
    connect(&glue_, &GlueAll::outputStarted, this, &HeldNotes::outputStarted);
    connect(&glue_, &GlueAll::outputStopped, this, &HeldNotes::outputStopped);
}

void HeldNotes::connectKeys() {
    for (int row = 1; row <= kRowCount; ++row) {
        for (int tag = 0; tag < kKeysPerRow; ++tag) {
            QPushButton* const key = glue_.key(row, tag);
            // row and tag are captured by value, since the loop variables are gone when a button
            // is pressed. With this as context, Qt drops the connections when the object dies.
            connect(key, &QPushButton::pressed, this, [this, row, tag] { mousePressed(row, tag); });
            connect(key, &QPushButton::released, this,
                    [this, row, tag] { mouseReleased(row, tag); });
        }
    }
}

// Notes live in two places: modes_ has those started on the main thread, callbackMidi() those the
// output's callback started itself. Either one is enough.
bool HeldNotes::noteOn(int row, int tag) const {
    return modes_.sounding(row, tag) || (gen_ && gen_->callbackMidi().sounding(row, tag));
}

bool HeldNotes::sounding(int row, int tag) const {
    const int index = keyIndex(row, tag);
    return index >= 0 && voicesSounding_[static_cast<std::size_t>(index)] > 0;
}

void HeldNotes::setMode(NoteMode mode) {
    modes_.setMode(mode);
    if (gen_) {
        gen_->callbackMidi().setMode(mode);
    }
    glue_.setShortNotes(mode == NoteMode::Short);
}

// Remembered even without a generator; outputStarted() hands it over again at each start.
void HeldNotes::setMidiFirstNote(int note) {
    midiFirstNote_ = note;
    if (gen_) {
        gen_->callbackMidi().setFirstNote(note);
    }
}

void HeldNotes::setKeyboardMap(const facts::KeyboardMapSettings& settings) {
    if (maps_.setKeyboardMap(settings)) {
        modes_.silence();
    }
}

void HeldNotes::keyDown(int row, int tag, int velocity) {
    press(row, tag, velocity, From::Window);
}

void HeldNotes::midiKeyDown(int row, int tag, int velocity) {
    press(row, tag, velocity, From::Midi);
}

void HeldNotes::logNoteOn(double freq, int velocity, From from) {
    const std::string line =
        platform::formatText("voice note on with freq = %f, velocity %d", freq, velocity);
    if (from == From::Midi) {
        midiLines_.write(line);
    } else {
        platform::logLine(line);
    }
}

// The order of the checks matters. Short mode leaves first, an index outside the keyboard stops
// before the glue is asked, and a key the glue gives no frequency for never reaches modes_. Only a
// press that leaves the note on is logged and becomes the last note.
void HeldNotes::press(int row, int tag, int velocity, From from) {
    if (modes_.mode() == NoteMode::Short) {
        glue_.playKey(row, tag);
        return;
    }
    if (keyIndex(row, tag) < 0) {
        return;
    }
    const std::optional<double> freq = glue_.checkKeyPress(row, tag);
    if (!freq || !modes_.keyDown(row, tag, velocity)) {
        return;
    }
    // A latched key pressed again stops its note: that is no new last note.
    if (modes_.sounding(row, tag)) {
        logNoteOn(*freq, velocity, from);
        glue_.takeNote(row, tag, *freq);
    }
}

void HeldNotes::keyUp(int row, int tag) {
    modes_.keyUp(row, tag);
}

void HeldNotes::computerKey(int row, int tag, bool down) {
    if (down) {
        keyDown(row, tag, kKeyVelocity);
    } else {
        keyUp(row, tag);
    }
}

// Both are told because the chords' notes are kept in maps_, apart from the keys' notes in modes_.
void HeldNotes::controlChange(int controller, int value) {
    modes_.controlChange(controller, value);
    maps_.controlChange(controller, value);
}

void HeldNotes::silence() {
    modes_.silence();
    maps_.forget();  // Silence fades their voices too
}

// Does nothing until both the generator and the keyboard data exist. The engine gets the whole
// table in one call, and only then are listeners told the new frequency of each key that has a
// note out.
void HeldNotes::publishKeys() {
    if (!gen_ || !glue::db) {
        return;
    }
    audio::voices::KeyFrequencies frequencies{};
    for (int row = 1; row <= kRowCount; ++row) {
        for (int tag = 0; tag < kKeysPerRow; ++tag) {
            frequencies[static_cast<std::size_t>(keyIndex(row, tag))] =
                glue::db->keyFreqInRow(row, tag);
        }
    }
    gen_->voices().publishKeys(frequencies);
    maps_.publish();
    for (int index = 0; index < kKeyCount; ++index) {
        if (outId_[static_cast<std::size_t>(index)] != kNoNote) {
            emit noteRetuned(index / kKeysPerRow + 1, index % kKeysPerRow,
                             frequencies[static_cast<std::size_t>(index)]);
        }
    }
}

// Voices are counted because a key struck again may sound twice while its old note fades: Started,
// Started, Ended, Ended takes the count through 1, 2, 1, 0. soundingChanged goes out only at the
// first and last of these, and the button stays down between them.
void HeldNotes::takeReports() {
    if (!gen_) {
        return;
    }
    NoteReport report;
    while (gen_->voices().popReport(report)) {
        if (report.key >= kKeyCount) {  // a chord's note: no key to show
            if (report.kind != NoteReport::Kind::Started) {
                noteFreed(report.id);
            }
            continue;
        }
        int& count = voicesSounding_[report.key];
        const bool wasSounding = count > 0;
        switch (report.kind) {
            case NoteReport::Kind::Started:
                ++count;
                break;
            case NoteReport::Kind::Ended:
                // Held at 0, since forgetSounding() can clear a count whose Ended is still to
                // come. At -1 the next Started would only reach 0 and the key would look silent.
                count = count > 0 ? count - 1 : 0;
                noteFreed(report.id);
                endOut(report.key, report.id);
                break;
            // A refused note was never counted as started, so the count stays; but its On has been
            // told to listeners and its id is in use, and both must be undone.
            case NoteReport::Kind::Refused:
                noteFreed(report.id);
                endOut(report.key, report.id);
                break;
        }
        showKey(report.key);
        if (wasSounding != (count > 0)) {
            emit soundingChanged(report.key / kKeysPerRow + 1, report.key % kKeysPerRow, count > 0);
        }
    }
}

// The id itself tells who made it; what neither maps_ nor the callback owns belongs to modes_.
// gen_ must be set, which takeReports() has checked.
void HeldNotes::noteFreed(uint32_t id) {
    if (MapNotes::owns(id)) {
        maps_.noteEnded(id);
    } else if (audio::voices::CallbackMidi::owns(id)) {
        gen_->callbackMidi().noteEnded(id);
    } else {
        modes_.noteEnded(id);
    }
}

// A note the engine stole or refused: no Off will tell of its end, so it ends out here.
void HeldNotes::endOut(int key, uint32_t id) {
    // Taken later, that On would enter outId_ after its end had been handled, and listeners would
    // be left with a note nobody ends.
    if (audio::voices::CallbackMidi::owns(id)) {
        takeCallbackSent();  // its On may be waiting still, told before this report
    }
    if (outId_[static_cast<std::size_t>(key)] == id) {
        outId_[static_cast<std::size_t>(key)] = kNoNote;
        emit noteEnded(key / kKeysPerRow + 1, key % kKeysPerRow);
    }
}

// The engine gets its frequencies first, then leftovers of the last run are cleared, and the
// callback's MIDI gets the mode and first note that may have changed while no output ran. The
// watch is made last, once the backlog is drained.
void HeldNotes::outputStarted() {
    publishKeys();
    takeReports();  // what the last run left
    forgetSounding();
    if (gen_) {
        audio::voices::CallbackMidi& midi = gen_->callbackMidi();
        midi.setMode(modes_.mode());
        midi.setFirstNote(midiFirstNote_);
        maps_.publish();
        midi.forgetNotes();
        // One call takes at most a batch, so it is repeated until nothing waits.
        while (takeCallbackMidi()) {
        }
        delete watch_;
        watch_ = new CallbackWatch(
            midi.wake(), [this] { return takeWoken(); }, this);
    }
}

void HeldNotes::outputStopped() {
    // The watch goes first so that no wake arrives during the clearing. The null pointer makes the
    // delete at the next start harmless.
    delete watch_;
    watch_ = nullptr;
    while (takeCallbackMidi()) {
    }
    if (gen_) {
        gen_->callbackMidi().forgetNotes();
    }
    // The callback no longer runs, so no report will tell these notes ended.
    modes_.silence();
    maps_.forget();
    // Reports already queued are taken before the counts are cleared, so that their ids still go
    // back to their owners.
    takeReports();
    forgetSounding();
}

void HeldNotes::mousePressed(int row, int tag) {
    if (modes_.mode() == NoteMode::Short) {
        return;  // the key's click plays the short note
    }
    // Set before keyDown() so that showKey() already sees the mouse holding the key. The index
    // needs no check, as row and tag come from the loops in connectKeys().
    mouseHeld_[static_cast<std::size_t>(keyIndex(row, tag))] = true;
    keyDown(row, tag, kKeyVelocity);
}

void HeldNotes::mouseReleased(int row, int tag) {
    const int index = keyIndex(row, tag);
    // The flag decides and not the present mode: a press made in Short mode left it false and
    // needs no release, while one made in Held mode is released even if the mode has changed
    // since.
    const bool held = mouseHeld_[static_cast<std::size_t>(index)];
    mouseHeld_[static_cast<std::size_t>(index)] = false;
    if (!held) {
        return;
    }
    keyUp(row, tag);
    showKey(index);  // the button came up, its note may still sound
}

void HeldNotes::showKey(int index) {
    const auto i = static_cast<std::size_t>(index);
    // A key the mouse holds stays down: a button let up under the mouse tells no release.
    const bool down = voicesSounding_[i] > 0 || mouseHeld_[i];
    QPushButton* const key = glue_.key(index / kKeysPerRow + 1, index % kKeysPerRow);
    if (key->isDown() != down) {
        key->setDown(down);
    }
}

void HeldNotes::forgetSounding() {
    for (int index = 0; index < kKeyCount; ++index) {
        int& count = voicesSounding_[static_cast<std::size_t>(index)];
        if (count > 0) {
            // Zeroed before showKey(), which reads the count; a key the mouse still holds stays
            // down.
            count = 0;
            showKey(index);
            emit soundingChanged(index / kKeysPerRow + 1, index % kKeysPerRow, false);
        }
    }
}
