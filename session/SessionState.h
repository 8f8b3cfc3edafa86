#pragma once

#include <memory>

#include "model/State.h"
#include "session/Session.h"

// Between the model's State and the session's Keyboard. A preset is a State snapshot, so the
// same two calls serve the current keyboard and every preset.
namespace session {

// Reads the cascade flag, the base frequency, the stack and each row's first partial and
// simple-ratio exponents; the composite ratios follow from those.
Keyboard keyboardOf(const State& state);

// A new State built as the reset builds the defaults, then given the keyboard's values, its
// ratios computed and cascaded from row 1. Nothing when the model cannot make a State (the
// model logs that); stack entries past the capacity are refused by the stack, which logs.
std::unique_ptr<State> stateOf(const Keyboard& keyboard);

}  // namespace session
