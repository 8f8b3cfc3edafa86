#pragma once

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cstdint>
#include <string>
#include <vector>

// A synthesizer's input on the current JACK server (JACK_DEFAULT_SERVER) that keeps count, in
// its process callback, of what is on: each note-on adds one to its channel and note, each
// note-off (or note-on of velocity 0) takes one away, and all-notes-off (controller 123) ends
// every note of its channel. Counts only, so that no flood can overrun a queue of events.
// Main thread only, except the process callback.
class JackNoteTally {
  public:
    struct Left {
        int channel;  // 0 ... 15
        int note;
        int count;  // note-ons without their note-off; negative for note-offs of no note-on
    };

    JackNoteTally() = default;
    ~JackNoteTally();
    JackNoteTally(const JackNoteTally&) = delete;
    JackNoteTally& operator=(const JackNoteTally&) = delete;

    // Opens client `clientName` with its port "in" and activates it; false when no server
    // answers.
    bool open(const std::string& clientName);
    std::string port() const;

    // The notes whose note-ons and note-offs do not match.
    std::vector<Left> left() const;
    uint64_t noteOns() const { return noteOns_.load(std::memory_order_acquire); }
    uint64_t noteOffs() const { return noteOffs_.load(std::memory_order_acquire); }
    uint64_t allNotesOffs() const { return allNotesOffs_.load(std::memory_order_acquire); }
    // Cycles the callback has run, to wait for time to pass on the server's clock.
    uint64_t cycles() const { return cycles_.load(std::memory_order_acquire); }
    // Cycles the server could not finish in time: on a machine too busy, a client may miss
    // what another wrote in such a cycle, so the counts no longer tell what was sent.
    uint64_t xruns() const { return xruns_.load(std::memory_order_acquire); }

  private:
    static int process(jack_nframes_t frames, void* self) noexcept;
    static int xrun(void* self) noexcept;

    jack_client_t* client_ = nullptr;
    jack_port_t* in_ = nullptr;
    std::array<std::array<std::atomic<int32_t>, 128>, 16> on_{};
    std::atomic<uint64_t> noteOns_{0};
    std::atomic<uint64_t> noteOffs_{0};
    std::atomic<uint64_t> allNotesOffs_{0};
    std::atomic<uint64_t> cycles_{0};
    std::atomic<uint64_t> xruns_{0};
};
