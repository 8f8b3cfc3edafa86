#include "midiout/ChannelAllocator.h"

namespace midiout {

ChannelAllocator::ChannelAllocator(ChannelSet set) noexcept {
    useChannels(set);
}

void ChannelAllocator::useChannels(ChannelSet set) noexcept {
    set_ = set;
    count_ = 0;
    for (int channel = kFirstMemberChannel; channel <= kLastMemberChannel; ++channel) {
        if (set == ChannelSet::AllMembers || channel != kDrumChannel) {
            channels_[static_cast<std::size_t>(count_++)] = channel;
        }
    }
    reset();
}

int ChannelAllocator::slotOf(int key) const noexcept {
    for (int i = 0; i < count_; ++i) {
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
        // The free slot that ended longest ago; when none is free, the oldest note.
        const auto older = [this](int candidate, int best) {
            const Slot& a = slots_[static_cast<std::size_t>(candidate)];
            const Slot& b = slots_[static_cast<std::size_t>(best)];
            if ((a.key < 0) != (b.key < 0)) {
                return a.key < 0;
            }
            return a.since < b.since;
        };
        index = 0;
        for (int i = 1; i < count_; ++i) {
            if (older(i, index)) {
                index = i;
            }
        }
    }
    Slot& slot = slots_[static_cast<std::size_t>(index)];
    const ChannelGrant grant{channel(index), slot.key};
    slot = {key, clock_};
    return grant;
}

int ChannelAllocator::noteOff(int key) noexcept {
    const int index = slotOf(key);
    if (index < 0) {
        return -1;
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
    slots_ = {};
    clock_ = 0;
}

}  // namespace midiout
