/*
 * Remembers which MIDI note each key went out as, and for which of the voices' notes, so that
 * note-offs match note-ons. told() turns note events into calls on MtsOut, and end() closes a
 * key's note if it has one.
 */
#include "lv2/NotesOut.h"

namespace lv2plugin {

using audio::voices::NoteEvent;

void NotesOut::end(std::size_t key, uint32_t frame, MtsOut& out) noexcept {
    if (note_[key] != kNoNote) {
        // The stored number is sent, not a new sum: key 5 sent as 41 under first note 36 still
        // ends as 41 after the first note moves to 48.
        out.noteOff(frame, static_cast<uint8_t>(note_[key]));
        note_[key] = kNoNote;
    }
}

void NotesOut::told(const NoteEvent& event, uint32_t frame, int32_t firstNote,
                    const audio::voices::KeyFrequencies& keys, MtsOut& out) noexcept {
    switch (event.kind) {
        case NoteEvent::Kind::On: {
            const int32_t note = firstNote + event.key;
            if (event.key >= facts::kKeyCount || note > 127) {
                return;
            }
            end(event.key, frame, out);
            if (out.noteOn(frame, static_cast<uint8_t>(note), event.velocity, keys[event.key])) {
                note_[event.key] = static_cast<int16_t>(note);
                id_[event.key] = event.id;
            }
            break;
        }
        case NoteEvent::Kind::Off:
            for (std::size_t key = 0; key < note_.size(); ++key) {
                // Once a key is struck again its old id no longer matches, so a late Off does not
                // end the newer note.
                if (note_[key] != kNoNote && id_[key] == event.id) {
                    end(key, frame, out);
                }
            }
            break;
        case NoteEvent::Kind::ReleaseAll:
        case NoteEvent::Kind::Silence:
            for (std::size_t key = 0; key < note_.size(); ++key) {
                end(key, frame, out);
            }
            break;
        case NoteEvent::Kind::Glide:
            break;  // only a chord's notes glide, and they do not go out
    }
}

}  // namespace lv2plugin
