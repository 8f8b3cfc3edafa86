/*
 * Turns key, pedal and mode changes into note events for one sink, remembering per key which note
 * it last started. A press or release becomes an index into keys_, and sendOn and sendOff change
 * that key's record only once the sink has taken the event. Ids tie the two directions together:
 * the one given out at an On is sent with its Off and matched when the end of a note is reported
 * back.
 */
#include "audio/voices/NoteModes.h"

#include <algorithm>

namespace audio::voices {

// Only the low four bits of idSpace count: 1 gives ids from 0x10000000 up, and so would 0x11. The
// counter below wraps after 2^28 notes without touching them.
NoteModes::NoteModes(NoteSink& sink, uint32_t idSpace) noexcept
    : sink_(sink), idSpace_((idSpace & 0xFU) << 28) {}

// A refused On uses up no id and leaves the key's record as it was. Velocity 0 is sent as 1, 200
// as 127.
bool NoteModes::sendOn(Key& key, uint8_t index, int32_t velocity, uint32_t frame) noexcept {
    const uint32_t id = idSpace_ | (nextId_ & 0x0FFFFFFFU);
    const auto level = static_cast<uint8_t>(std::clamp(velocity, 1, 127));
    if (!sink_.send({NoteEvent::Kind::On, index, level, frame, id})) {
        return false;
    }
    ++nextId_;
    key.id = id;
    key.on = true;
    key.sustained = false;
    return true;
}

// True also when the key has no note, so keyDown can call it before every strike. After a refusal
// the key stays on with its id, so a later Off can still name the note.
bool NoteModes::sendOff(Key& key, uint32_t frame) noexcept {
    if (!key.on) {
        return true;
    }
    if (!sink_.send({NoteEvent::Kind::Off, 0, 0, frame, key.id})) {
        return false;
    }
    key.on = false;
    key.sustained = false;
    return true;
}

// Leaves pressed alone, since the keys may still be down, and sends nothing: the callers send one
// event for all notes first.
void NoteModes::forgetAll() noexcept {
    for (Key& key : keys_) {
        key.on = false;
        key.sustained = false;
    }
}

void NoteModes::setMode(NoteMode mode, uint32_t frame) noexcept {
    if (mode != mode_) {
        silence(frame);
        mode_ = mode;
    }
}

bool NoteModes::keyDown(int32_t row, int32_t tag, int32_t velocity, uint32_t frame) noexcept {
    const int32_t index = keyIndex(row, tag);
    if (index < 0 || mode_ == NoteMode::Short) {
        return false;
    }
    Key& key = keys_[static_cast<std::size_t>(index)];
    key.pressed = true;
    if (mode_ == NoteMode::Latch && key.on) {
        return sendOff(key, frame);
    }
    // A key still sounding from the pedal is struck anew: its old note makes way.
    if (!sendOff(key, frame)) {
        return false;
    }
    return sendOn(key, static_cast<uint8_t>(index), velocity, frame);
}

void NoteModes::keyUp(int32_t row, int32_t tag, uint32_t frame) noexcept {
    const int32_t index = keyIndex(row, tag);
    if (index < 0) {
        return;
    }
    Key& key = keys_[static_cast<std::size_t>(index)];
    key.pressed = false;
    if (mode_ != NoteMode::Held || !key.on) {
        return;
    }
    if (pedal_) {
        key.sustained = true;
    } else {
        sendOff(key, frame);
    }
}

void NoteModes::controlChange(int32_t controller, int32_t value, uint32_t frame) noexcept {
    if (controller == kAllNotesOffController) {
        sink_.send({NoteEvent::Kind::ReleaseAll, 0, 0, frame, 0});
        forgetAll();
        return;
    }
    if (controller != kSustainController) {
        return;
    }
    const bool down = value >= 64;
    // Values on the same side of 64 change nothing: 70 then 100 is one press. Only the step from
    // down to up sends Offs.
    if (down == pedal_) {
        return;
    }
    pedal_ = down;
    if (!down) {
        for (Key& key : keys_) {
            // Both flags can be set when a new strike's Off was refused; that key is down again,
            // so its note waits for keyUp.
            if (key.sustained && !key.pressed) {
                sendOff(key, frame);
            }
        }
    }
}

void NoteModes::silence(uint32_t frame) noexcept {
    sink_.send({NoteEvent::Kind::Silence, 0, 0, frame, 0});
    forgetAll();
    pedal_ = false;
}

void NoteModes::noteEnded(uint32_t id) noexcept {
    for (Key& key : keys_) {
        // A late report for a restruck key's old note carries the old id and so leaves the new
        // note's record alone.
        if (key.on && key.id == id) {
            key.on = false;
            key.sustained = false;
        }
    }
}

bool NoteModes::sounding(int32_t row, int32_t tag) const noexcept {
    const int32_t index = keyIndex(row, tag);
    return index >= 0 && keys_[static_cast<std::size_t>(index)].on;
}

}  // namespace audio::voices
