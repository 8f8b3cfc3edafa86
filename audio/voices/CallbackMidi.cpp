#include "audio/voices/CallbackMidi.h"

namespace audio::voices {

CallbackMidi::CallbackMidi(VoiceEngine& engine) noexcept
    : engine_(engine), modes_(*this, kIdSpace) {}

void CallbackMidi::setMode(NoteMode mode) noexcept {
    mode_.store(static_cast<uint8_t>(mode), std::memory_order_relaxed);
}

void CallbackMidi::setFirstNote(int32_t note) noexcept {
    firstNote_.store(note, std::memory_order_relaxed);
}

void CallbackMidi::noteEnded(uint32_t id) noexcept {
    ended_.push(id);  // a full queue leaves the key latched until it is pressed again
}

bool CallbackMidi::send(const NoteEvent& event) noexcept {
    if (muted_) {
        return true;
    }
    if (!engine_.inject(event)) {
        return false;
    }
    sent_.push(event);  // a full queue only keeps it from other synthesizers
    return true;
}

bool CallbackMidi::sounding(int32_t row, int32_t tag) const noexcept {
    const int32_t index = keyIndex(row, tag);
    return index >= 0 && ((sounding_.load(std::memory_order_acquire) >> index) & 1U) != 0;
}

// The keys sounding are published before the main thread is told, so that it finds them so.
void CallbackMidi::tell(const PlayedMidi& played) noexcept {
    uint64_t sounding = 0;
    for (int32_t index = 0; index < kKeyCount; ++index) {
        if (modes_.sounding(index / kKeysPerRow + 1, index % kKeysPerRow)) {
            sounding |= uint64_t{1} << index;
        }
    }
    sounding_.store(sounding, std::memory_order_release);
    if (!played_.push(played)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
    }
}

void CallbackMidi::takeUpdates() noexcept {
    uint32_t id = 0;
    while (ended_.pop(id)) {
        modes_.noteEnded(id);
    }
    const auto mode = static_cast<NoteMode>(mode_.load(std::memory_order_relaxed));
    const bool forget = forget_.exchange(false, std::memory_order_acquire);
    if (mode != modes_.mode() || forget) {
        // The voices were silenced already: the notes are only forgotten.
        muted_ = true;
        modes_.silence();
        modes_.setMode(mode);
        muted_ = false;
    }
}

int32_t CallbackMidi::keyOf(uint8_t note) const noexcept {
    const int32_t key = static_cast<int32_t>(note) - firstNote_.load(std::memory_order_relaxed);
    return key >= 0 && key < kKeyCount ? key : -1;
}

void CallbackMidi::play(const uint8_t* bytes, std::size_t size, uint32_t frame) noexcept {
    if (size != 3 || bytes[1] > 0x7F || bytes[2] > 0x7F) {
        return;
    }
    takeUpdates();
    const bool voiced = modes_.mode() != NoteMode::Short;
    const uint8_t kind = bytes[0] & 0xF0;
    if (kind == 0xB0) {
        if (bytes[1] != NoteModes::kSustainController &&
            bytes[1] != NoteModes::kAllNotesOffController) {
            return;
        }
        if (voiced) {
            modes_.controlChange(bytes[1], bytes[2], frame);
        }
        tell({PlayedMidi::Kind::Control, bytes[1], bytes[2], voiced, false});
        return;
    }
    if (kind != 0x90 && kind != 0x80) {
        return;
    }
    const int32_t key = keyOf(bytes[1]);
    if (key < 0) {
        return;
    }
    const int32_t row = key / kKeysPerRow + 1;
    const int32_t tag = key % kKeysPerRow;
    const auto index = static_cast<uint8_t>(key);
    if (kind == 0x80 || bytes[2] == 0) {  // a note-on of velocity 0 is a note-off
        if (voiced) {
            modes_.keyUp(row, tag, frame);
        }
        tell({PlayedMidi::Kind::NoteOff, index, 0, voiced, false});
        return;
    }
    const bool started =
        voiced && modes_.keyDown(row, tag, bytes[2], frame) && modes_.sounding(row, tag);
    tell({PlayedMidi::Kind::NoteOn, index, bytes[2], voiced, started});
}

}  // namespace audio::voices
