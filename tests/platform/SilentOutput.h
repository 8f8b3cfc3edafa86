#pragma once

#include <algorithm>
#include <cstdint>

#include "platform/AudioOutput.h"

// What the generator asks the output layer for, and a render callback that plays silence: for
// tests of the output layer alone.
inline const platform::ComponentDescription kDefaultOutput = {
    platform::kOutputType, platform::kDefaultOutputSubType, platform::kSystemManufacturer, 0, 0};

inline int32_t silence(void*, uint32_t*, const platform::AudioTimeStamp*, uint32_t, uint32_t frames,
                       platform::AudioBufferList* list) {
    for (uint32_t i = 0; i < list->numberBuffers; ++i) {
        std::fill_n(list->buffers[i].data, frames, 0.0f);
    }
    return 0;
}
