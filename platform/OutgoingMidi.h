#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <span>

#include "platform/MidiCycleOut.h"
#include "platform/SpscQueue.h"

namespace platform {

// The messages the main thread sends out of the JACK output's MIDI output port, on their way to
// the output's process callback: a single-producer single-consumer queue of fixed-size slots,
// so that the audio thread takes them without a lock or an allocation. Each cycle writes every
// message waiting at its frame 0, in the order sent; one that finds the port's buffer full
// waits for the next cycle, ahead of the rest. A control message among them is not MIDI: it is
// handed, in its place in the order, to whoever sends MIDI of its own in the callback.
//
// A connection JACK has made is in the graph of a later cycle, not always the next one: the
// server switches graphs at a cycle's start, and only once every client has finished the cycle
// before. What the port writes in the cycles between reaches no one, and a destination's setup,
// sent as it is connected (its bend ranges, its tunings), would be lost. So once a connection
// is made the messages wait, from the first one queued after it, until a cycle finds the port
// connected, or kCyclesAwaitingConnection cycles have gone by.
class OutgoingMidi {
  public:
    // The longest message a slot holds: a real-time single-note tuning change of 61 keys (the
    // instrument's 40 need 168 bytes).
    static constexpr std::size_t kLongestMessage = 252;
    // Messages waiting at most (1 MiB of slots): all the keys' tunings with every channel's
    // tuning select are 193 messages, and a few keyboard changes within one period send that
    // many each.
    static constexpr std::size_t kCapacity = 4096;
    // Cycles that wait at most for a connection to show (a quarter of a second at a period of
    // 64 frames, a second at 256): a destination that went away at once is then written to as
    // any other, and what was sent is let go.
    static constexpr uint32_t kCyclesAwaitingConnection = 200;

    enum class Sent { Queued, TooLong, Full };

    // Called with each control message, in order, and the cycle's port. Audio thread.
    using ControlTaker = void (*)(void* context, const uint8_t* bytes, std::size_t size,
                                  MidiCycleOut& out) noexcept;

    // Main thread (the one producer). An empty message is queued as nothing.
    Sent push(std::span<const uint8_t> message) noexcept;
    // A control message, in its place among the MIDI ones. Main thread.
    Sent pushControl(std::span<const uint8_t> message) noexcept;
    // The port has just been connected: messages queued from now wait for a cycle that finds
    // it connected. Main thread, after the connection is made and before what it sends.
    void awaitConnection() noexcept;
    // True while a connection made is not known to be in the cycles' graph: the cycle should
    // ask whether the port is connected. Audio thread.
    bool awaitsConnection() const noexcept;
    // Audio thread (the one consumer): writes the messages waiting into the cycle's port, at
    // frame 0, and hands each control message to `control` (null: let go). `connected`: the
    // port is connected in this cycle's graph (only read while awaitsConnection()).
    void writeCycle(MidiCycleOut& out, bool connected, ControlTaker control = nullptr,
                    void* context = nullptr) noexcept;
    // Any thread: how many cycles have written out, so that a test sees when they stop.
    uint64_t cycles() const noexcept { return cycles_.load(std::memory_order_relaxed); }

    // True while push() would find no room. Main thread.
    bool full() const noexcept { return queue_.full(); }
    // Messages queued so far. Main thread.
    uint64_t queued() const noexcept { return queued_; }
    // Messages written out in cycles that have ended, so that every client after ours in the
    // graph has read them: a destination can then be let go without losing them. Any thread.
    uint64_t delivered() const noexcept { return delivered_.load(std::memory_order_acquire); }

  private:
    struct Slot {
        uint32_t size = 0;
        bool control = false;
        std::array<uint8_t, kLongestMessage> bytes{};
    };

    Sent queue(std::span<const uint8_t> message, bool control) noexcept;
    // Whether this cycle holds the messages back for a connection awaited. Audio thread.
    bool holdsForConnection(bool connected) noexcept;

    SpscQueue<Slot, kCapacity> queue_;
    // The audio thread's own: a message taken out of the queue that did not fit its cycle.
    Slot held_;
    bool holding_ = false;
    uint64_t queued_ = 0;  // the main thread's own
    uint64_t taken_ = 0;   // the audio thread's own: written, or let go, until now
    std::atomic<uint64_t> delivered_{0};
    std::atomic<uint64_t> connectionsMade_{0};  // counted by the main thread
    uint64_t connectionsShown_ = 0;             // the audio thread's own: seen in a cycle
    uint32_t cyclesAwaited_ = 0;                // the audio thread's own
    std::atomic<uint64_t> cycles_{0};
};

// A JACK MIDI output port's buffer of one cycle, cleared when made. Audio thread.
class JackCycleOut final : public MidiCycleOut {
  public:
    // Null: a cycle without a port, where nothing is written.
    explicit JackCycleOut(void* portBuffer) noexcept;
    bool write(uint32_t frame, const uint8_t* bytes, std::size_t size) noexcept override;
    bool tuningWritten() const noexcept override { return tuningWritten_; }

  private:
    void* buffer_;
    uint32_t lastFrame_ = 0;
    bool tuningWritten_ = false;
};

}  // namespace platform
