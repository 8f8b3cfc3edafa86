#include "midiout/ChannelAllocator.h"

namespace midiout {

ChannelGrant ChannelAllocator::noteOn(int key) noexcept {
    if (key < 0) {
        return {-1, -1};
    }
    ++clock_;
    int index = -1;
    for (int i = 0; i < kMemberChannels; ++i) {
        if (slots_[static_cast<std::size_t>(i)].key == key) {
            index = i;
            break;
        }
    }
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
        for (int i = 1; i < kMemberChannels; ++i) {
            if (older(i, index)) {
                index = i;
            }
        }
    }
    Slot& slot = slots_[static_cast<std::size_t>(index)];
    const ChannelGrant grant{kFirstMemberChannel + index, slot.key};
    slot = {key, clock_};
    return grant;
}

int ChannelAllocator::noteOff(int key) noexcept {
    for (int i = 0; i < kMemberChannels; ++i) {
        Slot& slot = slots_[static_cast<std::size_t>(i)];
        if (slot.key == key && key >= 0) {
            slot = {-1, ++clock_};
            return kFirstMemberChannel + i;
        }
    }
    return -1;
}

int ChannelAllocator::channelOf(int key) const noexcept {
    for (int i = 0; i < kMemberChannels; ++i) {
        if (key >= 0 && slots_[static_cast<std::size_t>(i)].key == key) {
            return kFirstMemberChannel + i;
        }
    }
    return -1;
}

int ChannelAllocator::sounding() const noexcept {
    int count = 0;
    for (const Slot& slot : slots_) {
        count += slot.key >= 0 ? 1 : 0;
    }
    return count;
}

void ChannelAllocator::reset() noexcept {
    slots_ = {};
    clock_ = 0;
}

}  // namespace midiout
