#pragma once

#include <array>
#include <cstddef>
#include <cstdint>

#include "midiout/MidiMessages.h"

// What a synthesizer behind the MIDI output has on, by channel and note: each note-on sent and
// not yet matched by its note-off, and the note-offs owed, those that could not be sent yet.
// Fixed size, no allocation, noexcept; one thread at a time.
namespace midiout {

inline constexpr int kNotes = 128;

class ReceiverNotes {
  public:
    enum class State : uint8_t {
        Off,
        On,    // its note-on went out
        Owed,  // on, and its note-off still to send
    };

    // Off for a channel or note out of range.
    State state(int channel, int note) const noexcept;
    // Ignored for a channel or note out of range.
    void set(int channel, int note, State state) noexcept;
    // Every note of the channel off, as all-notes-off leaves them.
    void clearChannel(int channel) noexcept;
    void clear() noexcept;

    int on() const noexcept { return on_; }  // On and Owed alike
    int owed() const noexcept { return owed_; }
    bool owes(int channel) const noexcept;

    // Calls f(channel, note) for each note in `state`, channel by channel, low notes first.
    template <typename F>
    void forEach(State state, F&& f) const {
        for (int channel = 0; channel < kChannels; ++channel) {
            for (int note = 0; note < kNotes; ++note) {
                if (notes_[index(channel, note)] == state) {
                    f(channel, note);
                }
            }
        }
    }

  private:
    static std::size_t index(int channel, int note) noexcept {
        return static_cast<std::size_t>(channel * kNotes + note);
    }

    std::array<State, kChannels * kNotes> notes_{};
    std::array<int, kChannels> owedOn_{};  // owed note-offs by channel
    int on_ = 0;
    int owed_ = 0;
};

}  // namespace midiout
