#pragma once

#include <cstdint>
#include <optional>

#include "platform/AudioOutput.h"

// The audio output pump: the render callback that plays the sample ring, and the state of the
// output the generator drives. The status variables and handles are main thread only.
namespace audio {

using AudioBuffer = platform::AudioBuffer;
using AudioBufferList = platform::AudioBufferList;
using AudioTimeStamp = platform::AudioTimeStamp;

extern platform::ComponentDescription defOUCmpDesc;
extern std::optional<platform::AudioComponent> defOUComp;
extern platform::AudioOutputHandle defOUInst;
extern platform::RenderCallbackStruct cBack;

extern int16_t openCompRslt;
extern int32_t setPropRslt;
extern int32_t auInitRslt;
extern int32_t aouStartRslt;
extern int32_t aouStopRslt;

// The render callback: copies the next slice of the ring to both channels, clears what it
// played and moves nextWrite a slice ahead of the read cursor. Audio thread; one slice at a
// time; no lock, no allocation, no log. Always returns 0.
int32_t genOneSlice(void* context, uint32_t* actionFlags, const AudioTimeStamp* timeStamp,
                    uint32_t busNumber, uint32_t numberFrames,
                    AudioBufferList* bufferList) noexcept;

// The next slice learns the slice length anew, as the first slice of the process does: a
// start at another length (a new device, another slice length) places short notes one of its
// own slices ahead, not one of the longest slice any earlier start saw. Main thread, while no
// slice is being played.
void learnSliceLengthAnew() noexcept;

}  // namespace audio
