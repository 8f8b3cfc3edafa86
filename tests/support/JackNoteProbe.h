#pragma once

#include <jack/jack.h>

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>
#include <string>
#include <vector>

// Plays MIDI messages at chosen frames of chosen cycles into a port of the current JACK server
// (JACK_DEFAULT_SERVER) and hears where sound begins in an audio port, both in the server's
// frame time: a client "<name>-out" with MIDI port "out" and a client "<name>-in" with audio
// port "in" (two clients, so that no cycle runs through the instrument and back).
// Main thread only, except the process callbacks.
class JackNoteProbe {
  public:
    // A message played `cycle` cycles after the plan begins, `frame` frames into that cycle.
    struct Step {
        uint32_t cycle;
        uint32_t frame;
        std::array<unsigned char, 3> bytes;
    };
    // Sound begins where a sample is not zero after this many zero samples.
    static constexpr int64_t kQuietFrames = 256;
    static constexpr std::size_t kOnsetCapacity = 4096;
    // A plan counts as played this many cycles after its last step, so that the clients it
    // plays into have taken that step too.
    static constexpr uint32_t kSettleCycles = 2;

    JackNoteProbe() = default;
    ~JackNoteProbe();
    JackNoteProbe(const JackNoteProbe&) = delete;
    JackNoteProbe& operator=(const JackNoteProbe&) = delete;

    // Opens and activates both clients and connects them to `midiPort` and `audioPort` (none
    // when empty); false when no server answers or a port is missing.
    bool open(const std::string& name, const std::string& midiPort, const std::string& audioPort);
    // Hears `audioPort` as well; false when it is missing.
    bool hear(const std::string& audioPort);
    void close();
    uint32_t period() const;

    // Plays `steps` from the next cycle on, those of one frame in the order given, and waits at
    // most `timeoutMs` for them to be played through; false when they were not.
    bool play(std::vector<Step> steps, int timeoutMs = 20000);
    // The server's frame time each step of the last plan was played at, ordered by cycle and
    // frame.
    const std::vector<int64_t>& playedAt() const { return playedAt_; }
    // Frame times where sound began since open, in order.
    std::vector<int64_t> onsets() const;
    // Cycles the server reported late since open: in one of those a client may hear what its
    // source made a cycle late.
    uint64_t xruns() const { return xruns_.load(std::memory_order_acquire); }
    // Frames from a played step to the sound heard: whole periods of it are taken off while the
    // server reported late cycles.
    int64_t heardAfter(int64_t onset, int64_t playedAt) const;

  private:
    static int playProcess(jack_nframes_t frames, void* self);
    static int hearProcess(jack_nframes_t frames, void* self);
    static int xrun(void* self);

    jack_client_t* out_ = nullptr;
    jack_client_t* in_ = nullptr;
    jack_port_t* midiOut_ = nullptr;
    jack_port_t* audioIn_ = nullptr;
    // Written by the main thread while disarmed, by the play callback while armed.
    std::vector<Step> steps_;
    std::vector<int64_t> playedAt_;
    std::size_t next_ = 0;
    uint32_t cycle_ = 0;
    std::atomic<bool> armed_{false};
    // Ports connected by open() and hear(): a plan begins in the first cycle whose graph has
    // them, as a connection is in the graph of a later cycle, not always the next.
    std::atomic<bool> playsInto_{false};
    std::atomic<bool> hears_{false};
    // The hear callback's.
    int64_t quiet_ = kQuietFrames;
    std::array<int64_t, kOnsetCapacity> onsets_{};
    std::atomic<std::size_t> onsetCount_{0};
    std::atomic<uint64_t> xruns_{0};
};
