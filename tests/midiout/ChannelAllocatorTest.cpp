#include <gtest/gtest.h>

#include "midiout/ChannelAllocator.h"

#include <algorithm>
#include <vector>

namespace {

using midiout::ChannelAllocator;

TEST(ChannelAllocator, EachNoteGetsAChannelOfItsOwnFromTwoToSixteen) {
    ChannelAllocator channels;
    for (int key = 0; key < 15; ++key) {
        const auto grant = channels.noteOn(key);
        EXPECT_EQ(grant.channel, 1 + key);  // MIDI channels 2 … 16
        EXPECT_EQ(grant.endedKey, -1);
    }
    EXPECT_EQ(channels.sounding(), 15);
    EXPECT_EQ(channels.channelOf(7), 8);
    EXPECT_EQ(channels.channelOf(99), -1);
}

TEST(ChannelAllocator, BeyondFifteenNotesTheOldestIsStolen) {
    ChannelAllocator channels;
    for (int key = 0; key < 15; ++key) {
        channels.noteOn(key);
    }
    const auto first = channels.noteOn(100);
    EXPECT_EQ(first.channel, 1);
    EXPECT_EQ(first.endedKey, 0);
    const auto second = channels.noteOn(101);
    EXPECT_EQ(second.channel, 2);
    EXPECT_EQ(second.endedKey, 1);
    EXPECT_EQ(channels.channelOf(0), -1);
    EXPECT_EQ(channels.noteOff(0), -1);
    EXPECT_EQ(channels.sounding(), 15);
}

TEST(ChannelAllocator, AFreedChannelIsReusedLast) {
    ChannelAllocator channels;
    channels.noteOn(10);  // channel index 1
    channels.noteOn(11);  // 2
    EXPECT_EQ(channels.noteOff(10), 1);
    // Channel 1's note just ended and may still ring out: the untouched channels come first.
    for (int i = 0; i < 13; ++i) {
        EXPECT_NE(channels.noteOn(20 + i).channel, 1);
    }
    EXPECT_EQ(channels.noteOn(40).channel, 1);
}

TEST(ChannelAllocator, FreeChannelsBeforeStealing) {
    ChannelAllocator channels;
    for (int key = 0; key < 15; ++key) {
        channels.noteOn(key);
    }
    EXPECT_EQ(channels.noteOff(9), 10);
    const auto grant = channels.noteOn(50);
    EXPECT_EQ(grant.channel, 10);
    EXPECT_EQ(grant.endedKey, -1);
}

TEST(ChannelAllocator, ARepeatedKeyKeepsItsChannelAndEndsFirst) {
    ChannelAllocator channels;
    channels.noteOn(3);
    channels.noteOn(4);
    const auto again = channels.noteOn(3);
    EXPECT_EQ(again.channel, 1);
    EXPECT_EQ(again.endedKey, 3);
    EXPECT_EQ(channels.sounding(), 2);
}

// A General MIDI synthesizer plays channel 10 as drums: left out unless asked for. A run of
// short notes walks the set; beyond its size the first channel comes round again.
TEST(ChannelAllocator, ChannelTenOnlyInTheWholeSet) {
    struct Case {
        midiout::ChannelSet set;
        std::vector<int> channels;  // MIDI's, 1 … 16
    };
    const Case cases[] = {
        {midiout::ChannelSet::WithoutDrums, {2, 3, 4, 5, 6, 7, 8, 9, 11, 12, 13, 14, 15, 16, 2}},
        {midiout::ChannelSet::AllMembers, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 2}}};
    for (const Case& c : cases) {
        ChannelAllocator channels(c.set);
        EXPECT_EQ(channels.channelCount() + 1, static_cast<int>(c.channels.size()));
        for (std::size_t i = 0; i < c.channels.size(); ++i) {
            const auto grant = channels.noteOn(static_cast<int>(i));
            EXPECT_EQ(grant.channel + 1, c.channels[i]) << i;
            channels.noteOff(static_cast<int>(i));
        }
        // Held, the set's notes fill it and the next takes the oldest note's channel.
        channels.useChannels(c.set);
        for (int key = 0; key < channels.channelCount(); ++key) {
            EXPECT_NE(channels.noteOn(key).channel,
                      c.set == midiout::ChannelSet::WithoutDrums ? midiout::kDrumChannel : -1);
        }
        EXPECT_EQ(channels.noteOn(99).endedKey, 0);
    }
}

TEST(ChannelAllocator, NegativeKeysAndReset) {
    ChannelAllocator channels;
    EXPECT_EQ(channels.noteOn(-1).channel, -1);
    EXPECT_EQ(channels.noteOff(-1), -1);
    EXPECT_EQ(channels.sounding(), 0);
    channels.noteOn(1);
    channels.reset();
    EXPECT_EQ(channels.sounding(), 0);
    EXPECT_EQ(channels.noteOn(2).channel, 1);
}

}  // namespace

namespace {

// Two allocators sharing claims, as the window's notes and the callback's do: neither takes a
// channel the other holds; beyond its own notes one steals only its own, and with none of its
// own and every channel held it gets none.
TEST(ChannelAllocator, SharedClaimsKeepTwoAllocatorsApart) {
    midiout::ChannelClaims claims;
    ChannelAllocator window(midiout::ChannelSet::WithoutDrums, &claims);
    ChannelAllocator callback(midiout::ChannelSet::WithoutDrums, &claims);
    std::vector<int> windowChannels;
    for (int key = 0; key < 4; ++key) {
        windowChannels.push_back(window.noteOn(key).channel);
    }
    EXPECT_EQ(windowChannels, (std::vector<int>{1, 2, 3, 4}));
    for (int key = 0; key < 10; ++key) {
        const auto grant = callback.noteOn(key);
        EXPECT_EQ(grant.endedKey, -1);
        EXPECT_EQ(std::count(windowChannels.begin(), windowChannels.end(), grant.channel), 0)
            << "key " << key << " on channel " << grant.channel;
    }
    const auto stolen = callback.noteOn(10);  // all 14 held: its own oldest gives way
    EXPECT_EQ(stolen.endedKey, 0);
    EXPECT_EQ(stolen.channel, 5);
    ChannelAllocator third(midiout::ChannelSet::WithoutDrums, &claims);
    EXPECT_EQ(third.noteOn(0).channel, -1) << "every channel is another's";
    const auto own = window.noteOn(99);  // the window's own oldest gives way
    EXPECT_EQ(own.endedKey, 0);
    EXPECT_EQ(own.channel, 1);
    EXPECT_EQ(window.noteOff(99), 1);
    const auto freed = callback.noteOn(11);  // freed by the window: free for the others
    EXPECT_EQ(freed.channel, 1);
    EXPECT_EQ(freed.endedKey, -1);
    callback.reset();
    EXPECT_EQ(third.noteOn(0).channel, 1);
}

}  // namespace
