#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "audio/voices/KeySnapshot.h"
#include "midiout/ChannelAllocator.h"
#include "platform/MidiCycleOut.h"

namespace audio::voices {

// How the destination behind the MIDI output is tuned (the MIDI out tab's choice).
enum class ForwardTuning : uint8_t { None, Mts, PitchBend, Mpe };

// What the notes the callback sends on need to know of the MIDI output, as the main thread
// tells it among its MIDI output (a control message), so that it applies in its place among
// the main thread's own messages.
struct ForwardSettings {
    bool open = false;  // the window's MIDI output is open: else nothing is sent
    ForwardTuning tuning = ForwardTuning::Mts;
    uint8_t bendRangeSemitones = 48;
    bool allChannels = false;  // pitch bend per channel takes channel 10 too (MPE always does)
    // The destination was chosen in the tab and prepared (its tunings selected, its bend
    // ranges set); else each note brings what its channel needs, as the window's notes do.
    bool prepared = false;

    friend bool operator==(const ForwardSettings&, const ForwardSettings&) = default;
};

// The control messages: the settings, and "end every note sent".
inline constexpr std::size_t kSettingsControlSize = 6;
std::array<uint8_t, kSettingsControlSize> settingsControl(const ForwardSettings& settings) noexcept;
std::array<uint8_t, 1> endNotesControl() noexcept;

// The notes from MIDI that the output's callback sounds, sent on to the destination in the
// same cycle at their own frames, each with its own pitch: a chord's note on the pitch it
// sounds in the chord, a key's note on the key's. In MTS each goes out on MIDI channel 2
// (the window's take channel 1) after a single note tuning change of its note; in pitch bend
// per channel and MPE on a channel of its own after its bend, from the channels the window's
// notes do not hold (midiout::destinationChannelClaims). A note that glides here, a keyboard
// change and a pitch bend retune it there. Every note-on is matched by its note-off on the
// same channel and note; a note-off that finds the cycle's buffer full goes out at the start
// of the next. Fixed size; no member locks, allocates or blocks. Audio thread, every member
// (the constructor on the main thread).
class ForwardedNotes {
  public:
    static constexpr int kNoteChannel = 1;  // MIDI channel 2, for MTS and plain notes
    static constexpr std::size_t kCapacity = 64;

    ForwardedNotes() noexcept;

    // The cycle's port (null: none this cycle, or after its last MIDI): owed note-offs go
    // out first, and in MTS the notes are tuned again over what the main thread's tunings
    // said in this cycle.
    void useCycle(platform::MidiCycleOut* out) noexcept;
    // A control message of the main thread's; a change of settings ends every note first.
    void control(const uint8_t* bytes, std::size_t size, platform::MidiCycleOut& out) noexcept;

    // True when the note goes out here: false when there is no port this cycle (the main
    // thread sends it) or the output is not open. `note` is the MIDI note of its tuning in
    // MTS; `key` its key's index, or kNoKey.
    bool noteOn(uint32_t id, uint8_t key, uint8_t note, double hz, uint8_t velocity,
                uint32_t frame) noexcept;
    // True when the note was one of these.
    bool noteOff(uint32_t id, uint32_t frame) noexcept;
    // The note now sounds hz (before the bend): true when it was one of these.
    bool retune(uint32_t id, double hz, uint32_t frame) noexcept;
    // The keys' notes now sound these frequencies.
    void retuneKeys(const KeyFrequencies& keyHz, uint32_t frame) noexcept;
    // Every note sounds its pitch times `ratio` from `frame` on.
    void bend(double ratio, uint32_t frame) noexcept;
    void endAll(uint32_t frame) noexcept;
    int sounding() const noexcept;

  private:
    struct Note {
        uint32_t id = 0;  // 0: a free slot
        uint8_t key = voices::kNoKey;
        int channel = -1;
        int note = 0;
        double hz = 0.0;
        uint64_t since = 0;
        bool owed = false;  // its note-off is still to go out
    };

    bool write(uint32_t frame, const uint8_t* bytes, std::size_t size) noexcept;
    template <typename Sequence>
    bool writeAll(uint32_t frame, const Sequence& messages) noexcept;
    Note* find(uint32_t id) noexcept;
    Note* freeSlot(uint32_t frame) noexcept;
    void end(Note& note, uint32_t frame) noexcept;
    void free(Note& note) noexcept;
    void payOwed() noexcept;
    bool sendPitch(const Note& note, uint32_t frame) noexcept;
    void tuneAll(uint32_t frame) noexcept;
    void apply(const ForwardSettings& settings) noexcept;
    bool bends() const noexcept;

    platform::MidiCycleOut* out_ = nullptr;
    ForwardSettings settings_{};
    midiout::ChannelAllocator channels_;
    std::array<Note, kCapacity> notes_{};
    uint64_t clock_ = 0;
    double bendRatio_ = 1.0;
};

}  // namespace audio::voices
