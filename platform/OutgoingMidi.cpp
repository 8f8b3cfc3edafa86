#include "platform/OutgoingMidi.h"

#include <jack/midiport.h>

#include <algorithm>

namespace platform {

OutgoingMidi::Sent OutgoingMidi::push(std::span<const uint8_t> message) noexcept {
    return queue(message, false);
}

OutgoingMidi::Sent OutgoingMidi::pushControl(std::span<const uint8_t> message) noexcept {
    return queue(message, true);
}

OutgoingMidi::Sent OutgoingMidi::queue(std::span<const uint8_t> message, bool control) noexcept {
    if (message.empty()) {
        return Sent::Queued;
    }
    if (message.size() > kLongestMessage) {
        return Sent::TooLong;
    }
    Slot slot;
    slot.size = static_cast<uint32_t>(message.size());
    slot.control = control;
    std::copy(message.begin(), message.end(), slot.bytes.begin());
    if (!queue_.push(slot)) {
        return Sent::Full;
    }
    ++queued_;
    return Sent::Queued;
}

void OutgoingMidi::awaitConnection() noexcept {
    // Released, so that a cycle that takes a message queued after it sees it.
    connectionsMade_.fetch_add(1, std::memory_order_release);
}

bool OutgoingMidi::awaitsConnection() const noexcept {
    return connectionsMade_.load(std::memory_order_acquire) != connectionsShown_;
}

bool OutgoingMidi::holdsForConnection(bool connected) noexcept {
    const uint64_t made = connectionsMade_.load(std::memory_order_acquire);
    if (made == connectionsShown_) {
        return false;
    }
    if (!connected && ++cyclesAwaited_ < kCyclesAwaitingConnection) {
        return true;
    }
    connectionsShown_ = made;
    cyclesAwaited_ = 0;
    return false;
}

void OutgoingMidi::writeCycle(MidiCycleOut& out, bool connected, ControlTaker control,
                              void* context) noexcept {
    // What the cycles before wrote has been read by now: a cycle runs once every client of the
    // one before has.
    delivered_.store(taken_, std::memory_order_release);
    cycles_.store(cycles_.load(std::memory_order_relaxed) + 1, std::memory_order_relaxed);
    if (holdsForConnection(connected)) {
        return;
    }
    bool wroteOne = false;
    while (holding_ || queue_.pop(held_)) {
        holding_ = true;
        // Queued after a connection made since this cycle's start: held for the next cycle,
        // which asks whether the port is connected.
        if (awaitsConnection()) {
            return;
        }
        if (held_.control) {
            if (control != nullptr) {
                control(context, held_.bytes.data(), held_.size, out);
            }
        } else if (!out.write(0, held_.bytes.data(), held_.size) && wroteOne) {
            return;  // the buffer is full: the rest go out next cycle
        }
        // Written, or too long for an empty buffer, which no later cycle changes: let it go.
        holding_ = false;
        wroteOne = true;
        ++taken_;
    }
}

JackCycleOut::JackCycleOut(void* portBuffer) noexcept : buffer_(portBuffer) {
    if (buffer_ != nullptr) {
        jack_midi_clear_buffer(buffer_);
    }
}

bool JackCycleOut::write(uint32_t frame, const uint8_t* bytes, std::size_t size) noexcept {
    if (buffer_ == nullptr) {
        return false;
    }
    lastFrame_ = std::max(frame, lastFrame_);
    if (jack_midi_event_write(buffer_, lastFrame_, bytes, size) != 0) {
        return false;
    }
    tuningWritten_ = tuningWritten_ || isSingleNoteTuning(bytes, size);
    return true;
}

}  // namespace platform
