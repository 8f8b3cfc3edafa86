#pragma once

#include <cstdint>
#include <functional>
#include <span>

#include "app/MidiMap.h"

// The messages that tune a synthesizer behind the MIDI output, for each way of tuning it: the
// tunings of the MIDI Tuning Standard (program 0 of bank 0) and their select, and the bend
// ranges and bends of pitch bend per channel. Each message goes to `send`. Main thread.
namespace destinationTuning {

inline constexpr int kTuningProgram = 0;
inline constexpr int kTuningBank = 0;

using Send = std::function<void(std::span<const uint8_t>)>;

// All 40 keys' tunings in one change, then the tuning selected on every channel.
void allTunings(const MidiMap& map, const std::function<double(int row, int tag)>& keyFreq,
                const Send& send);
// Some synthesizers (FluidSynth) apply a tuning only on channels that select it.
void selectTuning(int channel, const Send& send);
void keyTuning(int note, double freq, const Send& send);
// On each member channel of pitch bend per channel.
void bendRanges(int semitones, const Send& send);
// The bend that puts a sounding note on hz, clamped to the wheel.
int bendFor(double hz, int note, int rangeSemitones);

}  // namespace destinationTuning
