#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <optional>

namespace platform {

// A channel message as it came: status byte and up to two data bytes.
struct MidiMessage {
    std::array<std::uint8_t, 3> bytes{};
    std::uint8_t size = 0;
};

// The bounded way of MIDI messages from RtMidi's thread to the main thread: one producer, one
// consumer, no lock, nothing allocated. When it is full the newest message is dropped and
// counted: the producer cannot take the oldest away without racing the consumer, and during a
// flood the ones already waiting are as good as any.
class MidiMessageQueue {
  public:
    static constexpr std::size_t kCapacity = 4096;

    // RtMidi's thread. False, with the message counted as dropped, when the queue is full.
    bool push(const MidiMessage& message) noexcept {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        if (head - tail_.load(std::memory_order_acquire) >= kCapacity) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            return false;
        }
        slots_[head % kCapacity] = message;
        head_.store(head + 1, std::memory_order_release);
        return true;
    }

    // Main thread.
    std::optional<MidiMessage> pop() noexcept {
        const std::size_t tail = tail_.load(std::memory_order_relaxed);
        if (tail == head_.load(std::memory_order_acquire)) {
            return std::nullopt;
        }
        const MidiMessage message = slots_[tail % kCapacity];
        tail_.store(tail + 1, std::memory_order_release);
        return message;
    }

    // Any thread. The messages dropped since the last call.
    std::uint64_t takeDropped() noexcept { return dropped_.exchange(0, std::memory_order_relaxed); }

  private:
    std::array<MidiMessage, kCapacity> slots_{};
    alignas(64) std::atomic<std::size_t> head_{0};  // written by the producer
    alignas(64) std::atomic<std::size_t> tail_{0};  // written by the consumer
    alignas(64) std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace platform
