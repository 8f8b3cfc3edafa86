#include "platform/OutgoingMidi.h"

#include <jack/midiport.h>

#include <algorithm>

namespace platform {

OutgoingMidi::Sent OutgoingMidi::push(std::span<const uint8_t> message) noexcept {
    if (message.empty()) {
        return Sent::Queued;
    }
    if (message.size() > kLongestMessage) {
        return Sent::TooLong;
    }
    Slot slot;
    slot.size = static_cast<uint32_t>(message.size());
    std::copy(message.begin(), message.end(), slot.bytes.begin());
    if (!queue_.push(slot)) {
        return Sent::Full;
    }
    ++queued_;
    return Sent::Queued;
}

void OutgoingMidi::writeCycle(void* portBuffer) noexcept {
    // What the cycles before wrote has been read by now: a cycle runs once every client of the
    // one before has.
    delivered_.store(taken_, std::memory_order_release);
    cycles_.store(cycles_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    jack_midi_clear_buffer(portBuffer);
    bool wroteOne = false;
    while (holding_ || queue_.pop(held_)) {
        holding_ = true;
        if (jack_midi_event_write(portBuffer, 0, held_.bytes.data(), held_.size) != 0 && wroteOne) {
            return;  // the buffer is full: the rest go out next cycle
        }
        // Written, or too long for an empty buffer, which no later cycle changes: let it go.
        holding_ = false;
        wroteOne = true;
        ++taken_;
    }
}

}  // namespace platform
