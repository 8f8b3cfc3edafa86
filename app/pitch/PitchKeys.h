#pragma once

#include <array>

#include "app/pitch/LatticeView.h"
#include "app/pitch/PitchView.h"
#include "facts/InstrumentFacts.h"

class State;

// The pitch view's and the lattice view's data from the keyboard state, so that a change to
// the keyboard is one call each: view->setKeys(pitchKeysOf(*db)), lattice->setRows(...).
using facts::kKeysPerRow;
using PitchKeys = std::array<PitchView::Key, PitchView::kRows * kKeysPerRow>;

// Row 1's keys first, tags 0 ... 9; none sounding (the view keeps its own sounding flags only
// until the next setKeys, so pass sounding keys with setSounding after it).
PitchKeys pitchKeysOf(const State& state);

// The ratios that sound: the composite ratios when cascade is on, else the simple ones.
std::array<LatticeView::Row, PitchView::kRows> latticeRowsOf(const State& state);
