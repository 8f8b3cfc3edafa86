#include "audio/voices/CallbackMidi.h"

#include "audio/voices/PitchBend.h"
#include "model/KeyPitch.h"

namespace audio::voices {

CallbackMidi::CallbackMidi(VoiceEngine& engine) noexcept
    : engine_(engine), modes_(*this, kIdSpace), chordVoices_(*this, kChordIdSpace) {
    keyOfNote_.fill(NearestKeyMap::kNoKey);
}

void CallbackMidi::setKeyboardMap(const facts::KeyboardMapSettings& settings) noexcept {
    referenceHz_.store(facts::kReferenceHz.clamped(settings.referenceHz),
                       std::memory_order_relaxed);
    primeLimit_.store(settings.primeLimit, std::memory_order_relaxed);
    bassEqualTempered_.store(settings.bassEqualTempered, std::memory_order_relaxed);
    bendRange_.store(facts::kBendRangeIn.clamped(settings.bendRangeSemitones),
                     std::memory_order_relaxed);
    mapWanted_.store(static_cast<uint8_t>(settings.map), std::memory_order_relaxed);
}

void CallbackMidi::setMode(NoteMode mode) noexcept {
    mode_.store(static_cast<uint8_t>(mode), std::memory_order_relaxed);
}

void CallbackMidi::setFirstNote(int32_t note) noexcept {
    firstNote_.store(note, std::memory_order_relaxed);
}

void CallbackMidi::noteEnded(uint32_t id) noexcept {
    // Both id spaces: the audio thread tells them apart. A full queue leaves the key latched
    // until it is pressed again.
    ended_.push(id);
}

bool CallbackMidi::send(const NoteEvent& event) noexcept {
    if (muted_) {
        return true;
    }
    if (!engine_.inject(event)) {
        return false;
    }
    if (!forward(event)) {
        sent_.push(event);  // a full queue only keeps it from other synthesizers
    }
    return true;
}

bool CallbackMidi::forward(const NoteEvent& event) noexcept {
    switch (event.kind) {
        case NoteEvent::Kind::On: {
            const bool keyed = event.key < kKeyCount;
            const double hz = keyed ? keys_[event.key] : event.frequency;
            if (!keySounds(hz)) {
                return false;  // the voices refuse it: the main thread tells no one either
            }
            const int32_t note =
                keyed ? firstNote_.load(std::memory_order_relaxed) + event.key : event.note;
            return forwarded_.noteOn(event.id, event.key, static_cast<uint8_t>(note), hz,
                                     event.velocity, event.frame);
        }
        case NoteEvent::Kind::Off:
            return forwarded_.noteOff(event.id, event.frame);
        case NoteEvent::Kind::Glide:
            return forwarded_.retune(event.id, event.frequency, event.frame);
        case NoteEvent::Kind::ReleaseAll:
        case NoteEvent::Kind::Silence:
            forwarded_.endAll(event.frame);
            return false;  // the main thread's notes of ours end too
    }
    return false;
}

void CallbackMidi::useMidiOut(platform::MidiCycleOut* out) noexcept {
    if (out == nullptr) {
        forwarded_.useCycle(nullptr);
        return;
    }
    takeUpdates();
    forwarded_.useCycle(out);
    if (keysNew_) {
        keysNew_ = false;
        forwarded_.retuneKeys(keys_, 0);
    }
}

bool CallbackMidi::sounding(int32_t row, int32_t tag) const noexcept {
    const int32_t index = keyIndex(row, tag);
    return index >= 0 && ((sounding_.load(std::memory_order_acquire) >> index) & 1U) != 0;
}

// The keys sounding are published before the main thread is told, so that it finds them so.
void CallbackMidi::tell(const PlayedMidi& played, bool mayWait) noexcept {
    uint64_t sounding = 0;
    for (int32_t index = 0; index < kKeyCount; ++index) {
        if (modes_.sounding(index / kKeysPerRow + 1, index % kKeysPerRow)) {
            sounding |= uint64_t{1} << index;
        }
    }
    sounding_.store(sounding, std::memory_order_release);
    if (!played_.push(played)) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
    } else if (mayWait) {
        ++mayWaitPushed_;
    }
}

void CallbackMidi::takeUpdates() noexcept {
    uint32_t id = 0;
    while (ended_.pop(id)) {
        // A note the voices stole or refused ends at the destination too: no Off tells of it.
        forwarded_.noteOff(id, 0);
        if ((id >> 28) == kChordIdSpace) {
            chordVoices_.noteEnded(id);
        } else {
            modes_.noteEnded(id);
        }
    }
    nearestKeys_.readIfNewer(nearest_, nearestSeen_);
    keysNew_ = engine_.readKeys(keys_, keysSeen_) || keysNew_;
    const double referenceHz = referenceHz_.load(std::memory_order_relaxed);
    ChordSettings chord;
    chord.referenceHz = referenceHz;
    chord.primeLimit =
        primeLimit_.load(std::memory_order_relaxed) == 5 ? PrimeLimit::Five : PrimeLimit::Seven;
    chord.placement = bassEqualTempered_.load(std::memory_order_relaxed)
                          ? ChordPlacement::BassEqualTempered
                          : ChordPlacement::MeanDeviationZero;
    chordVoices_.setSettings(chord);
    const auto mode = static_cast<NoteMode>(mode_.load(std::memory_order_relaxed));
    const uint8_t wanted = mapWanted_.load(std::memory_order_relaxed);
    const auto map = wanted < facts::kKeyboardMapCount ? static_cast<facts::KeyboardMap>(wanted)
                                                       : facts::KeyboardMap::FirstNote;
    const bool forget = forget_.exchange(false, std::memory_order_acquire);
    if (mode != modes_.mode() || map != map_ || forget) {
        // The voices were silenced already: the notes are only forgotten, and end elsewhere.
        forwarded_.endAll(0);
        muted_ = true;
        modes_.silence();
        modes_.setMode(mode);
        chordVoices_.forget();
        keyOfNote_.fill(NearestKeyMap::kNoKey);
        map_ = map;
        muted_ = false;
    }
}

int32_t CallbackMidi::keyOf(uint8_t note) const noexcept {
    if (map_ == facts::KeyboardMap::NearestKey) {
        return nearest_.keyOf(note);
    }
    const int32_t key = static_cast<int32_t>(note) - firstNote_.load(std::memory_order_relaxed);
    return key >= 0 && key < kKeyCount ? key : -1;
}

void CallbackMidi::bend(const uint8_t* bytes, uint32_t frame) noexcept {
    const int32_t value = static_cast<int32_t>(bytes[2]) << 7 | bytes[1];
    const double ratio = pitchBendRatio(value, bendRange_.load(std::memory_order_relaxed));
    engine_.setBend(ratio);
    forwarded_.bend(ratio, frame);
    tell({PlayedMidi::Kind::Bend, bytes[1], bytes[2], true, false});  // the window's notes bend
}

void CallbackMidi::play(const uint8_t* bytes, std::size_t size, uint32_t frame) noexcept {
    if (size < 2 || size > 3 || bytes[1] > 0x7F || (size == 3 && bytes[2] > 0x7F)) {
        return;
    }
    takeUpdates();
    const uint8_t kind = bytes[0] & 0xF0;
    if (kind == 0xC0) {  // one data byte, though some senders pad it
        tell({PlayedMidi::Kind::Program, 0, bytes[1], false, false});
        return;
    }
    if (size != 3) {
        return;
    }
    if (kind == 0xE0) {
        bend(bytes, frame);
        return;
    }
    if (map_ == facts::KeyboardMap::HarmonicChords) {
        playChord(kind, bytes, frame);
        return;
    }
    const bool voiced = modes_.mode() != NoteMode::Short;
    if (kind == 0xB0) {
        const bool pedal = bytes[1] == NoteModes::kSustainController ||
                           bytes[1] == NoteModes::kAllNotesOffController;
        if (voiced && pedal) {
            modes_.controlChange(bytes[1], bytes[2], frame);
        }
        tell({PlayedMidi::Kind::Control, bytes[1], bytes[2], voiced && pedal, false,
              static_cast<uint8_t>(bytes[0] & 0x0F)});
        return;
    }
    if (kind == 0x90 || kind == 0x80) {
        playKey(kind, bytes, frame, voiced);
    }
}

// A note off plays off the key its note-on played, whatever the map found since.
void CallbackMidi::playKey(uint8_t kind, const uint8_t* bytes, uint32_t frame,
                           bool voiced) noexcept {
    const bool off = kind == 0x80 || bytes[2] == 0;  // a note-on of velocity 0 is a note-off
    int32_t key = keyOf(bytes[1]);
    if (map_ == facts::KeyboardMap::NearestKey) {
        int8_t& played = keyOfNote_[bytes[1]];
        if (off) {
            key = played;
            played = NearestKeyMap::kNoKey;
        } else {
            played = static_cast<int8_t>(key);
        }
    }
    if (key < 0) {
        return;
    }
    const int32_t row = key / kKeysPerRow + 1;
    const int32_t tag = key % kKeysPerRow;
    const auto index = static_cast<uint8_t>(key);
    if (off) {
        if (voiced) {
            modes_.keyUp(row, tag, frame);
        }
        // Unvoiced, the main thread only marks the key up: nothing it sounds ends with it.
        tell({PlayedMidi::Kind::NoteOff, index, 0, voiced, false}, !voiced);
        return;
    }
    if (!voiced) {
        double freq = 0.0;
        const bool started = playShort(index, frame, freq);
        tell({PlayedMidi::Kind::NoteOn, index, bytes[2], false, started, 0, freq});
        return;
    }
    const bool started = modes_.keyDown(row, tag, bytes[2], frame) && modes_.sounding(row, tag);
    tell({PlayedMidi::Kind::NoteOn, index, bytes[2], voiced, started});
}

// The key's short note, at the volume the ring's notes have; none before the keys were first
// published, nor for a key that does not sound (the main thread says why).
bool CallbackMidi::playShort(uint8_t index, uint32_t frame, double& freq) noexcept {
    freq = keys_[index];
    if (keysSeen_ == 0 || !keySounds(freq) || !shortNotes_.start(freq, engine_.volume(), frame)) {
        freq = 0.0;
        return false;
    }
    return true;
}

// The window is told of the pedal (its own keys hold by it too) and of every new chord.
void CallbackMidi::playChord(uint8_t kind, const uint8_t* bytes, uint32_t frame) noexcept {
    bool changed = false;
    if (kind == 0xB0) {
        changed = chordVoices_.controlChange(bytes[1], bytes[2], frame);
        tell({PlayedMidi::Kind::Control, bytes[1], bytes[2], true, false,
              static_cast<uint8_t>(bytes[0] & 0x0F)});
    } else if (kind == 0x90 && bytes[2] > 0) {
        changed = chordVoices_.noteOn(bytes[1], bytes[2], frame);
    } else if (kind == 0x90 || kind == 0x80) {
        changed = chordVoices_.noteOff(bytes[1], frame);
    }
    if (changed && !chords_.push(chordVoices_.chord())) {
        dropped_.fetch_add(1, std::memory_order_relaxed);
    }
}

// A dropped message needs no wake: its queue was full, so the main thread has a wake to take.
void CallbackMidi::sliceMixed() noexcept {
    wake_.sliceEnded(played_.pushed() + sent_.pushed() + chords_.pushed() + engine_.reportsPushed(),
                     mayWaitPushed_);
}

}  // namespace audio::voices
