/*
 * Sends the keys the window plays as MIDI notes, tuned in the chosen mode, and keeps the
 * destination's tuning state in step with the panel. A started note is recorded in sounding_ under
 * its key, with the channel and note it went out on; ending or bending it later uses that record,
 * not the current map. MidiNotesOut carries the note messages and the note-offs still owed, while
 * tunings and bends go straight to the output. Changes of mode or destination end the notes first,
 * then prepare the destination, and tell the output's callback last.
 */
#include "app/MidiOutputPanel.h"

#include <QCheckBox>
#include <QComboBox>
#include <QSignalBlocker>
#include <QSpinBox>
#include <QTimer>
#include <QWidget>

#include <algorithm>
#include <string>

#include "app/MidiNotesOut.h"
#include "app/MidiSourceBox.h"
#include "app/Settings.h"
#include "audio/voices/ForwardedNotes.h"
#include "midiout/ChannelBend.h"
#include "midiout/MidiMessages.h"
#include "platform/Log.h"
#include "platform/MidiOutput.h"

namespace {

// Plain notes and MTS notes go out on MIDI channel 1.
constexpr int kNoteChannel = 0;
// How often the port looks for the audio output's JACK client coming and going.
constexpr int kFollowMilliseconds = 1000;
// The longest message sent, all the keys' tunings at once, fits the output's own port.
static_assert(midiout::singleNoteTuningSize(MidiMap::kKeyCount) <=
              platform::MidiOutput::kLongestMessage);

QString text(const std::string& value) {
    return QString::fromStdString(value);
}

// Rows count from 1 and tags from 0. The slots check this before they turn the pair into an index
// of sounding_ and shortNoteEnds_.
bool valid(int row, int tag) {
    return row >= 1 && row <= facts::kRowCount && tag >= 0 && tag < MidiMap::kKeysPerRow;
}

}  // namespace

MidiOutputPanel::MidiOutputPanel(std::function<double(int, int)> keyFreq, QSpinBox& firstNote,
                                 QObject* parent)
    : QObject(parent),
      keyFreq_(std::move(keyFreq)),
      firstNote_(firstNote),
      bendRangeSemitones_(midiout::kDefaultBendRangeSemitones) {
    buildControls();
    notes_ = new MidiNotesOut(this);
    map_.setFirstNote(firstNote_.value());
    connect(&firstNote_, &QSpinBox::valueChanged, this, [this](int note) {
        // Notes that sound end on the note they started on.
        map_.setFirstNote(note);
        // Each note number now belongs to another key, so in MTS mode the tunings already sent no
        // longer fit.
        keyboardChanged();
    });
    for (std::size_t i = 0; i < shortNoteEnds_.size(); ++i) {
        // One timer for each key, so overlapping short notes end independently.
        QTimer* const end = new QTimer(this);
        end->setSingleShot(true);
        end->setInterval(kShortNoteMilliseconds);
        const int index = static_cast<int>(i);
        connect(end, &QTimer::timeout, this, [this, index] {
            // Turns the index back into row and tag: index kKeysPerRow is row 2, tag 0.
            noteEnded(index / MidiMap::kKeysPerRow + 1, index % MidiMap::kKeysPerRow);
        });
        shortNoteEnds_[i] = end;
    }
    follow_ = new QTimer(this);
    follow_->setInterval(kFollowMilliseconds);
    connect(follow_, &QTimer::timeout, this, &MidiOutputPanel::followOutput);
    refreshDestinations();
}

MidiOutputPanel::~MidiOutputPanel() {
    closeMidiOutput();
    // The QPointer is null when the window has deleted the widget already, and deleting null does
    // nothing.
    delete widget_;
}

void MidiOutputPanel::setShortNoteLengthForTests(int milliseconds) {
    for (QTimer* end : shortNoteEnds_) {
        end->setInterval(milliseconds);
    }
}

bool MidiOutputPanel::openMidiOutput() {
    if (output_) {
        return true;
    }
    // Kept local until it opens, so after a failure output_ stays null and the panel still counts
    // as closed.
    auto output = std::make_unique<platform::MidiOutput>();
    if (!output->open()) {
        return false;
    }
    output_ = std::move(output);
    notes_->setOutput(output_.get());
    follow_->start();
    refreshDestinations();
    tellCallback();
    return true;
}

void MidiOutputPanel::closeMidiOutput() {
    // The notes end while the output can still carry their note-offs. notes_ holds a plain pointer
    // to the output, so it is cleared before the output is destroyed.
    endAtDestination();
    tellCallback(false);
    follow_->stop();
    notes_->setOutput(nullptr);
    output_.reset();
    refreshDestinations();
}

// A destination connected again on the output's new port is prepared as a chosen one is.
void MidiOutputPanel::followOutput() {
    if (output_ && output_->followOutput()) {
        // A destination connected again may be the one that played them: they end there.
        endAllNotes();
        refreshDestinations();
        prepareDestination();
        tellCallback();
    }
}

bool MidiOutputPanel::isOpen() const {
    return output_ != nullptr;
}

bool MidiOutputPanel::connectTo(const QString& port) {
    if (!output_) {
        return false;
    }
    // The old destination must get its note-offs before the connection changes, since they would
    // otherwise go to the new one. When connecting fails, only the preparation is skipped: the
    // chooser and the callback still follow what is connected.
    endAtDestination();
    bool connected = true;
    if (port.isEmpty()) {
        output_->disconnect();
    } else {
        connected = output_->connectTo(port.toStdString());
    }
    refreshDestinations();
    if (connected && !port.isEmpty()) {
        prepareDestination();
    }
    tellCallback();
    return connected;
}

void MidiOutputPanel::setTuningMode(MidiTuningMode mode) {
    // Must come before tuningMode_ changes: noteEnded gives a channel back only in a mode that
    // bends per channel, so ending the notes after a switch to MTS would leave their channels
    // taken.
    endAllNotes();
    const MidiTuningMode before = tuningMode_;
    tuningMode_ = mode;
    {
        const QSignalBlocker blocker(mode_);
        mode_->setCurrentIndex(midiTuningModeIndex(mode));
    }
    useChannelsOfMode();
    // The old mode is undone before the new one is prepared, so that going from MPE to pitch bend
    // ends the zone before the bend ranges are sent. Choosing the same mode again only prepares
    // the destination once more.
    if (before != mode) {
        leaveMode(before);
    }
    prepareDestination();
    tellCallback();
}

void MidiOutputPanel::setUseChannel10(bool use) {
    if (use == useChannel10_) {
        return;
    }
    // Only pitch bend mode depends on this choice: MPE takes all the member channels anyway, and
    // the other modes send on one fixed channel.
    if (tuningMode_ == MidiTuningMode::PitchBend) {
        endAllNotes();
    }
    useChannel10_ = use;
    {
        const QSignalBlocker blocker(channel10_);
        channel10_->setChecked(use);
    }
    useChannelsOfMode();
    if (tuningMode_ == MidiTuningMode::PitchBend) {
        sendBendRanges();
    }
    tellCallback();
}

void MidiOutputPanel::useChannelsOfMode() {
    const bool all = tuningMode_ == MidiTuningMode::Mpe || useChannel10_;
    const auto set = all ? midiout::ChannelSet::AllMembers : midiout::ChannelSet::WithoutDrums;
    if (channels_.channelSet() != set) {
        channels_.useChannels(set);
    }
}

void MidiOutputPanel::setBendRange(int semitones) {
    bendRangeSemitones_ = facts::kBendRange.clamped(semitones);
    {
        const QSignalBlocker blocker(bendRange_);
        bendRange_->setValue(bendRangeSemitones_);
    }
    if (bendsPerChannel(tuningMode_)) {
        sendBendRanges();
    }
    tellCallback();
}

void MidiOutputPanel::useSettings(SettingsStore& settings) {
    settings_ = &settings;
    const InstrumentSettings& values = settings.values();
    // Set first, so that the setters below already act for the stored mode; setTuningMode then
    // sees no change and leaves no mode. None of these calls stores anything.
    tuningMode_ = midiTuningModeNamed(values.midiTuningMode);
    setBendRange(values.midiBendRange);
    setUseChannel10(values.midiUseChannel10);
    setTuningMode(tuningMode_);
    // Connected last, so that the destination is prepared with the stored mode, range and
    // channels.
    if (output_ && !values.midiDestination.isEmpty()) {
        connectTo(values.midiDestination);
    }
    refreshDestinations();
}

void MidiOutputPanel::keyPlayed(int row, int tag) {
    if (!valid(row, tag)) {
        return;
    }
    const auto index = static_cast<std::size_t>(MidiMap::indexOf({row, tag}));
    if (sounding_[index].channel >= 0) {
        noteEnded(row, tag);
    }
    noteStarted(row, tag, kShortNoteVelocity);
    // Started after noteStarted, which stops this very timer. If the note was refused, the timer
    // still fires, but noteEnded finds nothing sounding.
    shortNoteEnds_[index]->start();
}

void MidiOutputPanel::noteStarted(int row, int tag, int velocity) {
    if (!valid(row, tag) || !output_) {
        return;
    }
    const int index = MidiMap::indexOf({row, tag});
    // A held note of the key ends its short note: the short note's end is not this one's.
    shortNoteEnds_[static_cast<std::size_t>(index)]->stop();
    Sounding& note = sounding_[static_cast<std::size_t>(index)];
    // The earlier note ends by its recorded channel and note before the record is replaced;
    // otherwise its note-off could no longer be found.
    if (note.channel >= 0) {
        noteEnded(row, tag);
    }
    const double freq = keyFreq_(row, tag) * bend_;
    Sounding next{kNoteChannel, map_.noteOf({row, tag})};
    // A synthesizer connected from a patchbay was never prepared as a chosen destination is:
    // each note then brings what its channel needs along.
    const bool unprepared = output_->connectedPort().empty();
    if (tuningMode_ == MidiTuningMode::Mts) {
        if (!destinationTuning::mtsPlays(freq)) {
            return;  // no word says its pitch: left out, as in the tunings
        }
        makeRoomFor(index, next.channel, next.note);
        // The tuning goes ahead of the note-on, so the note starts at its pitch instead of sliding
        // to it.
        destinationTuning::keyTuning(next.note, freq, sender());
        if (unprepared) {
            destinationTuning::selectTuning(next.channel, sender());
        }
    } else if (bendsPerChannel(tuningMode_)) {
        const midiout::ChannelGrant grant = channels_.noteOn(index);
        if (grant.endedKey >= 0) {
            // The oldest note gives up its channel.
            Sounding& stolen = sounding_[static_cast<std::size_t>(grant.endedKey)];
            // The allocator has already given the channel to the new key, so only the note-off and
            // the record are left to do. The old key's short-note timer may still run; it then
            // finds channel -1 and does nothing.
            notes_->noteOff(stolen.channel, stolen.note);
            stolen.channel = -1;
        }
        // The note number comes from the frequency here, not from the map. For example, 445 Hz is
        // about 20 cents above note 69 (440 Hz), so it goes out as note 69 bent up by about a
        // tenth of a range of 2 semitones.
        const midiout::BentNote bent = midiout::bentNoteFor(freq, bendRangeSemitones_);
        next = {grant.channel, bent.note};
        if (unprepared) {
            for (const auto& message : midiout::pitchBendRange(next.channel, bendRangeSemitones_)) {
                send(message.view());
            }
        }
        // Sent before the note-on, because the channel may still hold the bend of the note it
        // played last.
        send(midiout::pitchBend(next.channel, bent.bend).view());
    } else {
        makeRoomFor(index, next.channel, next.note);
    }
    // Velocity is kept at 1 or more because a note-on with velocity 0 means note-off in MIDI.
    if (!notes_->noteOn(next.channel, next.note, std::clamp(velocity, 1, 127))) {
        channels_.noteOff(index);  // refused: nothing sounds, nothing to end
        return;
    }
    note = next;
}

// With first note 36, key index 1 sounds note 37; after a change to 37, key index 0 starts on 37
// too. If both records stayed, the later end of the first key would send a note-off that cuts the
// second key's note.
void MidiOutputPanel::makeRoomFor(int index, int channel, int note) {
    for (int other = 0; other < MidiMap::kKeyCount; ++other) {
        const Sounding& sounding = sounding_[static_cast<std::size_t>(other)];
        if (other != index && sounding.channel == channel && sounding.note == note) {
            noteEnded(other / MidiMap::kKeysPerRow + 1, other % MidiMap::kKeysPerRow);
        }
    }
}

void MidiOutputPanel::noteEnded(int row, int tag) {
    if (!valid(row, tag)) {
        return;
    }
    const int index = MidiMap::indexOf({row, tag});
    Sounding& note = sounding_[static_cast<std::size_t>(index)];
    // Ending a silent key does nothing, so timers, held notes and endAllNotes may each end the
    // same key.
    if (note.channel < 0) {
        return;
    }
    if (bendsPerChannel(tuningMode_)) {
        channels_.noteOff(index);
    }
    notes_->noteOff(note.channel, note.note);
    // Cleared even when the queue refused the note-off: MidiNotesOut then owes it and sends it
    // later.
    note.channel = -1;
}

// Takes the frequency without the pitch bend, which is applied here. MTS retunes silent keys as
// well, since the destination keeps a tuning for each note; the bending modes send something only
// for a sounding note.
void MidiOutputPanel::keyRetuned(int row, int tag, double keyFreq) {
    if (!valid(row, tag) || !output_) {
        return;
    }
    const double freq = keyFreq * bend_;
    const Sounding& note = sounding_[static_cast<std::size_t>(MidiMap::indexOf({row, tag}))];
    if (tuningMode_ == MidiTuningMode::Mts && !destinationTuning::mtsPlays(freq)) {
        noteEnded(row, tag);  // a pitch no word says is not sent as a wrong one
    } else if (tuningMode_ == MidiTuningMode::Mts) {
        destinationTuning::keyTuning(note.channel >= 0 ? note.note : map_.noteOf({row, tag}), freq,
                                     sender());
    } else if (bendsPerChannel(tuningMode_) && note.channel >= 0) {
        // Measured from the note number already sounding, since another number would need a new
        // note-on.
        const int bend = destinationTuning::bendFor(freq, note.note, bendRangeSemitones_);
        send(midiout::pitchBend(note.channel, bend).view());
    }
}

void MidiOutputPanel::bendNotes(double ratio) {
    // Written as a negation so that NaN is refused along with zero and negative ratios.
    if (!(ratio > 0.0) || ratio == bend_) {
        return;
    }
    bend_ = ratio;
    for (int index = 0; index < MidiMap::kKeyCount; ++index) {
        if (sounding_[static_cast<std::size_t>(index)].channel >= 0) {
            const int row = index / MidiMap::kKeysPerRow + 1;
            const int tag = index % MidiMap::kKeysPerRow;
            // The unbent frequency is passed because keyRetuned multiplies by bend_ itself; a bent
            // one would count twice, 1.5 becoming 2.25. Silent keys get the new ratio when they
            // start.
            keyRetuned(row, tag, keyFreq_(row, tag));
        }
    }
}

void MidiOutputPanel::keyboardChanged() {
    // With no chosen destination nothing is sent here; noteStarted sends each key's tuning with
    // its note.
    if (tuningMode_ == MidiTuningMode::Mts && output_ && !output_->connectedPort().empty()) {
        sendAllTunings();
    }
}

void MidiOutputPanel::endAllNotes() {
    for (int index = 0; index < MidiMap::kKeyCount; ++index) {
        shortNoteEnds_[static_cast<std::size_t>(index)]->stop();
        if (sounding_[static_cast<std::size_t>(index)].channel >= 0) {
            noteEnded(index / MidiMap::kKeysPerRow + 1, index % MidiMap::kKeysPerRow);
        }
    }
    // Comes after the loop to deal with the note-offs a full queue refused there: their channels
    // are marked to end with one all-notes-off.
    notes_->endAll();
    if (output_) {
        output_->sendControl(audio::voices::endNotesControl());  // the callback's notes too
    }
}

void MidiOutputPanel::endAtDestination() {
    endAllNotes();
    // Waits on the main thread until the note-offs are read or the time limit ends the wait.
    notes_->endAllAndDeliver();
}

void MidiOutputPanel::destinationChosen(int index) {
    // By place, not by text: the first entry is "none" whatever the ports are called.
    connectTo(index <= 0 ? QString() : destinations_->itemText(index));
    store();
}

void MidiOutputPanel::modeChosen(int index) {
    setTuningMode(midiTuningModeAt(index));
    store();
}

void MidiOutputPanel::store() {
    if (settings_ == nullptr) {
        return;
    }
    InstrumentSettings& values = settings_->values();
    // Stores the port that is connected, not the one asked for, and an empty name while the output
    // is closed.
    values.midiDestination = output_ ? text(output_->connectedPort()) : QString();
    values.midiTuningMode = midiTuningModeName(tuningMode_);
    values.midiBendRange = bendRangeSemitones_;
    values.midiUseChannel10 = useChannel10_;
    settings_->save();
}
