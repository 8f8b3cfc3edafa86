/*
 * Turns notes and controller changes into On, Off and Glide events for the sink, giving held notes
 * voices at their frequencies in the chord they form together. Voices that must stop get their Off
 * first; then resolve solves the chord for what is left, starts missing voices and glides those
 * whose frequency moved. A returned true means the chord was solved again, on which CallbackMidi
 * queues it for the window.
 */
#include "audio/voices/ChordVoices.h"

#include <span>

namespace audio::voices {

// The space fills an id's top four bits, where CallbackMidi reads it back: 3 becomes 0x30000000.
ChordVoices::ChordVoices(NoteSink& sink, uint32_t idSpace) noexcept
    : sink_(sink), idSpace_((idSpace & 0xFU) << 28) {}

bool ChordVoices::noteOn(int32_t note, int32_t velocity, uint32_t frame) noexcept {
    if (note < 0 || note >= facts::kMidiNoteCount || velocity < 1 || velocity > 127) {
        return false;
    }
    Note& held = notes_[static_cast<std::size_t>(note)];
    if (held.id != 0) {
        end(held, frame);  // struck again while it sounds: a new attack
    }
    held.pressed = true;
    held.sustained = false;
    held.velocity = static_cast<uint8_t>(velocity);
    resolve(frame);
    return true;
}

bool ChordVoices::noteOff(int32_t note, uint32_t frame) noexcept {
    if (note < 0 || note >= facts::kMidiNoteCount) {
        return false;
    }
    Note& held = notes_[static_cast<std::size_t>(note)];
    if (!held.pressed) {
        return false;
    }
    held.pressed = false;
    // The pedal keeps the voice sounding, so the chord is unchanged and the Off waits until the
    // pedal rises.
    if (pedal_) {
        held.sustained = true;
        return false;
    }
    end(held, frame);
    resolve(frame);
    return true;
}

bool ChordVoices::controlChange(int32_t controller, int32_t value, uint32_t frame) noexcept {
    if (controller == NoteModes::kSustainController) {
        const bool down = value >= 64;
        // Only crossing 64 counts: after 70, a 90 does nothing more, and 63 releases.
        if (down == pedal_) {
            return false;
        }
        pedal_ = down;
        if (down) {
            return false;
        }
        bool changed = false;
        for (Note& note : notes_) {
            if (note.sustained) {
                note.sustained = false;
                end(note, frame);
                changed = true;
            }
        }
        // One solve after all the Offs, so the remaining notes glide once, not once for each note
        // released.
        if (changed) {
            resolve(frame);
        }
        return changed;
    }
    if (controller != NoteModes::kAllNotesOffController) {
        return false;
    }
    bool changed = false;
    for (Note& note : notes_) {
        if (held(note) || note.id != 0) {
            note.pressed = false;
            note.sustained = false;
            end(note, frame);
            changed = true;
        }
    }
    if (changed) {
        resolve(frame);
    }
    return changed;
}

// Sends no Off. nextId_ runs on, so a late report of a forgotten voice does not match a new one.
void ChordVoices::forget() noexcept {
    notes_.fill(Note{});
    pedal_ = false;
    chord_ = Chord{};
}

void ChordVoices::noteEnded(uint32_t id) noexcept {
    for (Note& note : notes_) {
        if (note.id == id) {
            note.id = 0;
        }
    }
}

void ChordVoices::end(Note& note, uint32_t frame) noexcept {
    if (note.id != 0) {
        sink_.send({NoteEvent::Kind::Off, kNoKey, 0, frame, note.id});
        note.id = 0;
    }
}

// With 60 and 64 sounding and 67 struck, the solver gets 60, 64, 67; 67 gets an On, the others a
// Glide only if their frequency moved.
void ChordVoices::resolve(uint32_t frame) noexcept {
    std::size_t count = 0;
    for (int32_t note = 0; note < facts::kMidiNoteCount; ++note) {
        if (held(notes_[static_cast<std::size_t>(note)])) {
            heldScratch_[count++] = note;
        }
    }
    chord_ = solver_.solve(std::span<const int32_t>(heldScratch_.data(), count), settings_);
    for (std::size_t i = 0; i < count; ++i) {
        Note& note = notes_[static_cast<std::size_t>(heldScratch_[i])];
        const double frequency = chord_.frequencyOf(heldScratch_[i]);
        // Catches NaN as well as zero; a voice already sounding keeps its pitch.
        if (!(frequency > 0.0)) {
            continue;
        }
        if (note.id == 0 && note.pressed) {
            const uint32_t id = idSpace_ | (nextId_++ & 0x0FFFFFFFU);
            const NoteEvent on{NoteEvent::Kind::On,
                               kNoKey,
                               note.velocity,
                               frame,
                               id,
                               frequency,
                               static_cast<uint8_t>(heldScratch_[i])};
            // Stored only once accepted: a refused On leaves id 0, so the next resolve tries again
            // while the key is down.
            if (sink_.send(on)) {
                note.id = id;
                note.frequency = frequency;
            }
        } else if (note.id != 0 && frequency != note.frequency) {
            if (sink_.send({NoteEvent::Kind::Glide, kNoKey, 0, frame, note.id, frequency})) {
                note.frequency = frequency;
            }
        }
    }
}

}  // namespace audio::voices
