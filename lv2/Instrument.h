#pragma once

#include <algorithm>
#include <cstdint>
#include <memory>

#include "audio/voices/CallbackMidi.h"
#include "audio/voices/KeySnapshot.h"
#include "audio/voices/VoiceEngine.h"
#include "facts/InstrumentFacts.h"
#include "model/NearestKeyMap.h"
#include "platform/OutputLimiter.h"

// What the plugin sounds: the program's voice engine played by MIDI at each message's frame,
// through the program's output stage (its fixed gain and limiter). The MIDI goes through the
// program's own callback MIDI (audio/voices/CallbackMidi) in Held mode, so the keyboard maps,
// the sustain pedal and pitch bend are the program's. The plugin has no main thread: the audio
// thread takes its part too, publishing the nearest-key table and taking what the callback
// MIDI tells.
namespace lv2plugin {

struct SoundValues {
    facts::Timbre timbre = facts::Timbre::Sine;
    double attackMs = facts::kAttack.defaultValue;
    double releaseMs = facts::kRelease.defaultValue;
    double glideMs = facts::kGlide.defaultValue;
    double volume = facts::kVolume.defaultValue;
    int32_t firstNote = facts::kMidiFirstNote.defaultValue;
    bool operator==(const SoundValues&) const = default;
};

class Instrument {
  public:
    // Null for a rate the voices cannot render at. Instantiate thread.
    static std::unique_ptr<Instrument> create(double sampleRate);

    // The frames the limiter delays the sound by. Any thread.
    uint32_t latency() const noexcept { return latency_; }

    // Audio thread, as every call below.
    void setSound(const SoundValues& sound) noexcept;
    int32_t firstNote() const noexcept { return sound_.firstNote; }
    // A change of map silences every note first, as the program's MIDI in tab does.
    void setKeyboardMap(const facts::KeyboardMapSettings& settings) noexcept;
    // New key frequencies: sounding notes glide to them.
    void setKeys(const audio::voices::KeyFrequencies& frequencies) noexcept;
    const audio::voices::KeyFrequencies& keys() const noexcept { return keys_; }

    // One block: begin, the block's MIDI messages in order of frame, then finish, which leaves
    // the block's sound in left and right.
    void begin(float* left, float* right, uint32_t frames) noexcept;
    // One MIDI message of `size` bytes at its frame in the block; told(event) is called for
    // each event the voices were told, in order, for the MIDI output. All-sound-off (CC 120)
    // silences every note; a pitch bend takes effect at its frame.
    template <typename Told>
    void play(const uint8_t* message, uint32_t size, uint32_t frame, Told&& told) noexcept;
    void finish() noexcept;

  private:
    // The most events one message can make: a chord of every note, each gliding or ending.
    static constexpr uint32_t kMostEventsOfAMessage = 2 * facts::kMidiNoteCount;

    Instrument() = default;
    void renderTo(uint32_t frame) noexcept;
    // Keeps room for a message's events in the engine's slice, rendering up to `frame` first
    // when there is not; returns the frame within the slice about to be rendered.
    uint32_t makeRoom(uint32_t frame) noexcept;
    bool silenceAt(const uint8_t* message, uint32_t size, uint32_t frame) noexcept;
    void silence(uint32_t frame) noexcept;
    void publishNearestKeys() noexcept;

    std::unique_ptr<audio::voices::VoiceEngine> engine_;
    std::unique_ptr<audio::voices::CallbackMidi> midi_;
    platform::OutputLimiter limiter_;
    uint32_t latency_ = 0;
    SoundValues sound_;
    facts::KeyboardMapSettings map_;
    NearestKeyMap nearest_;
    audio::voices::KeyFrequencies keys_{};
    float* left_ = nullptr;
    float* right_ = nullptr;
    uint32_t frames_ = 0;
    uint32_t rendered_ = 0;  // frames of the block rendered so far
    uint32_t injected_ = 0;  // events in the engine's slice since the last render
};

template <typename Told>
void Instrument::play(const uint8_t* message, uint32_t size, uint32_t frame, Told&& told) noexcept {
    if (message == nullptr || size == 0) {
        return;
    }
    frame = std::clamp(frame, rendered_, frames_);
    if (silenceAt(message, size, frame)) {
        told(audio::voices::NoteEvent{audio::voices::NoteEvent::Kind::Silence});
        return;
    }
    if ((message[0] & 0xF0) == 0xE0) {
        renderTo(frame);  // the engine bends from the next slice it renders
    }
    midi_->play(message, size, makeRoom(frame));
    audio::voices::NoteEvent event;
    while (midi_->popSent(event)) {
        ++injected_;
        told(event);
    }
}

}  // namespace lv2plugin
