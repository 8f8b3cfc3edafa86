#pragma once

#include "record/Recorder.h"

// Hands the output's slices, as the device plays them (after the limiter), to a recorder.
//
// ADAPTER: the generator's recording tap (Generator::setRecordingTap, an atomic pointer the
// audio thread pushes each slice to) arrives with the voice engine's output work. Until a
// generator has it, nothing is tapped and this says so; once it has, this compiles to that one
// call with no change here. Null detaches. Main thread.
template <typename Output>
bool tapRecording(Output& output, record::Recorder* recorder) {
    if constexpr (requires { output.setRecordingTap(recorder); }) {
        output.setRecordingTap(recorder);
        return true;
    } else {
        return false;
    }
}
