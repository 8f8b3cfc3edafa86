#include "lv2/Instrument.h"

#include <algorithm>
#include <cmath>

namespace lv2plugin {

using audio::voices::NoteEvent;

KeyAction keyActionOf(const uint8_t* message, uint32_t size, int32_t firstNote) noexcept {
    if (message == nullptr || size < 3) {
        return {};
    }
    const uint8_t status = message[0] & 0xF0;
    const uint8_t data1 = message[1] & 0x7F;
    const uint8_t data2 = message[2] & 0x7F;
    if ((message[0] & 0x80) == 0) {
        return {};
    }
    if (status == 0x90 && data2 > 0) {
        const int32_t key = data1 - firstNote;
        return {KeyAction::Kind::On, data1, data2, key >= 0 && key < facts::kKeyCount ? key : -1};
    }
    if (status == 0x80 || status == 0x90) {
        return {KeyAction::Kind::Off, data1, 0, -1};
    }
    if (status == 0xB0 && data1 == 123) {
        return {KeyAction::Kind::ReleaseAll, 0, 0, -1};
    }
    if (status == 0xB0 && data1 == 120) {
        return {KeyAction::Kind::Silence, 0, 0, -1};
    }
    return {};
}

std::unique_ptr<Instrument> Instrument::create(double sampleRate) {
    if (!(sampleRate >= 1.0 && sampleRate <= platform::OutputLimiter::kMaxFullRate)) {
        return nullptr;
    }
    std::unique_ptr<Instrument> instrument(new Instrument());
    instrument->engine_ = audio::voices::VoiceEngine::create();
    if (!instrument->engine_->prepare(sampleRate)) {
        return nullptr;
    }
    const auto rate = static_cast<uint32_t>(std::lround(sampleRate));
    instrument->limiter_.prepare(rate);
    instrument->latency_ = instrument->limiter_.delayFrames();
    instrument->keys_.fill(NAN);
    instrument->setSound(SoundValues{});
    return instrument;
}

void Instrument::setSound(const SoundValues& sound) noexcept {
    sound_ = sound;
    engine_->setTimbre(sound.timbre);
    engine_->setAttack(sound.attackMs / 1000.0);
    engine_->setRelease(sound.releaseMs / 1000.0);
    engine_->setGlide(sound.glideMs / 1000.0);
    engine_->setVolume(sound.volume);
}

void Instrument::setKeys(const audio::voices::KeyFrequencies& frequencies) noexcept {
    keys_ = frequencies;
    // The audio thread is the snapshot's one writer here: run() both publishes and renders.
    engine_->publishKeys(frequencies);
}

double Instrument::keyFrequency(int32_t key) const noexcept {
    return key >= 0 && key < facts::kKeyCount ? keys_[static_cast<std::size_t>(key)] : NAN;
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
    }
}

void Instrument::act(const KeyAction& action, uint32_t frame) noexcept {
    frame = std::clamp(frame, rendered_, frames_);
    NoteEvent event;
    // A note is known by its number, so its note-off finds it whatever the first note is then.
    event.id = action.note;
    switch (action.kind) {
        case KeyAction::Kind::None:
            return;
        case KeyAction::Kind::On:
            if (action.key < 0) {
                return;
            }
            event.kind = NoteEvent::Kind::On;
            event.key = static_cast<uint8_t>(action.key);
            event.velocity = action.velocity;
            break;
        case KeyAction::Kind::Off:
            event.kind = NoteEvent::Kind::Off;
            break;
        case KeyAction::Kind::ReleaseAll:
            event.kind = NoteEvent::Kind::ReleaseAll;
            break;
        case KeyAction::Kind::Silence:
            event.kind = NoteEvent::Kind::Silence;
            break;
    }
    event.frame = frame - rendered_;
    if (!engine_->inject(event)) {
        // The engine's slice is full of events: what came before is rendered, then this one.
        renderTo(frame);
        event.frame = 0;
        engine_->inject(event);
    }
}

void Instrument::finish() noexcept {
    renderTo(frames_);
    // Nobody shows the keys here; the reports are let go so the engine never counts them lost.
    audio::voices::NoteReport report;
    while (engine_->popReport(report)) {
    }
    limiter_.process(left_, right_, frames_);
}

}  // namespace lv2plugin
