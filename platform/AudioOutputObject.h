#pragma once

// The object behind an AudioOutputHandle: its slices on the audio thread, its start, stop and
// tap on the main thread. Only platform/AudioOutput.cpp, whose functions are its one user,
// includes it.

#include "platform/AudioOutput.h"

#include <algorithm>
#include <atomic>
#include <thread>

#include "platform/JackServer.h"
#include "platform/Log.h"
#include "platform/MidiMessageQueue.h"
#include "platform/OutputBackEnd.h"
#include "platform/OutputLimiter.h"
#include "platform/OutputWatchdog.h"
#include "platform/RingResampler.h"
#include "platform/Threads.h"

namespace platform {
namespace outputObject {

// The render callback fills buffers of ours this long; longer slices are filled in parts.
// JACK's longest period.
inline constexpr uint32_t kOwnBufferFrames = 8192;

// The render callback must never run for two outputs at once (a stalled output that comes back
// to life while its successor plays gets silence instead).
inline std::atomic<bool> pumpBusy{false};
inline std::atomic<SliceHook> sliceHook{nullptr};

}  // namespace outputObject

class AudioOutput final : public SliceSink {
  public:
    // Main thread.
    AudioOutput(AudioComponent component, std::unique_ptr<OutputBackEnd> backEnd)
        : component_(std::move(component)),
          backEnd_(std::move(backEnd)),
          preferredFrames_(component_.sliceFrames) {}
    // Main thread.
    ~AudioOutput() {
        watchdog_.stop();
        stopPlaying();
        backEnd_->close();
    }
    AudioOutput(const AudioOutput&) = delete;
    AudioOutput& operator=(const AudioOutput&) = delete;

    const AudioComponent component_;
    const std::unique_ptr<OutputBackEnd> backEnd_;
    RenderCallbackStruct callback_{nullptr, nullptr};
    bool initialized_ = false;
    bool running_ = false;
    uint32_t preferredFrames_;  // taken up at each start
    // Read by the slices while the output runs, by the main thread (its user) else.
    MidiMessageQueue* midiQueue_ = nullptr;

    // Audio thread. The ring's slice goes into buffers of ours; the device's buffer gets only
    // what the gain and the limiter make of it, and the tap what the device gets.
    void renderSlice(float* left, float* right, uint32_t frames) noexcept override {
        rendering_.store(true);
        watchdog_.sliceCame();
        if (!playing_.load() || callback_.inputProc == nullptr ||
            outputObject::pumpBusy.exchange(true, std::memory_order_acquire)) {
            std::fill_n(left, frames, 0.0f);
            std::fill_n(right, frames, 0.0f);
            rendering_.store(false);
            return;
        }
        const bool lent = mixerLent_.load();
        if (lent) {
            takeQueuedMidi();
        }
        for (uint32_t done = 0; done < frames;) {
            const uint32_t part = std::min(frames - done, partFrames_);
            fillOwnBuffers(part, lent);
            if (const SliceHook hook = outputObject::sliceHook.load(std::memory_order_acquire)) {
                hook(left + done, right + done, part);
            }
            limiter_.process(ownLeft_, ownRight_, left + done, right + done, part);
            tapSlice(left + done, right + done, part);
            done += part;
        }
        if (lent && mixer_.mixed != nullptr) {
            mixer_.mixed(mixer_.context);
        }
        outputObject::pumpBusy.store(false, std::memory_order_release);
        rendering_.store(false);
    }

    // Audio thread. Handed to the mixer while the output plays (a slice longer than the own
    // buffers mixes its messages in its first part), else to the MIDI input on the port.
    void takeMidi(const uint8_t* bytes, std::size_t size, uint32_t frame) noexcept override {
        rendering_.store(true);
        if (!playing_.load()) {
            jackServer::passMidiOn(bytes, size);
        } else if (mixerLent_.load() && mixer_.midi != nullptr) {
            mixer_.midi(mixer_.context, bytes, size, frame);
        }
        rendering_.store(false);
    }

    // Audio thread. Also while stopped: notes the mixer sent itself end at the destination.
    void useMidiOut(MidiCycleOut* out) noexcept override {
        rendering_.store(true);
        if (mixerLent_.load() && mixer_.midiOut != nullptr) {
            mixer_.midiOut(mixer_.context, out);
        }
        rendering_.store(false);
    }

    // Audio thread.
    void takeMidiOutControl(const uint8_t* bytes, std::size_t size,
                            MidiCycleOut& out) noexcept override {
        rendering_.store(true);
        if (mixerLent_.load() && mixer_.midiOutControl != nullptr) {
            mixer_.midiOutControl(mixer_.context, bytes, size, out);
        }
        rendering_.store(false);
    }

    // Main thread. Slices play silence until the converter and the mixer are set up for the
    // rate the device started at.
    int32_t start() {
        sampleTime_ = 0.0;
        watchdog_.sliceCame();
        const int32_t started = backEnd_->start(preferredFrames_);
        if (started != kNoError) {
            return started;
        }
        const uint32_t rate = backEnd_->status().sampleRate;
        partFrames_ = outputObject::kOwnBufferFrames;
        if (rate != kSampleRate) {
            // Each part's ring frames must fit the ring's buffers.
            partFrames_ = static_cast<uint32_t>(std::min<uint64_t>(
                outputObject::kOwnBufferFrames,
                uint64_t{outputObject::kOwnBufferFrames - 1} * rate / kSampleRate));
        }
        if (partFrames_ == 0 || !resampler_.prepare(rate, partFrames_)) {
            backEnd_->stop();
            return kDeviceFailed;
        }
        limiter_.prepare(rate);
        if (mixer_.prepare != nullptr) {
            mixer_.prepare(mixer_.context, rate);
        }
        playing_.store(true);
        running_ = true;
        if (component_.backEnd != AudioBackEnd::null) {
            watchdog_.start([this] { return backEnd_->status().failed; }, [this] { markLost(); });
        }
        return kNoError;
    }

    // Main thread.
    void stop() {
        watchdog_.stop();
        if (backEnd_->status().failed) {
            markLost();
        }
        stopPlaying();
        backEnd_->stop();
        running_ = false;
    }

    // Main thread.
    OutputStatus status() const {
        const BackEndStatus of = backEnd_->status();
        return {component_.backEnd,
                of.sampleRate,
                of.sliceFrames,
                of.underruns,
                lost_.load(std::memory_order_acquire),
                running_};
    }

    // Any thread. Logs the loss once, whoever notices it first.
    void markLost() {
        if (!lost_.exchange(true, std::memory_order_acq_rel)) {
            logLine("The audio output was lost: the sound server stopped or the device went away.");
        }
    }
    // Any thread.
    bool lost() const { return lost_.load(std::memory_order_acquire); }

    // Main thread.
    void setTap(OutputTap* tap) {
        tap_.store(tap);
        // A slice that took the old tap holds tapBusy_ until it is done with it: one push.
        while (tapBusy_.load()) {
            std::this_thread::yield();
        }
    }

    SliceMixer mixer_{};
    // The mixer and the MIDI queue are used by the slices; cleared when their owner takes them
    // back while the output keeps playing.
    std::atomic<bool> mixerLent_{false};

    // Main thread, while the output is not running: the MIDI output's cycles use the mixer
    // even then, so the old one is taken back first.
    void lendMixer(const SliceMixer& mixer) {
        mixerLent_.store(false);
        while (rendering_.load()) {
            std::this_thread::yield();  // one cycle at most
        }
        mixer_ = mixer;
        mixerLent_.store(true);
    }

    // Main thread. Once it returns no slice uses the mixer, the MIDI queue or the tap.
    void takeBackLent() {
        mixerLent_.store(false);
        setTap(nullptr);
        while (rendering_.load()) {
            std::this_thread::yield();  // one slice at most
        }
    }

  private:
    // Audio thread. What a MIDI thread queued, at the slice's first frame, before its mix.
    void takeQueuedMidi() noexcept {
        if (midiQueue_ == nullptr || mixer_.midi == nullptr) {
            return;
        }
        while (const std::optional<MidiMessage> message = midiQueue_->pop()) {
            mixer_.midi(mixer_.context, message->bytes.data(), message->size, 0);
        }
    }

    // Audio thread. The ring, with what the mixer adds to it, at the device's rate, then the
    // mixer's voices, while they are lent.
    void fillOwnBuffers(uint32_t part, bool mixing) noexcept {
        const bool mixRing = mixing && mixer_.mixRing != nullptr;
        if (!resampler_.converting()) {
            askRing(ownLeft_, ownRight_, part);
            if (mixRing) {
                mixer_.mixRing(mixer_.context, ownLeft_, ownRight_, part, part);
            }
        } else {
            const uint32_t ringFrames = resampler_.ringFramesFor(part);
            askRing(ringLeft_, ringRight_, ringFrames);
            if (mixRing) {
                mixer_.mixRing(mixer_.context, ringLeft_, nullptr, ringFrames, part);
            }
            resampler_.process(ringLeft_, ringFrames, ownLeft_, part);
            std::copy_n(ownLeft_, part, ownRight_);  // the ring's channels are the same
        }
        if (mixing && mixer_.mix != nullptr) {
            mixer_.mix(mixer_.context, ownLeft_, ownRight_, part);
        }
    }

    // Audio thread.
    void askRing(float* left, float* right, uint32_t frames) noexcept {
        AudioBuffer buffers[2] = {{left, frames}, {right, frames}};
        AudioBufferList list{2, buffers};
        uint32_t actionFlags = 0;
        const AudioTimeStamp stamp{sampleTime_};
        callback_.inputProc(callback_.inputProcRefCon, &actionFlags, &stamp, 0, frames, &list);
        sampleTime_ += frames;
    }

    // Audio thread.
    void tapSlice(const float* left, const float* right, uint32_t frames) noexcept {
        tapBusy_.store(true);
        if (OutputTap* const tap = tap_.load()) {
            tap->push(left, right, frames);
        }
        tapBusy_.store(false);
    }

    // Main thread. Once it returns, no slice reads the ring or the limiter.
    void stopPlaying() {
        playing_.store(false);
        while (rendering_.load()) {
            std::this_thread::yield();
        }
    }

    // Audio thread only (reset on the main thread while no slice is rendered).
    OutputLimiter limiter_;
    RingResampler resampler_;
    uint32_t partFrames_ = outputObject::kOwnBufferFrames;  // device frames filled at once
    double sampleTime_ = 0.0;                               // ring frames asked for since the start
    float ownLeft_[outputObject::kOwnBufferFrames] = {};
    float ownRight_[outputObject::kOwnBufferFrames] = {};
    float ringLeft_[outputObject::kOwnBufferFrames] =
        {};  // the ring at its own rate, before conversion
    float ringRight_[outputObject::kOwnBufferFrames] = {};

    std::atomic<OutputTap*> tap_{nullptr};
    std::atomic<bool> tapBusy_{false};

    std::atomic<bool> playing_{false};    // slices play the ring, else silence
    std::atomic<bool> rendering_{false};  // a slice is being rendered
    std::atomic<bool> lost_{false};

    OutputWatchdog watchdog_;
};

}  // namespace platform
