#pragma once

#include "facts/InstrumentFacts.h"

// The short note that a key renders into the ring: its attack, sustain and release in ring
// samples, and its length in milliseconds, which timers of the window and the MIDI output
// follow.
namespace audio {

using facts::kShortNoteAttack;
using facts::kShortNoteMilliseconds;
using facts::kShortNoteRelease;
using facts::kShortNoteSustain;

}  // namespace audio
