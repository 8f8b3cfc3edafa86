/*
 * Keeps one slot per channel, holding the key that sounds there, or -1, and the clock tick of its
 * last start or end. noteOn reuses the key's slot or asks takeSlot for one; noteOff frees it and
 * stamps the end, which later decides the order of reuse. With shared claims, a channel's bit is
 * held as long as its slot has a key, so releaseClaims can work from the slots alone.
 */
#include "midiout/ChannelAllocator.h"

namespace midiout {

ChannelClaims& destinationChannelClaims() noexcept {
    static ChannelClaims claims;
    return claims;
}

// The claims are set before useChannels runs; its first release finds count_ still 0 and gives
// nothing back.
ChannelAllocator::ChannelAllocator(ChannelSet set, ChannelClaims* claims) noexcept
    : claims_(claims) {
    useChannels(set);
}

// The claims object outlives this allocator, so channels still held would otherwise stay closed to
// the others.
ChannelAllocator::~ChannelAllocator() {
    releaseClaims();
}

void ChannelAllocator::useChannels(ChannelSet set) noexcept {
    releaseClaims();
    slots_ = {};  // before the channels change: the claims released were the old set's
    set_ = set;
    count_ = 0;
    for (int channel = kFirstMemberChannel; channel <= kLastMemberChannel; ++channel) {
        // AllMembers gives the 15 channels 1 to 15; without drums, 9 is skipped and 14 remain.
        if (set == ChannelSet::AllMembers || channel != kDrumChannel) {
            channels_[static_cast<std::size_t>(count_++)] = channel;
        }
    }
    reset();
}

int ChannelAllocator::slotOf(int key) const noexcept {
    for (int i = 0; i < count_; ++i) {
        // Free slots carry key -1, so without the sign test a negative key would match one of
        // them.
        if (key >= 0 && slots_[static_cast<std::size_t>(i)].key == key) {
            return i;
        }
    }
    return -1;
}

ChannelGrant ChannelAllocator::noteOn(int key) noexcept {
    if (key < 0) {
        return {-1, -1};
    }
    ++clock_;
    int index = slotOf(key);
    if (index < 0) {
        index = takeSlot();
    }
    if (index < 0) {
        return {-1, -1};
    }
    Slot& slot = slots_[static_cast<std::size_t>(index)];
    // Read before the slot is overwritten: slot.key is -1 for a free slot, the same key when it is
    // struck again, or the key that loses its channel.
    const ChannelGrant grant{channel(index), slot.key};
    slot = {key, clock_};
    return grant;
}

// The free slot that ended longest ago; when none is free, the oldest note. A free slot whose
// channel another allocator holds is not free here; another may claim one in between, so the
// choice is made again, once for each slot at most.
int ChannelAllocator::takeSlot() noexcept {
    const auto older = [this](int candidate, int best) {
        const Slot& a = slots_[static_cast<std::size_t>(candidate)];
        const Slot& b = slots_[static_cast<std::size_t>(best)];
        if ((a.key < 0) != (b.key < 0)) {
            return a.key < 0;
        }
        return a.since < b.since;
    };
    for (int attempt = 0; attempt <= count_; ++attempt) {
        int index = -1;
        for (int i = 0; i < count_; ++i) {
            // Only free slots are checked, since the channels of sounding slots are claimed by
            // this allocator itself.
            const bool others = slots_[static_cast<std::size_t>(i)].key < 0 && claims_ != nullptr &&
                                claims_->claimed(channel(i));
            if (!others && (index < 0 || older(i, index))) {
                index = i;
            }
        }
        // A sounding slot's claim passes to the new note unchanged; a free one must be won first,
        // and losing it starts another search.
        if (index < 0 || slots_[static_cast<std::size_t>(index)].key >= 0 || claims_ == nullptr ||
            claims_->claim(channel(index))) {
            return index;
        }
    }
    return -1;
}

void ChannelAllocator::releaseClaims() noexcept {
    if (claims_ == nullptr) {
        return;
    }
    for (int i = 0; i < count_; ++i) {
        if (slots_[static_cast<std::size_t>(i)].key >= 0) {
            claims_->release(channel(i));
        }
    }
}

int ChannelAllocator::noteOff(int key) noexcept {
    const int index = slotOf(key);
    if (index < 0) {
        return -1;
    }
    if (claims_ != nullptr) {
        claims_->release(channel(index));
    }
    slots_[static_cast<std::size_t>(index)] = {-1, ++clock_};
    return channel(index);
}

int ChannelAllocator::channelOf(int key) const noexcept {
    const int index = slotOf(key);
    return index < 0 ? -1 : channel(index);
}

int ChannelAllocator::sounding() const noexcept {
    int count = 0;
    for (int i = 0; i < count_; ++i) {
        count += slots_[static_cast<std::size_t>(i)].key >= 0 ? 1 : 0;
    }
    return count;
}

void ChannelAllocator::reset() noexcept {
    // Must come before the slots are cleared, as the held channels are found by their keys.
    releaseClaims();
    slots_ = {};
    clock_ = 0;
}

}  // namespace midiout
