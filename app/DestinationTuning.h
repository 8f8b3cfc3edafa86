#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "app/MidiMap.h"

namespace midiout {
class ChannelAllocator;
}

// The messages that tune a synthesizer behind the MIDI output, for each way of tuning it: the
// tunings of the MIDI Tuning Standard (program 0 of bank 0) and their select, and the bend
// ranges and bends of pitch bend per channel. Each message goes to `send`. Main thread.
namespace destinationTuning {

inline constexpr int kTuningProgram = 0;
inline constexpr int kTuningBank = 0;

using Send = std::function<void(std::span<const uint8_t>)>;

// All 40 keys' tunings in one change, then the tuning selected on every channel. A key whose
// pitch no tuning word can say is left out; returns how many were, of those that sound.
int allTunings(const MidiMap& map, const std::function<double(int row, int tag)>& keyFreq,
               const Send& send);
// Whether the key's note is played in MTS: a pitch a word can say.
bool mtsPlays(double freq);
// Some synthesizers (FluidSynth) apply a tuning only on channels that select it.
void selectTuning(int channel, const Send& send);
void keyTuning(int note, double freq, const Send& send);
// All 128 notes of the tuning back at equal temperament, for a destination MTS retuned and
// that is now played otherwise: its notes keep their tuning until told.
void equalTemperament(const Send& send);
// On each of the channels' channels, for per-channel bends and MPE.
void bendRanges(const midiout::ChannelAllocator& channels, int semitones, const Send& send);
// The MPE lower zone with all 15 member channels (memberChannels 0 ends it). A receiver sets
// its members' bend ranges to 48 semitones on it: the ranges follow it.
void mpeZone(int memberChannels, const Send& send);
// The bend that puts a sounding note on hz, clamped to the wheel.
int bendFor(double hz, int note, int rangeSemitones);

}  // namespace destinationTuning
