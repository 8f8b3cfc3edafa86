#pragma once

#include <cstdint>
#include <memory>

#include "audio/voices/KeySnapshot.h"
#include "audio/voices/VoiceEngine.h"
#include "facts/InstrumentFacts.h"
#include "platform/OutputLimiter.h"

// What the plugin sounds: the program's voice engine played by MIDI notes at their frames, held
// as long as the note, through the program's output stage (its fixed gain and limiter).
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

// What a MIDI message does to the keys.
struct KeyAction {
    enum class Kind : uint8_t { None, On, Off, ReleaseAll, Silence };
    Kind kind = Kind::None;
    uint8_t note = 0;
    uint8_t velocity = 0;
    int32_t key = -1;  // for On: the key the note plays, or -1 outside the keyboard
};

// The action of one MIDI message of `size` bytes: notes play the 40 keys from the first note
// (a note-on at velocity 0 is a note-off); all-notes-off releases and all-sound-off silences
// every note; anything else, short or malformed, does nothing. Any thread.
KeyAction keyActionOf(const uint8_t* message, uint32_t size, int32_t firstNote) noexcept;

class Instrument {
  public:
    // Null for a rate the voices cannot render at. Instantiate thread.
    static std::unique_ptr<Instrument> create(double sampleRate);

    // The frames the limiter delays the sound by. Any thread.
    uint32_t latency() const noexcept { return latency_; }

    // Audio thread, as every call below.
    void setSound(const SoundValues& sound) noexcept;
    int32_t firstNote() const noexcept { return sound_.firstNote; }
    // New key frequencies: sounding notes glide to them.
    void setKeys(const audio::voices::KeyFrequencies& frequencies) noexcept;
    double keyFrequency(int32_t key) const noexcept;
    const audio::voices::KeyFrequencies& keys() const noexcept { return keys_; }

    // One block: begin, the block's actions in order of frame, then finish, which leaves the
    // block's sound in left and right.
    void begin(float* left, float* right, uint32_t frames) noexcept;
    void act(const KeyAction& action, uint32_t frame) noexcept;
    void finish() noexcept;

  private:
    Instrument() = default;
    void renderTo(uint32_t frame) noexcept;

    std::unique_ptr<audio::voices::VoiceEngine> engine_;
    platform::OutputLimiter limiter_;
    uint32_t latency_ = 0;
    SoundValues sound_;
    audio::voices::KeyFrequencies keys_{};
    float* left_ = nullptr;
    float* right_ = nullptr;
    uint32_t frames_ = 0;
    uint32_t rendered_ = 0;  // frames of the block rendered so far
};

}  // namespace lv2plugin
