#include "audio/Pump.h"

#include <algorithm>

#include "audio/SampleRing.h"

namespace audio {

platform::ComponentDescription defOUCmpDesc{};
std::optional<platform::AudioComponent> defOUComp;
platform::AudioOutputHandle defOUInst;
platform::RenderCallbackStruct cBack{nullptr, nullptr};

int16_t openCompRslt = 0;
int32_t setPropRslt = 0;
int32_t auInitRslt = 0;
int32_t aouStartRslt = 0;
int32_t aouStopRslt = 0;

namespace {

// Room of a buffer in frames; a buffer without data has none. Audio thread.
uint32_t roomOf(const AudioBuffer& buffer) noexcept {
    return buffer.data != nullptr ? buffer.frames : 0;
}

}  // namespace

// Runs on the audio thread only.
//
// Slices of another length and short buffer lists: a slice plays the frames it asks for,
// bounded by the room of every buffer it is handed (one buffer gets the ring alone; none plays
// nothing and leaves r). numFrames is learned from the first slice of each start and afterwards
// grows to the longest slice seen since (never beyond the ring), so that nextWrite always leads
// r by at least a whole slice. A third or later buffer is never written.
int32_t genOneSlice(void*, uint32_t*, const AudioTimeStamp*, uint32_t, uint32_t numberFrames,
                    AudioBufferList* bufferList) noexcept {
    const int32_t asked = static_cast<int32_t>(std::min<uint32_t>(numberFrames, kRingLength));
    if (firstPass != 0) {
        numFrames = asked;
        firstPass = 0;
    } else if (asked > numFrames) {
        numFrames = asked;
    }

    const uint32_t buffers =
        bufferList != nullptr ? std::min<uint32_t>(bufferList->numberBuffers, 2) : 0;
    uint32_t frames = buffers == 0 ? 0 : numberFrames;
    for (uint32_t b = 0; b < buffers; ++b) {
        frames = std::min(frames, roomOf(bufferList->buffers[b]));
    }
    left = buffers >= 1 ? bufferList->buffers[0].data : nullptr;
    right = buffers >= 2 ? bufferList->buffers[1].data : nullptr;

    for (uint32_t i = 0; i < frames; ++i) {
        const float x =
            loopQueue[static_cast<std::size_t>(r)].exchange(0.0f, std::memory_order_relaxed);
        if (right != nullptr) {
            *right++ = x;
        }
        *left++ = x;
        if (++r == kRingLength) {
            r = 0;
        }
    }

    int32_t t = r + numFrames;
    if (t > kRingLength - 1) {
        t -= kRingLength;
    }
    readAt.store(r, std::memory_order_release);
    nextWrite.store(t, std::memory_order_release);
    return 0;
}

void learnSliceLengthAnew() noexcept {
    firstPass = 1;
}

}  // namespace audio
