#pragma once

#include <cstdint>
#include <optional>
#include <string>

#include "platform/BackEnds.h"
#include "platform/OutputFormat.h"

namespace platform {

// What the user chose for the output, kept between runs and handed to the output at each
// start. JUSTKEYS_AUDIO wins over the back end and device named here.
struct OutputPreferences {
    std::optional<AudioBackEnd> backEnd;  // none: the first that answers
    std::string device;
    // RtAudio's buffer and the null back end's period; JACK has its own. Brought within
    // kMinSliceFrames ... kMaxSliceFrames where it is used.
    uint32_t sliceFrames = kDefaultSliceFrames;

    bool operator==(const OutputPreferences&) const = default;
};

// What the window shows of the output.
struct OutputStatus {
    std::optional<AudioBackEnd> backEnd;  // none: no output
    uint32_t sampleRate = 0;              // 0 without an output
    uint32_t sliceFrames = 0;             // the length the back end settled on; 0 before
    uint64_t underruns = 0;  // slices the device or server could not get in time, since opened
    bool lost = false;       // the sound server or device went away while it ran
    bool running = false;

    bool operator==(const OutputStatus&) const = default;
};

}  // namespace platform
