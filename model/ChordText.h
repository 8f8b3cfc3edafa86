#pragma once

#include <string>

#include "model/Chord.h"

// The chord as the window names it: "4:5:6:7 on 65.406 Hz" (the fundamental to three decimals,
// a point whatever the locale), "equal temperament" when no numbers fit, "" with no note held.
// Allocates: main thread only.
std::string chordText(const Chord& chord);
