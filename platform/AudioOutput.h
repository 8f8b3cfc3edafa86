#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <optional>
#include <string>

#include "platform/BackEnds.h"
#include "platform/MidiCycleOut.h"
#include "platform/OutputPreferences.h"

// The audio output, on libjack for JACK and on RtAudio for PulseAudio and ALSA: find the
// default output, open it, register the render callback, initialise, start and stop it. Every
// step returns a status, 0 when done and nonzero when it failed or was attempted on nothing;
// none throws. Main thread, every step; the render callback runs on the audio thread.
//
// JUSTKEYS_AUDIO=jack|pulse|alsa|null[:DEVICE] forces the back end and a device, by number or
// by (part of) its name; for JACK, the playback ports whose names contain it. Without it: a
// JACK server, else PulseAudio, else ALSA's default device. "null" plays into no
// device: a thread of its own asks for a slice every 256 frames.
namespace platform {

// One channel buffer of a slice, with room for `frames` samples.
struct AudioBuffer {
    float* data;
    uint32_t frames;
};

struct AudioBufferList {
    uint32_t numberBuffers;
    AudioBuffer* buffers;
};

struct AudioTimeStamp {
    double sampleTime;  // frames played since the output started
};

using RenderCallback = int32_t (*)(void* context, uint32_t* actionFlags,
                                   const AudioTimeStamp* timeStamp, uint32_t busNumber,
                                   uint32_t numberFrames, AudioBufferList* bufferList);

struct RenderCallbackStruct {
    RenderCallback inputProc;
    void* inputProcRefCon;
};

// What the output adds to every slice after the ring, at the device's rate and before the gain
// and the limiter: the held notes; and to the ring's own samples the short notes of MIDI read
// in the callback.
struct SliceMixer {
    // Main thread, at every start before the first slice is mixed, with the device's rate.
    void (*prepare)(void* context, uint32_t sampleRate);
    // Adds `frames` samples to left and right. Audio thread.
    void (*mix)(void* context, float* left, float* right, uint32_t frames) noexcept;
    void* context;
    // A MIDI message for the slice about to be mixed, `frame` frames into it, in the order they
    // came: from the output's own MIDI port (JACK only), and from the MIDI queue at frame 0;
    // null to drop them. Audio thread, before the slice's mix.
    void (*midi)(void* context, const uint8_t* bytes, std::size_t size,
                 uint32_t frame) noexcept = nullptr;
    // Once a slice, after its last mix: every message and mix of the slice is done (null for
    // nothing). Audio thread.
    void (*mixed)(void* context) noexcept = nullptr;
    // The cycle's MIDI output (JACK's), before the output's own port's messages reach `midi`,
    // and null after them; and a control message the main thread queued among its MIDI output.
    // Also while the output is stopped, as long as the mixer is lent. Audio thread.
    void (*midiOut)(void* context, MidiCycleOut* out) noexcept = nullptr;
    void (*midiOutControl)(void* context, const uint8_t* bytes, std::size_t size,
                           MidiCycleOut& out) noexcept = nullptr;
    // Adds to the ring's own samples of the slice, at the ring's rate before they are brought
    // to the device's: ringFrames of them for a slice (or part) of `frames` device frames;
    // right is null where the ring's second channel is not played. Null for nothing. Audio
    // thread, after the slice's MIDI.
    void (*mixRing)(void* context, float* left, float* right, uint32_t ringFrames,
                    uint32_t frames) noexcept = nullptr;
};

// Takes every slice the device plays, after the limiter: a recorder.
class OutputTap {
  public:
    // Audio thread.
    virtual void push(const float* left, const float* right, uint32_t frames) noexcept = 0;

  protected:
    ~OutputTap() = default;
};

// The 32-bit value of a four-character code, its first character in the most significant byte.
// Any thread.
constexpr uint32_t fourCharCode(const char (&code)[5]) {
    return (static_cast<uint32_t>(static_cast<unsigned char>(code[0])) << 24) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[1])) << 16) |
           (static_cast<uint32_t>(static_cast<unsigned char>(code[2])) << 8) |
           static_cast<uint32_t>(static_cast<unsigned char>(code[3]));
}

struct ComponentDescription {
    uint32_t componentType;
    uint32_t componentSubType;
    uint32_t componentManufacturer;
    uint32_t componentFlags;
    uint32_t componentFlagsMask;
};

inline constexpr uint32_t kOutputType = fourCharCode("auou");
inline constexpr uint32_t kDefaultOutputSubType = fourCharCode("def ");
inline constexpr uint32_t kSystemManufacturer = fourCharCode("appl");

// A found output: the back end, the RtAudio device index on it, for JACK the playback ports to
// connect to (all physical ones when empty), and the slice length it is to open with.
struct AudioComponent {
    AudioBackEnd backEnd;
    unsigned int device;
    std::string playbackPorts;
    uint32_t sliceFrames = kDefaultSliceFrames;
};

class AudioOutput;
struct AudioOutputCloser {
    // Main thread.
    void operator()(AudioOutput* output) const;
};
// Destroying a handle stops and closes its output.
using AudioOutputHandle = std::unique_ptr<AudioOutput, AudioOutputCloser>;

inline constexpr int32_t kNoError = 0;
inline constexpr int32_t kNoOutput = -50;      // the step was attempted on nothing
inline constexpr int32_t kDeviceFailed = -51;  // the back end refused the step
inline constexpr int32_t kOutputLost = -52;    // the sound server or device went away

// The output that `description` (the default output) names, on the back end and device of
// `preferences` unless JUSTKEYS_AUDIO names them; see above. Main thread.
std::optional<AudioComponent> findDefaultOutput(const ComponentDescription& description,
                                                const OutputPreferences& preferences = {});
// Why the last findDefaultOutput found none: each back end asked, with why it gave no output
// ("JACK: no server running; ALSA: no output device"); empty when one was found or the
// setting named none. Main thread.
std::string whyNoDefaultOutput();
// Main thread.
int16_t openOutput(const std::optional<AudioComponent>& component, AudioOutputHandle& output);
// Main thread.
int32_t setRenderCallback(AudioOutput* output, const RenderCallbackStruct& callback);
// Registers the mixer; only while the output is not running. Main thread.
int32_t setSliceMixer(AudioOutput* output, const SliceMixer& mixer);
// Once it returns no slice uses the mixer, the MIDI queue or the tap any more, which may then
// go; the output itself plays on (the ring only) until it is stopped. Main thread.
void takeBackLent(AudioOutput* output);
class MidiMessageQueue;
// The queue a MIDI thread fills (null for none): while the output runs, from its start to its
// stop, each slice first hands every message waiting there to the mixer's midi, at the slice's
// first frame; else it is the main thread's to read. Only while the output is not running.
// Main thread.
int32_t setMidiQueue(AudioOutput* output, MidiMessageQueue* queue);
// True while the output's slices read the MIDI queue: the main thread may not. Main thread.
bool outputTakesMidi(const AudioOutput* output);
// The tap from the next slice on (null for none). Once it returns no slice hands anything to
// the tap it replaced, which may then go. Main thread.
int32_t setOutputTap(AudioOutput* output, OutputTap* tap);
// Main thread. Proves the device can be had; on JACK the client of set-up plays silence
// until the first start.
int32_t initializeOutput(AudioOutput* output);
// Once started, the render callback fills every slice into buffers of the output's own (at
// a device rate other than the ring's it is asked for the ring frames the slice is worth, which
// RingResampler brings to the device's rate), the mixer adds to them, and the device's buffer
// gets what the gain and the limiter (OutputLimiter) make of it. Main thread.
int32_t startOutput(AudioOutput* output);
// Succeeds on an output that was lost: it is stopped. Main thread.
int32_t stopOutput(AudioOutput* output);
// The slice length the next start opens with, brought within the bounds. Main thread.
int32_t preferSliceFrames(AudioOutput* output, uint32_t frames);
// Back end, rate, slice length, underruns (JACK's xruns, RtAudio's underflows) and whether the
// output was lost (logged once) or runs; all zero for no output. Main thread.
OutputStatus outputStatus(const AudioOutput* output);

// For tests: runs in every slice once the render callback has filled the output's own buffers
// and before the device's buffer is written, and is handed that device buffer. Audio thread
// (the hook); any thread (setting it, null for none).
using SliceHook = void (*)(const float* deviceLeft, const float* deviceRight,
                           uint32_t frames) noexcept;
void setSliceHookForTests(SliceHook hook);

}  // namespace platform
