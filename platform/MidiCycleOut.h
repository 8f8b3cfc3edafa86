#pragma once

#include <cstddef>
#include <cstdint>

namespace platform {

// The MIDI output port's buffer of one cycle, for the messages written in that cycle: the
// main thread's queued ones at frame 0, then the audio thread's own at their frames. Frames
// within a cycle never go back: a write before the last frame written goes at that frame.
class MidiCycleOut {
  public:
    // False when the cycle's buffer has no room for it. Audio thread.
    virtual bool write(uint32_t frame, const uint8_t* bytes, std::size_t size) noexcept = 0;
    // A real-time single note tuning change was written in this cycle: notes the audio thread
    // tuned itself may have been tuned over. Audio thread.
    virtual bool tuningWritten() const noexcept = 0;

  protected:
    ~MidiCycleOut() = default;
};

// True for a real-time single note tuning change (F0 7F <device> 08 02 ...). Any thread.
constexpr bool isSingleNoteTuning(const uint8_t* bytes, std::size_t size) noexcept {
    return size >= 6 && bytes[0] == 0xF0 && bytes[1] == 0x7F && bytes[3] == 0x08 &&
           bytes[4] == 0x02;
}

}  // namespace platform
