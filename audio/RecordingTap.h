#pragma once

#include "platform/AudioOutput.h"
#include "record/Recorder.h"

namespace audio {

// Hands what the output plays to a recorder. The recorder is set on the main thread only while
// the tap is not attached to an output.
struct RecordingTap final : platform::OutputTap {
    // Audio thread.
    void push(const float* left, const float* right, uint32_t frames) noexcept override {
        recorder->push(left, right, frames);
    }

    record::Recorder* recorder = nullptr;
};

}  // namespace audio
