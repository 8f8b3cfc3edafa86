#include <gtest/gtest.h>

#include "midiout/ChannelAllocator.h"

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
