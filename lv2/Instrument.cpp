#include "lv2/Instrument.h"

#include <algorithm>
#include <cmath>

namespace lv2plugin {

using audio::voices::NoteEvent;

std::unique_ptr<Instrument> Instrument::create(double sampleRate) {
    if (!(sampleRate >= 1.0 && sampleRate <= platform::OutputLimiter::kMaxFullRate)) {
        return nullptr;
    }
    std::unique_ptr<Instrument> instrument(new Instrument());
    instrument->engine_ = audio::voices::VoiceEngine::create();
    if (!instrument->engine_->prepare(sampleRate)) {
        return nullptr;
    }
    instrument->midi_ = std::make_unique<audio::voices::CallbackMidi>(*instrument->engine_);
    // A note sounds as long as it is held, as a synthesizer's does.
    instrument->midi_->setMode(facts::NoteMode::Held);
    const auto rate = static_cast<uint32_t>(std::lround(sampleRate));
    instrument->limiter_.prepare(rate);
    instrument->latency_ = instrument->limiter_.delayFrames();
    instrument->keys_.fill(NAN);
    instrument->setSound(SoundValues{});
    instrument->midi_->setKeyboardMap(instrument->map_);
    return instrument;
}

void Instrument::setSound(const SoundValues& sound) noexcept {
    sound_ = sound;
    engine_->setTimbre(sound.timbre);
    engine_->setAttack(sound.attackMs / 1000.0);
    engine_->setRelease(sound.releaseMs / 1000.0);
    engine_->setGlide(sound.glideMs / 1000.0);
    engine_->setVolume(sound.volume);
    midi_->setFirstNote(sound.firstNote);
}

void Instrument::setKeyboardMap(const facts::KeyboardMapSettings& settings) noexcept {
    if (settings == map_) {
        return;
    }
    const bool otherMap = settings.map != map_.map;
    const bool otherTable =
        settings.referenceHz != map_.referenceHz || settings.toleranceCents != map_.toleranceCents;
    map_ = settings;
    if (otherMap) {
        // The callback MIDI forgets its notes at the next message; their voices end here.
        silence(0);
    }
    midi_->setKeyboardMap(settings);
    if (otherTable) {
        publishNearestKeys();
    }
}

void Instrument::setKeys(const audio::voices::KeyFrequencies& frequencies) noexcept {
    keys_ = frequencies;
    // The audio thread is the snapshot's one writer here: run() both publishes and renders.
    engine_->publishKeys(frequencies);
    publishNearestKeys();
}

// The table is rebuilt where the keys or the map's pitch change, never for a note: 128 notes
// against 40 keys, without a lock or an allocation.
void Instrument::publishNearestKeys() noexcept {
    nearest_.rebuild(keys_, map_.referenceHz, map_.toleranceCents);
    midi_->publishNearestKeys(nearest_);
}

void Instrument::begin(float* left, float* right, uint32_t frames) noexcept {
    left_ = left;
    right_ = right;
    frames_ = frames;
    rendered_ = 0;
    std::fill(left, left + frames, 0.0f);
    std::fill(right, right + frames, 0.0f);
}

void Instrument::renderTo(uint32_t frame) noexcept {
    if (frame > rendered_) {
        engine_->render(left_ + rendered_, right_ + rendered_, frame - rendered_);
        rendered_ = frame;
        injected_ = 0;
    }
}

uint32_t Instrument::makeRoom(uint32_t frame) noexcept {
    if (injected_ + kMostEventsOfAMessage > audio::voices::VoiceEngine::kMaxEventsPerSlice) {
        renderTo(frame);
    }
    return frame - rendered_;
}

// All sound off is no message the program's callback MIDI plays: here it ends every voice, as
// the window's Silence does, and the notes are forgotten.
bool Instrument::silenceAt(const uint8_t* message, uint32_t size, uint32_t frame) noexcept {
    const bool allSoundOff = size == 3 && (message[0] & 0xF0) == 0xB0 && message[1] == 120;
    if (allSoundOff) {
        silence(frame);
    }
    return allSoundOff;
}

void Instrument::silence(uint32_t frame) noexcept {
    NoteEvent event;
    event.kind = NoteEvent::Kind::Silence;
    // Between blocks (a change of map) the silence comes at the next block's start.
    event.frame = makeRoom(std::clamp(frame, rendered_, frames_));
    engine_->inject(event);
    ++injected_;
    midi_->forgetNotes();
}

void Instrument::finish() noexcept {
    renderTo(frames_);
    // Nobody shows the keys here: the callback MIDI is told of the notes that ended, and what
    // it tells the window is let go, so that nothing is counted lost.
    audio::voices::NoteReport report;
    while (engine_->popReport(report)) {
        if (report.kind != audio::voices::NoteReport::Kind::Started) {
            midi_->noteEnded(report.id);
        }
    }
    audio::voices::PlayedMidi played;
    while (midi_->popPlayed(played)) {
    }
    Chord chord;
    while (midi_->popChord(chord)) {
    }
    midi_->takeDropped();
    limiter_.process(left_, right_, frames_);
}

}  // namespace lv2plugin
