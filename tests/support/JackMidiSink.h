#pragma once

#include <jack/jack.h>

#include <array>
#include <cstdint>
#include <memory>
#include <string>
#include <vector>

#include "platform/SpscQueue.h"

// A MIDI synthesizer's input on the current JACK server (JACK_DEFAULT_SERVER), for tests of what
// arrives: a client of its own with one input port "in", whose process callback hands every
// event it reads, with the cycle's frame it came at, to the test thread.
// Main thread only, except the process callback.
class JackMidiSink {
  public:
    struct Event {
        std::vector<uint8_t> bytes;
        uint32_t frame = 0;       // within its cycle
        uint64_t cycleStart = 0;  // the cycle's first frame, as the server counts them
    };

    JackMidiSink() = default;
    ~JackMidiSink();
    JackMidiSink(const JackMidiSink&) = delete;
    JackMidiSink& operator=(const JackMidiSink&) = delete;

    // Opens client `clientName` with its port "in" and activates it; false when no server
    // answers.
    bool open(const std::string& clientName);
    // The port's full name: "<client>:in".
    std::string port() const;
    // The server's frame count now, estimated by libjack (jack_frame_time). Any thread.
    uint64_t frameNow() const { return jack_frame_time(client_); }
    // Waits up to `timeoutMs` until `count` events have come in all; returns those that came.
    std::vector<Event> waitFor(std::size_t count, int timeoutMs = 5000);

  private:
    static int process(jack_nframes_t frames, void* self) noexcept;

    struct Slot {
        uint32_t size = 0;
        uint32_t frame = 0;
        uint64_t cycleStart = 0;
        std::array<uint8_t, 256> bytes{};
    };

    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    using Queue = platform::SpscQueue<Slot, 8192>;  // a cycle brings up to a few thousand
    std::unique_ptr<Queue> queue_ = std::make_unique<Queue>();  // 2 MiB: not on the stack
    std::vector<Event> received_;
};
