#pragma once

#include <cstdint>
#include <string>

#include "facts/InstrumentFacts.h"

// What a key sounds, told before it is pressed: its frequency, its partial number and the
// nearest note of 12-tone equal temperament (A4 = 440 Hz, C4 = middle C).

using facts::kCutoffFreq;

// The key action's own test: anything not at most the cutoff (above it, or not a number) is
// dropped, and so is -inf; zero and negative frequencies are played.
bool keySounds(double freq);

// The note of 12-tone equal temperament with this MIDI number: 69 is "A4", 60 is "C4", 61 "C#4".
std::string noteName(int64_t midiNote);

// The key's tooltip, e.g. "660.000 Hz · partial 30 · E5 +2.0 ¢". The deviation lies in
// -50.0 ... +49.9 cents after rounding, so a quarter tone up names the upper note. A key that
// will not sound says why. Written without the C locale's help, so a decimal-comma locale
// cannot change it.
std::string keyPitchText(double freq, int64_t partial);
