#pragma once

#include <array>
#include <atomic>
#include <cstddef>
#include <cstdint>

// Gives each sounding note a MIDI channel of its own, so that each can have its own pitch bend:
// channels 2 … 16 (1 … 15 counted from 0), the member channels of MPE's lower zone, leaving
// channel 1 to messages for all; or those without channel 10, which a General MIDI synthesizer
// plays as drums. A free channel is the one whose note ended longest ago, so that a new bend
// does not bend the release of a note that just ended. Beyond as many notes as channels the
// oldest note's channel is taken: the caller ends that note first.
// Fixed size, no allocation, noexcept: usable on the audio thread; one thread at a time (but see
// ChannelClaims).
namespace midiout {

inline constexpr int kFirstMemberChannel = 1;
inline constexpr int kLastMemberChannel = 15;
inline constexpr int kMemberChannels = kLastMemberChannel - kFirstMemberChannel + 1;
inline constexpr int kDrumChannel = 9;  // General MIDI's percussion, channel 10

enum class ChannelSet {
    AllMembers,    // 2 … 16
    WithoutDrums,  // 2 … 9 and 11 … 16
};

struct ChannelGrant {
    int channel;   // 0-based MIDI channel for the new note
    int endedKey;  // the key whose note must end first on that channel, or -1
};

// The channels some note holds, shared by allocators on different threads that play into one
// destination (the window's notes and those the audio thread sends itself): each takes only
// channels no other holds, so that no bend of one bends another's note. Lock-free; any thread.
class ChannelClaims {
  public:
    // False when another holds it.
    bool claim(int channel) noexcept {
        const uint32_t bit = 1U << channel;
        return (bits_.fetch_or(bit, std::memory_order_acq_rel) & bit) == 0;
    }
    void release(int channel) noexcept {
        bits_.fetch_and(~(1U << channel), std::memory_order_acq_rel);
    }
    bool claimed(int channel) const noexcept {
        return (bits_.load(std::memory_order_acquire) >> channel & 1U) != 0;
    }

  private:
    std::atomic<uint32_t> bits_{0};
};

// The claims of the one destination the instrument plays into. Any thread.
ChannelClaims& destinationChannelClaims() noexcept;

class ChannelAllocator {
  public:
    // With claims, only channels no other allocator holds are taken; beyond them the oldest of
    // this allocator's own notes gives up its channel, and with none of its own a note gets
    // channel -1.
    explicit ChannelAllocator(ChannelSet set = ChannelSet::AllMembers,
                              ChannelClaims* claims = nullptr) noexcept;
    ~ChannelAllocator();
    ChannelAllocator(const ChannelAllocator&) = delete;
    ChannelAllocator& operator=(const ChannelAllocator&) = delete;
    // Takes the set's channels; every note is forgotten (the caller ends them first).
    void useChannels(ChannelSet set) noexcept;
    ChannelSet channelSet() const noexcept { return set_; }
    // The set's channels, 0-based, lowest first: channels()[0 … channelCount() - 1].
    int channelCount() const noexcept { return count_; }
    int channel(int index) const noexcept { return channels_[static_cast<std::size_t>(index)]; }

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
    int slotOf(int key) const noexcept;
    // The slot a new note takes, -1 for none. Claims the slot's channel when it is free.
    int takeSlot() noexcept;
    void releaseClaims() noexcept;

    ChannelClaims* claims_ = nullptr;
    ChannelSet set_ = ChannelSet::AllMembers;
    std::array<int, kMemberChannels> channels_{};
    int count_ = 0;
    std::array<Slot, kMemberChannels> slots_{};
    uint64_t clock_ = 0;
};

}  // namespace midiout
