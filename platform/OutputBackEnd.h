#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>

#include "platform/AudioOutput.h"
#include "platform/MidiCycleOut.h"

// One way of getting slices to a device: JACK, RtAudio (PulseAudio, ALSA) or the null output.
// The back end asks its sink for every slice on its own thread; the sink fills the device's
// two channel buffers.
namespace platform {

class SliceSink {
  public:
    // Audio thread.
    virtual void renderSlice(float* left, float* right, uint32_t frames) noexcept = 0;
    // A MIDI message of the slice about to be rendered, `frame` frames into it, from the back
    // end's own MIDI port (JACK's), before that slice's renderSlice. Audio thread.
    virtual void takeMidi(const uint8_t* bytes, std::size_t size, uint32_t frame) noexcept = 0;
    // The back end's MIDI output port of this cycle (JACK's), after the main thread's queued
    // messages and before the cycle's first takeMidi, for messages of the sink's own at their
    // frames; null after the cycle's last takeMidi. Audio thread.
    virtual void useMidiOut(MidiCycleOut* /*out*/) noexcept {}
    // A control message the main thread queued among its MIDI output (MidiOutput::sendControl),
    // in its place in their order. Audio thread.
    virtual void takeMidiOutControl(const uint8_t* /*bytes*/, std::size_t /*size*/,
                                    MidiCycleOut& /*out*/) noexcept {}

  protected:
    ~SliceSink() = default;
};

struct BackEndStatus {
    uint32_t sliceFrames = 0;  // 0 before open
    uint64_t underruns = 0;
    bool failed = false;                // the server or device went away; set on any thread
    uint32_t sampleRate = kSampleRate;  // the device's, once open
};

class OutputBackEnd {
  public:
    virtual ~OutputBackEnd() = default;

    // Proves the device can be had, at about `sliceFrames` a slice. Main thread.
    virtual int32_t open(SliceSink& sink, uint32_t sliceFrames) = 0;
    // Slices are asked of the sink from now on, at about `sliceFrames`. Main thread.
    virtual int32_t start(uint32_t sliceFrames) = 0;
    // The device plays silence from now on: either no slice is asked of the sink any more, or
    // (JACK, whose client and connections stay) the sink is asked and plays silence. Main
    // thread.
    virtual void stop() = 0;
    // Gives the device up; no slice is asked of the sink once it returns; open may follow.
    // Main thread.
    virtual void close() = 0;
    // Any thread.
    virtual BackEndStatus status() const = 0;
};

// Main thread.
std::unique_ptr<OutputBackEnd> makeJackOutput(const AudioComponent& component);
std::unique_ptr<OutputBackEnd> makeRtAudioOutput(const AudioComponent& component);
std::unique_ptr<OutputBackEnd> makeNullOutput();

}  // namespace platform
