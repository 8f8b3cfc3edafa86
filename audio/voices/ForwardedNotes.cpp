/*
 * Keeps a fixed table of the notes sent to a MIDI output and turns note-ons, releases, glides and
 * bends into messages written to the cycle's port. The port must be set by useCycle before notes
 * are played, since noteOn declines without one. A note's index in the table is also the key under
 * which the channel allocator grants its channel and takes it back. A slot goes from free to
 * sounding and back to free, staying owed in between when its note-off could not be written.
 */
#include "audio/voices/ForwardedNotes.h"

#include <algorithm>

#include "midiout/ChannelBend.h"
#include "midiout/MidiMessages.h"
#include "midiout/TuningWord.h"

namespace audio::voices {

namespace {

constexpr uint8_t kSettingsTag = 'S';
constexpr uint8_t kEndTag = 'E';
constexpr int kTuningProgram = 0;  // the window's tunings' program and bank
constexpr int kTuningBank = 0;
// Notes tuned again in one single note tuning change: 72 bytes, room in a short period's buffer.
constexpr std::size_t kKeysPerRetune = 16;

}  // namespace

// The byte order is a contract with control(), which reads the same positions back: a new field
// has to be added in both places and to kSettingsControlSize. Open, PitchBend, a range of 48, not
// all channels and prepared gives 'S', 1, 2, 48, 0, 1.
std::array<uint8_t, kSettingsControlSize> settingsControl(
    const ForwardSettings& settings) noexcept {
    return {kSettingsTag,
            static_cast<uint8_t>(settings.open),
            static_cast<uint8_t>(settings.tuning),
            settings.bendRangeSemitones,
            static_cast<uint8_t>(settings.allChannels),
            static_cast<uint8_t>(settings.prepared)};
}

std::array<uint8_t, 1> endNotesControl() noexcept {
    return {kEndTag};
}

// WithoutDrums agrees with the default settings_, which neither ask for all channels nor choose
// Mpe, so apply() can compare against it from the start.
ForwardedNotes::ForwardedNotes() noexcept
    : channels_(midiout::ChannelSet::WithoutDrums, &midiout::destinationChannelClaims()) {}

void ForwardedNotes::useCycle(platform::MidiCycleOut* out) noexcept {
    out_ = out;
    if (out_ == nullptr) {
        return;
    }
    // Comes before the cycle's new notes: a note-off written after a note-on of the same channel
    // and number would cut the new note short.
    payOwed();
    if (settings_.tuning == ForwardTuning::Mts && out_->tuningWritten()) {
        tuneAll(0);
    }
}

void ForwardedNotes::control(const uint8_t* bytes, std::size_t size,
                             platform::MidiCycleOut& out) noexcept {
    // The caller's port serves this call only. Putting the former one back, null included, leaves
    // noteOn's answer as useCycle set it.
    platform::MidiCycleOut* const before = out_;
    out_ = &out;
    // The size is tested before any byte is read, and the tuning's range before its cast to the
    // enum. A message that fails one of the tests changes nothing.
    if (size == kSettingsControlSize && bytes[0] == kSettingsTag &&
        bytes[2] <= static_cast<uint8_t>(ForwardTuning::Mpe) && bytes[3] > 0) {
        apply({bytes[1] != 0, static_cast<ForwardTuning>(bytes[2]), bytes[3], bytes[4] != 0,
               bytes[5] != 0});
    } else if (size == 1 && bytes[0] == kEndTag) {
        endAll(0);
    }
    out_ = before;
}

void ForwardedNotes::apply(const ForwardSettings& settings) noexcept {
    if (settings == settings_) {
        return;
    }
    // Each note-off takes the channel and number stored in its slot, so it still matches its
    // note-on when a full buffer delays it until after the settings have changed.
    endAll(0);
    settings_ = settings;
    const bool all = settings.allChannels || settings.tuning == ForwardTuning::Mpe;
    const auto set = all ? midiout::ChannelSet::AllMembers : midiout::ChannelSet::WithoutDrums;
    if (channels_.channelSet() != set) {
        channels_.useChannels(set);
    }
}

bool ForwardedNotes::bends() const noexcept {
    return settings_.tuning == ForwardTuning::PitchBend || settings_.tuning == ForwardTuning::Mpe;
}

bool ForwardedNotes::write(uint32_t frame, const uint8_t* bytes, std::size_t size) noexcept {
    return out_ != nullptr && out_->write(frame, bytes, size);
}

template <typename Sequence>
bool ForwardedNotes::writeAll(uint32_t frame, const Sequence& messages) noexcept {
    bool all = true;
    for (const midiout::ShortMessage& message : messages) {
        // The write stands before the && so that a failed message does not keep the later ones
        // from being tried.
        all = write(frame, message.bytes.data(), message.size) && all;
    }
    return all;
}

ForwardedNotes::Note* ForwardedNotes::find(uint32_t id) noexcept {
    for (Note& note : notes_) {
        // Free and owed slots both have id 0, so a search for 0 must find nothing.
        if (id != 0 && note.id == id) {
            return &note;
        }
    }
    return nullptr;
}

// A free slot, else the oldest note's, which ends first.
ForwardedNotes::Note* ForwardedNotes::freeSlot(uint32_t frame) noexcept {
    // Each pass without a free slot ends one note. If its note-off is written, the next pass finds
    // that slot free; if not, the slot is owed and the next oldest note is tried. With 64 slots,
    // 65 passes are enough to end them all and look once more.
    for (std::size_t attempt = 0; attempt <= kCapacity; ++attempt) {
        Note* oldest = nullptr;
        for (Note& note : notes_) {
            if (note.id == 0 && !note.owed) {
                return &note;
            }
            if (note.id != 0 && (oldest == nullptr || note.since < oldest->since)) {
                oldest = &note;
            }
        }
        if (oldest == nullptr) {
            return nullptr;  // every slot waits for its note-off
        }
        end(*oldest, frame);
    }
    return nullptr;
}

void ForwardedNotes::end(Note& note, uint32_t frame) noexcept {
    const midiout::ShortMessage off = midiout::noteOff(note.channel, note.note);
    // Cleared whether or not the write succeeds: the note no longer counts as sounding and cannot
    // be found by its id, while channel and number stay in the slot for payOwed.
    note.id = 0;
    if (!write(frame, off.bytes.data(), off.size)) {
        note.owed = true;
        return;
    }
    free(note);
}

// A stolen note's channel went to the new note already: the allocator has no channel for it.
void ForwardedNotes::free(Note& note) noexcept {
    channels_.noteOff(static_cast<int>(&note - notes_.data()));
    note = Note{};
}

void ForwardedNotes::payOwed() noexcept {
    for (Note& note : notes_) {
        if (note.owed) {
            const midiout::ShortMessage off = midiout::noteOff(note.channel, note.note);
            if (!write(0, off.bytes.data(), off.size)) {
                return;  // the buffer is full: the rest next cycle
            }
            free(note);
        }
    }
}

// Once the port is there and the output is open, every way out returns true, even when the note is
// dropped for want of a slot, a channel or buffer room. False would leave it to the main thread to
// send.
bool ForwardedNotes::noteOn(uint32_t id, uint8_t key, uint8_t note, double hz, uint8_t velocity,
                            uint32_t frame) noexcept {
    if (out_ == nullptr || !settings_.open) {
        return false;
    }
    // An id started again ends its earlier note first, so that one id never names two slots.
    if (Note* const before = find(id)) {
        end(*before, frame);
    }
    const double sounding = hz * bendRatio_;
    if (settings_.tuning == ForwardTuning::Mts && !midiout::mtsCanSay(sounding)) {
        return true;  // no word says its pitch: left out, as the window's are
    }
    Note* const slot = freeSlot(frame);
    if (slot == nullptr) {
        return true;
    }
    const int index = static_cast<int>(slot - notes_.data());
    // Built aside and stored only after the note-on is written, so a failure leaves the slot free.
    // The rising clock_ value is what freeSlot compares to find the oldest note.
    Note next{id, key, kNoteChannel, std::min<int>(note, 127), hz, ++clock_, false};
    if (bends()) {
        const midiout::ChannelGrant grant = channels_.noteOn(index);
        if (grant.channel < 0) {
            return true;  // the window's notes hold every channel
        }
        // endedKey is the slot of the note that loses its channel. Its note-off goes out before
        // the new pitch bend, which would otherwise bend the old note too.
        if (grant.endedKey >= 0) {
            end(notes_[static_cast<std::size_t>(grant.endedKey)], frame);
        }
        const midiout::BentNote bent = midiout::bentNoteFor(sounding, settings_.bendRangeSemitones);
        next.channel = grant.channel;
        next.note = bent.note;
        if (!settings_.prepared) {
            writeAll(frame, midiout::pitchBendRange(next.channel, settings_.bendRangeSemitones));
        }
    } else {
        // On a shared channel a note-off names just the number, so two notes with the same number
        // could not be released, or in MTS tuned, apart.
        for (Note& other : notes_) {
            if (other.id != 0 && other.channel == next.channel && other.note == next.note) {
                end(other, frame);  // one note on a channel's note number at a time
            }
        }
        if (settings_.tuning == ForwardTuning::Mts && !settings_.prepared) {
            writeAll(frame, midiout::tuningBankSelect(next.channel, kTuningBank));
            writeAll(frame, midiout::tuningProgramSelect(next.channel, kTuningProgram));
        }
    }
    // Written before the note-on at the same frame, so that the attack already has its pitch.
    sendPitch(next, frame);
    const midiout::ShortMessage on = midiout::noteOn(next.channel, next.note, velocity);
    if (!write(frame, on.bytes.data(), on.size)) {
        channels_.noteOff(index);  // no room: it sounds only here
        return true;
    }
    *slot = next;
    return true;
}

bool ForwardedNotes::noteOff(uint32_t id, uint32_t frame) noexcept {
    Note* const note = find(id);
    if (note == nullptr) {
        return false;
    }
    end(*note, frame);
    return true;
}

bool ForwardedNotes::sendPitch(const Note& note, uint32_t frame) noexcept {
    const double hz = note.hz * bendRatio_;
    if (settings_.tuning == ForwardTuning::Mts) {
        const midiout::KeyTuning tuning{note.note, midiout::tuningWordFor(hz)};
        std::array<uint8_t, midiout::singleNoteTuningSize(1)> bytes{};
        const std::size_t size = midiout::writeSingleNoteTuning(bytes, midiout::kAllDevices,
                                                                kTuningProgram, {&tuning, 1});
        return write(frame, bytes.data(), size);
    }
    if (bends()) {
        // The bend is counted from the number sent in the note-on, which stays the same for the
        // note's life. Gliding from 440 to 466.16 Hz on note 69 takes about one semitone of bend.
        const int bend = midiout::bendOnto(hz, note.note, settings_.bendRangeSemitones);
        const midiout::ShortMessage message = midiout::pitchBend(note.channel, bend);
        return write(frame, message.bytes.data(), message.size);
    }
    return true;
}

bool ForwardedNotes::retune(uint32_t id, double hz, uint32_t frame) noexcept {
    Note* const note = find(id);
    if (note == nullptr) {
        return false;
    }
    // Stored without the bend, which is multiplied in at each sending, so successive bends do not
    // add up: 440 Hz at ratio 1.0595 goes out as about 466.2 Hz, and at ratio 1 as 440 again.
    note->hz = hz;
    if (settings_.tuning == ForwardTuning::Mts && !midiout::mtsCanSay(hz * bendRatio_)) {
        end(*note, frame);  // a pitch no word says is not sent as a wrong one
    } else {
        sendPitch(*note, frame);
    }
    return true;
}

void ForwardedNotes::retuneKeys(const KeyFrequencies& keyHz, uint32_t frame) noexcept {
    for (Note& note : notes_) {
        // kNoKey is 255, beyond the 40 keys, so chord notes keep their own pitch. Unchanged
        // frequencies cost no message.
        if (note.id != 0 && note.key < kKeyCount && note.hz != keyHz[note.key]) {
            retune(note.id, keyHz[note.key], frame);
        }
    }
}

void ForwardedNotes::bend(double ratio, uint32_t frame) noexcept {
    // Written as a negation so that NaN, for which every comparison is false, is turned away along
    // with zero and negative ratios.
    if (!(ratio > 0.0) || ratio == bendRatio_) {
        return;
    }
    bendRatio_ = ratio;
    if (settings_.tuning == ForwardTuning::Mts) {
        tuneAll(frame);
        return;
    }
    for (Note& note : notes_) {
        if (note.id != 0) {
            sendPitch(note, frame);
        }
    }
}

// The sounding notes' tunings, a few to a message.
void ForwardedNotes::tuneAll(uint32_t frame) noexcept {
    std::array<midiout::KeyTuning, kKeysPerRetune> keys{};
    std::array<uint8_t, midiout::singleNoteTuningSize(kKeysPerRetune)> bytes{};
    std::size_t count = 0;
    const auto flush = [&] {
        const std::size_t size = midiout::writeSingleNoteTuning(
            bytes, midiout::kAllDevices, kTuningProgram, std::span(keys).first(count));
        write(frame, bytes.data(), size);
        count = 0;
    };
    for (const Note& note : notes_) {
        const double hz = note.hz * bendRatio_;
        if (note.id != 0 && midiout::mtsCanSay(hz)) {
            keys[count++] = {note.note, midiout::tuningWordFor(hz)};
            // A full batch is sent at once and the remainder after the loop: 40 notes go out as
            // 16, 16 and 8.
            if (count == keys.size()) {
                flush();
            }
        }
    }
    if (count > 0) {
        flush();
    }
}

void ForwardedNotes::endAll(uint32_t frame) noexcept {
    for (Note& note : notes_) {
        if (note.id != 0) {
            end(note, frame);
        }
    }
}

int ForwardedNotes::sounding() const noexcept {
    return static_cast<int>(
        std::count_if(notes_.begin(), notes_.end(), [](const Note& note) { return note.id != 0; }));
}

}  // namespace audio::voices
