/*
 * Turns key pitches and channel numbers into MIDI messages and passes each to the caller's send,
 * keeping no state between calls. For the tuning standard, allTunings sends the keys' tunings and
 * then has selectTuning choose that program on each channel; keyTuning changes a single note of
 * it. Pitch bend has its own path: bendRanges and mpeZone prepare the channels, and bendFor
 * computes the bend.
 */
#include "app/DestinationTuning.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "midiout/ChannelAllocator.h"
#include "midiout/ChannelBend.h"
#include "midiout/MidiMessages.h"
#include "midiout/ReceiverNotes.h"
#include "model/KeyPitch.h"

namespace destinationTuning {

namespace {

// Equal-tempered notes go out this many to a message, well within the output's longest.
constexpr int kNotesPerReset = 32;

}  // namespace

int allTunings(const MidiMap& map, const std::function<double(int, int)>& keyFreq,
               const Send& send) {
    std::array<midiout::KeyTuning, MidiMap::kKeyCount> keys{};
    std::size_t count = 0;
    int leftOut = 0;
    for (int index = 0; index < MidiMap::kKeyCount; ++index) {
        // Rows count from 1 and tags from 0: index 0 is row 1, tag 0, and index kKeysPerRow is row
        // 2, tag 0.
        const KeyPosition key{index / MidiMap::kKeysPerRow + 1, index % MidiMap::kKeysPerRow};
        const double freq = keyFreq(key.row, key.tag);
        if (mtsPlays(freq)) {
            keys[count++] = {map.noteOf(key), midiout::tuningWordFor(freq)};
        } else {
            // A silent key is no loss: only one that sounds, at a pitch no tuning word can say, is
            // counted.
            leftOut += keySounds(freq) ? 1 : 0;
        }
    }
    if (count > 0) {
        send(midiout::singleNoteTuning(midiout::kAllDevices, kTuningProgram,
                                       std::span(keys).first(count)));
    }
    for (int channel = 0; channel < midiout::kChannels; ++channel) {
        selectTuning(channel, send);
    }
    return leftOut;
}

bool mtsPlays(double freq) {
    return keySounds(freq) && midiout::mtsCanSay(freq);
}

void equalTemperament(const Send& send) {
    std::array<midiout::KeyTuning, kNotesPerReset> keys{};
    // With 128 notes, 32 to a message, four go out, the last for notes 96 to 127. kNotesPerReset
    // must divide the note count, or the last message would run past it.
    for (int first = 0; first < midiout::kNotes; first += kNotesPerReset) {
        for (int i = 0; i < kNotesPerReset; ++i) {
            const int note = first + i;
            // The note's own number with no fraction above it is equal temperament: note 69 gets
            // 69, 0, 0.
            keys[static_cast<std::size_t>(i)] = {note, {static_cast<uint8_t>(note), 0, 0}};
        }
        send(midiout::singleNoteTuning(midiout::kAllDevices, kTuningProgram, keys));
    }
}

void selectTuning(int channel, const Send& send) {
    for (const auto& message : midiout::tuningBankSelect(channel, kTuningBank)) {
        send(message.view());
    }
    for (const auto& message : midiout::tuningProgramSelect(channel, kTuningProgram)) {
        send(message.view());
    }
}

void keyTuning(int note, double freq, const Send& send) {
    const midiout::KeyTuning key{note, midiout::tuningWordFor(freq)};
    send(midiout::singleNoteTuning(midiout::kAllDevices, kTuningProgram, {&key, 1}));
}

void bendRanges(const midiout::ChannelAllocator& channels, int semitones, const Send& send) {
    for (int i = 0; i < channels.channelCount(); ++i) {
        for (const auto& message : midiout::pitchBendRange(channels.channel(i), semitones)) {
            send(message.view());
        }
    }
}

void mpeZone(int memberChannels, const Send& send) {
    for (const auto& message :
         midiout::mpeConfiguration(midiout::kLowerZoneManager, memberChannels)) {
        send(message.view());
    }
}

int bendFor(double hz, int note, int rangeSemitones) {
    return midiout::bendOnto(hz, note, rangeSemitones);
}

}  // namespace destinationTuning
