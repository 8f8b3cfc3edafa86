/*
 * Gives the main thread free functions over an output object that joins a chosen component to the
 * back end playing it. openOutput() makes the object, initializeOutput() opens its back end, and
 * startOutput() refuses with kNoOutput until that has succeeded. The callback, mixer and MIDI
 * queue can be set only while the output is not running, so stopOutput() comes before a change.
 * Functions that return a code answer a null output with kNoOutput.
 */
#include "platform/AudioOutput.h"

#include "platform/AudioOutputObject.h"
#include "platform/JackServer.h"
#include "platform/Threads.h"

namespace platform {

// As the handle's deleter this runs on each reset or replacement of a handle that holds an output,
// so those too belong on the main thread.
void AudioOutputCloser::operator()(AudioOutput* output) const {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    delete output;
}

int16_t openOutput(const std::optional<AudioComponent>& component, AudioOutputHandle& output) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    // The old output goes before the new back end is made, so on any failure below the caller
    // holds an empty handle, not the previous output.
    output.reset();
    if (!component) {
        jackServer::releaseProbe();
        return static_cast<int16_t>(kNoOutput);
    }
    std::unique_ptr<OutputBackEnd> backEnd;
    switch (component->backEnd) {
        case AudioBackEnd::jack:
            backEnd = makeJackOutput(*component);
            break;
        case AudioBackEnd::pulse:
        case AudioBackEnd::alsa:
            backEnd = makeRtAudioOutput(*component);
            break;
        case AudioBackEnd::null:
            backEnd = makeNullOutput();
            break;
    }
    if (!backEnd) {
        return static_cast<int16_t>(kDeviceFailed);
    }
    AudioOutputHandle opened(new (std::nothrow) AudioOutput(*component, std::move(backEnd)));
    if (!opened) {
        return static_cast<int16_t>(kDeviceFailed);
    }
    output = std::move(opened);
    return static_cast<int16_t>(kNoError);
}

int32_t setRenderCallback(AudioOutput* output, const RenderCallbackStruct& callback) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (output == nullptr) {
        return kNoOutput;
    }
    if (output->running_ || callback.inputProc == nullptr) {
        return kDeviceFailed;
    }
    output->callback_ = callback;
    return kNoError;
}

int32_t setSliceMixer(AudioOutput* output, const SliceMixer& mixer) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (output == nullptr) {
        return kNoOutput;
    }
    if (output->running_) {
        return kDeviceFailed;
    }
    output->lendMixer(mixer);
    return kNoError;
}

void takeBackLent(AudioOutput* output) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (output != nullptr) {
        output->takeBackLent();
    }
}

int32_t setMidiQueue(AudioOutput* output, MidiMessageQueue* queue) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (output == nullptr) {
        return kNoOutput;
    }
    if (output->running_) {
        return kDeviceFailed;
    }
    output->midiQueue_ = queue;
    return kNoError;
}

bool outputTakesMidi(const AudioOutput* output) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    return output != nullptr && output->running_;
}

int32_t setOutputTap(AudioOutput* output, OutputTap* tap) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (output == nullptr) {
        return kNoOutput;
    }
    // Unlike the callback, mixer and queue, the tap may be changed while the output runs.
    output->setTap(tap);
    return kNoError;
}

int32_t initializeOutput(AudioOutput* output) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (output == nullptr) {
        return kNoOutput;
    }
    // A repeated call succeeds without reopening, so a slice size preferred after the first
    // success is not passed to open() by it.
    if (output->initialized_) {
        return kNoError;
    }
    const int32_t opened = output->backEnd_->open(*output, output->preferredFrames_);
    if (opened != kNoError) {
        return opened;
    }
    output->initialized_ = true;
    return kNoError;
}

int32_t startOutput(AudioOutput* output) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (output == nullptr || !output->initialized_) {
        return kNoOutput;
    }
    // Tested before running_, so an output that was lost while still marked as running reports the
    // loss instead of success.
    if (output->lost()) {
        return kOutputLost;
    }
    if (output->running_) {
        return kNoError;
    }
    return output->start();
}

int32_t stopOutput(AudioOutput* output) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (output == nullptr || !output->initialized_) {
        return kNoOutput;
    }
    // Stopping an output that is initialized but not running is a success that does nothing.
    if (output->running_) {
        output->stop();
    }
    return kNoError;
}

int32_t preferSliceFrames(AudioOutput* output, uint32_t frames) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    if (output == nullptr) {
        return kNoOutput;
    }
    output->preferredFrames_ = sliceFramesWithinBounds(frames);
    return kNoError;
}

OutputStatus outputStatus(const AudioOutput* output) {
    JUSTKEYS_ASSERT_MAIN_THREAD();
    return output != nullptr ? output->status() : OutputStatus{};
}

void setSliceHookForTests(SliceHook hook) {
    outputObject::sliceHook.store(hook, std::memory_order_release);
}

}  // namespace platform
