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

// The bounded way of MIDI messages from a MIDI thread (RtMidi's, or a JACK client's process
// thread) to whoever plays them: the audio output's callback while it runs, else the main
// thread, one at a time (the output's start and stop hand the role over). One producer, one
// consumer, no lock, nothing allocated. When it is full the oldest message waiting is dropped
// and counted, so that during a flood what plays is what came last (SpscQueue, which refuses
// what does not fit, cannot: the producer would write a slot the consumer may be reading). Both
// sides move the tail for that, by compare-and-swap; the slots are atomic words, so that a slot the
// producer takes back while the consumer reads it is never a torn read: the consumer's swap fails
// and it reads the next one.
class MidiMessageQueue {
  public:
    static constexpr std::size_t kCapacity = 4096;

    // The MIDI thread. False when the oldest message waiting was dropped to make room.
    bool push(const MidiMessage& message) noexcept {
        const std::size_t head = head_.load(std::memory_order_relaxed);
        std::size_t tail = tail_.load(std::memory_order_acquire);
        bool droppedOne = false;
        if (head - tail >= kCapacity &&
            tail_.compare_exchange_strong(tail, tail + 1, std::memory_order_acq_rel)) {
            dropped_.fetch_add(1, std::memory_order_relaxed);
            droppedOne = true;
        }
        // Either the oldest went, or the consumer took it meanwhile: the head's slot is free.
        slots_[head % kCapacity].store(pack(message), std::memory_order_relaxed);
        head_.store(head + 1, std::memory_order_release);
        return !droppedOne;
    }

    // The consumer's thread (the audio thread or the main thread).
    std::optional<MidiMessage> pop() noexcept {
        std::size_t tail = tail_.load(std::memory_order_acquire);
        while (tail != head_.load(std::memory_order_acquire)) {
            const std::uint32_t word = slots_[tail % kCapacity].load(std::memory_order_relaxed);
            if (tail_.compare_exchange_weak(tail, tail + 1, std::memory_order_acq_rel)) {
                return unpack(word);
            }
            // The producer dropped it meanwhile: `tail` now holds the next one.
        }
        return std::nullopt;
    }

    // Any thread. The messages dropped since the last call.
    std::uint64_t takeDropped() noexcept { return dropped_.exchange(0, std::memory_order_relaxed); }

  private:
    static std::uint32_t pack(const MidiMessage& m) noexcept {
        return static_cast<std::uint32_t>(m.bytes[0]) |
               static_cast<std::uint32_t>(m.bytes[1]) << 8 |
               static_cast<std::uint32_t>(m.bytes[2]) << 16 |
               static_cast<std::uint32_t>(m.size) << 24;
    }
    static MidiMessage unpack(std::uint32_t word) noexcept {
        return {{static_cast<std::uint8_t>(word), static_cast<std::uint8_t>(word >> 8),
                 static_cast<std::uint8_t>(word >> 16)},
                static_cast<std::uint8_t>(word >> 24)};
    }

    std::array<std::atomic<std::uint32_t>, kCapacity> slots_{};
    alignas(64) std::atomic<std::size_t> head_{0};  // written by the producer
    alignas(64) std::atomic<std::size_t> tail_{0};  // moved by both, by compare-and-swap
    alignas(64) std::atomic<std::uint64_t> dropped_{0};
};

}  // namespace platform
