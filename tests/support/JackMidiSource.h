#pragma once

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// A MIDI controller on the current JACK server (JACK_DEFAULT_SERVER): a client of its own with
// one output port "out", whose process callback plays what the test thread queued, in order.
// RtMidiOut is not used for this: its destructor frees the queue its process callback reads
// before it closes its client, which crashed tests now and then on a busy machine. Here the
// client, and with it the process thread, goes before anything that thread reads.
// Main thread only, except the process callback.
class JackMidiSource {
  public:
    using Message = std::vector<unsigned char>;

    JackMidiSource() = default;
    ~JackMidiSource();
    JackMidiSource(const JackMidiSource&) = delete;
    JackMidiSource& operator=(const JackMidiSource&) = delete;

    // Opens the client `clientName` with its port "out" and activates it; false when no server
    // answers.
    bool open(const std::string& clientName);
    // Connects "out" to `port` and returns once a cycle's graph has the connection (what is
    // sent from then on reaches the port); false when there is no such port, or when no cycle
    // showed it within 10 s.
    bool connectTo(const std::string& port);
    void close();

    // Queues messages of one to three bytes for the next cycles; false for a longer message or
    // when the queue is full.
    bool send(const Message& message);

    // Besides the queued messages, plays `message` (one to three bytes) `perCycle` times in
    // every cycle from the next on, as a flood; perCycle 0 stops it.
    void flood(const Message& message, std::size_t perCycle);
    // The flood's messages played so far.
    std::uint64_t flooded() const { return flooded_.load(std::memory_order_acquire); }
    // The cycles the server told this client it missed: what was played in them may have
    // reached no one.
    std::uint64_t xruns() const { return xruns_.load(std::memory_order_acquire); }

  private:
    static int process(jack_nframes_t frames, void* self);
    static int xrun(void* self);
    // The queue's hand-off, kept out of process so that ThreadSanitizer sees it.
    std::size_t queuedEnd() const;
    void played(std::size_t tail);

    struct Event {
        std::size_t size;
        std::array<unsigned char, 3> bytes;
    };
    static constexpr std::size_t kQueueEvents = 1024;

    jack_client_t* client_ = nullptr;
    jack_port_t* out_ = nullptr;
    std::array<Event, kQueueEvents> queue_{};
    alignas(64) std::atomic<std::size_t> head_{0};  // events queued by the test thread
    alignas(64) std::atomic<std::size_t> tail_{0};  // events played by the process callback
    // The flood's message packed as size and bytes, so that the callback reads it whole.
    std::atomic<std::uint32_t> floodMessage_{0};
    std::atomic<std::size_t> floodPerCycle_{0};
    std::atomic<std::uint64_t> flooded_{0};
    // The connections of "out" in the graph of the last cycle.
    std::atomic<int> connectedInCycle_{0};
    std::atomic<std::uint64_t> xruns_{0};
};
