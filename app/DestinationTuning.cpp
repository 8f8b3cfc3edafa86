#include "app/DestinationTuning.h"

#include <algorithm>
#include <array>
#include <cmath>

#include "midiout/ChannelAllocator.h"
#include "midiout/ChannelBend.h"
#include "midiout/MidiMessages.h"

namespace destinationTuning {

void allTunings(const MidiMap& map, const std::function<double(int, int)>& keyFreq,
                const Send& send) {
    std::array<midiout::KeyTuning, MidiMap::kKeyCount> keys{};
    for (int index = 0; index < MidiMap::kKeyCount; ++index) {
        const KeyPosition key{index / MidiMap::kKeysPerRow + 1, index % MidiMap::kKeysPerRow};
        keys[static_cast<std::size_t>(index)] = {map.noteOf(key),
                                                 midiout::tuningWordFor(keyFreq(key.row, key.tag))};
    }
    send(midiout::singleNoteTuning(midiout::kAllDevices, kTuningProgram, keys));
    for (int channel = 0; channel < midiout::kChannels; ++channel) {
        selectTuning(channel, send);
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

void bendRanges(int semitones, const Send& send) {
    for (int channel = midiout::kFirstMemberChannel; channel <= midiout::kLastMemberChannel;
         ++channel) {
        for (const auto& message : midiout::pitchBendRange(channel, semitones)) {
            send(message.view());
        }
    }
}

int bendFor(double hz, int note, int rangeSemitones) {
    const double offset = (midiout::semitonesOf(hz) - note) / rangeSemitones;
    const long bend = std::lround(midiout::kBendCentre + offset * midiout::kBendCentre);
    return static_cast<int>(std::clamp<long>(bend, 0, midiout::kBendMax));
}

}  // namespace destinationTuning
