/*
 * Keeps the state of each note in step with running counts of notes on and note-offs owed, so the
 * counts can be read without scanning. Changes go through set; only the full reset replaces states
 * and counts together.
 */
#include "midiout/ReceiverNotes.h"

namespace midiout {
namespace {

bool inRange(int channel, int note) noexcept {
    return channel >= 0 && channel < kChannels && note >= 0 && note < kNotes;
}

}  // namespace

ReceiverNotes::State ReceiverNotes::state(int channel, int note) const noexcept {
    return inRange(channel, note) ? notes_[index(channel, note)] : State::Off;
}

void ReceiverNotes::set(int channel, int note, State state) noexcept {
    if (!inRange(channel, note)) {
        return;
    }
    State& now = notes_[index(channel, note)];
    // Adding new minus old makes a repeated state change nothing; going from On to Owed leaves on_
    // alone and raises owed_ by one.
    on_ += (state != State::Off ? 1 : 0) - (now != State::Off ? 1 : 0);
    const int owed = (state == State::Owed ? 1 : 0) - (now == State::Owed ? 1 : 0);
    owed_ += owed;
    owedOn_[static_cast<std::size_t>(channel)] += owed;
    now = state;
}

void ReceiverNotes::clearChannel(int channel) noexcept {
    for (int note = 0; note < kNotes; ++note) {
        set(channel, note, State::Off);
    }
}

void ReceiverNotes::clear() noexcept {
    *this = ReceiverNotes{};
}

bool ReceiverNotes::owes(int channel) const noexcept {
    return channel >= 0 && channel < kChannels && owedOn_[static_cast<std::size_t>(channel)] > 0;
}

}  // namespace midiout
