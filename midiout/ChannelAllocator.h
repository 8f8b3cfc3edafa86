#pragma once

#include <array>
#include <cstdint>

// Gives each sounding note a MIDI channel of its own, so that each can have its own pitch bend:
// channels 2 … 16 (1 … 15 counted from 0), the member channels of MPE's lower zone, leaving
// channel 1 to messages for all. A free channel is the one whose note ended longest ago, so
// that a new bend does not bend the release of a note that just ended. Beyond 15 notes the
// oldest note's channel is taken: the caller ends that note first.
// Fixed size, no allocation, noexcept: usable on the audio thread; one thread at a time.
namespace midiout {

inline constexpr int kFirstMemberChannel = 1;
inline constexpr int kLastMemberChannel = 15;
inline constexpr int kMemberChannels = kLastMemberChannel - kFirstMemberChannel + 1;

struct ChannelGrant {
    int channel;   // 0-based MIDI channel for the new note
    int endedKey;  // the key whose note must end first on that channel, or -1
};

class ChannelAllocator {
  public:
    // key: any caller's identity of a note (a key index or a note number), >= 0; a negative
    // key gets channel -1. A key that already sounds keeps its channel and is ended first.
    ChannelGrant noteOn(int key) noexcept;
    // The channel the key sounded on, now free, or -1 when it does not sound.
    int noteOff(int key) noexcept;
    // The channel the key sounds on, or -1: for a new bend while the note glides.
    int channelOf(int key) const noexcept;
    int sounding() const noexcept;
    void reset() noexcept;

  private:
    struct Slot {
        int key = -1;
        uint64_t since = 0;  // when its note started, or when it ended while free
    };
    std::array<Slot, kMemberChannels> slots_{};
    uint64_t clock_ = 0;
};

}  // namespace midiout
