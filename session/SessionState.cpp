/*
 * Copies keyboard settings between the model's State and the plain Keyboard a session holds, in
 * both directions. Reading goes through State's per-row getters; building mints a State, stores
 * the row inputs, computes the ratios and then refills the stack. Both directions walk the same
 * prime tags and keep stack entries bottom first, so order survives the round trip.
 */
#include "session/SessionState.h"

#include <algorithm>
#include <cstddef>

namespace session {

namespace {

constexpr int32_t kPrimeTags[] = {2, 3, 5, 7};

// A tag other than 2, 3 or 5 lands on x7, so callers pass tags from kPrimeTags.
int32_t& exponentOf(RowSetting& row, int32_t tag) {
    return tag == 2 ? row.x2 : tag == 3 ? row.x3 : tag == 5 ? row.x5 : row.x7;
}

int32_t exponentOf(const RowSetting& row, int32_t tag) {
    return exponentOf(const_cast<RowSetting&>(row), tag);
}

}  // namespace

Keyboard keyboardOf(const State& state) {
    Keyboard keyboard;
    keyboard.cascade = state.cascade();
    keyboard.baseFreq = state.baseFreq();
    for (int32_t row = 1; row <= kRowCount; ++row) {
        RowSetting& setting = keyboard.rows[static_cast<std::size_t>(row - 1)];
        setting.firstPartial = state.firstPartialInRow(row);
        for (const int32_t tag : kPrimeTags) {
            exponentOf(setting, tag) = state.primePowerInRow(row, tag);
        }
    }
    // The stack shows only its top, so a copy on the call stack is popped down to the bottom.
    Stack entries = state.baseStack();
    keyboard.stack.resize(static_cast<std::size_t>(entries.depth()));
    // Pops come top first, so filling from the back puts the bottom at index 0: after pushes of
    // 100, 150, 200 the vector reads 100, 150, 200.
    for (auto entry = keyboard.stack.rbegin(); entry != keyboard.stack.rend(); ++entry) {
        *entry = entries.pop();
    }
    return keyboard;
}

std::unique_ptr<State> stateOf(const Keyboard& keyboard) {
    std::unique_ptr<State> state = State::mint();
    if (!state) {
        return nullptr;
    }
    for (int32_t row = 1; row <= kRowCount; ++row) {
        const RowSetting& setting = keyboard.rows[static_cast<std::size_t>(row - 1)];
        state->setFirstPartialInRow(row, setting.firstPartial);
        for (const int32_t tag : kPrimeTags) {
            state->setPrimePowerInRow(row, tag, exponentOf(setting, tag));
        }
    }
    // Runs after the loop has stored the exponents of all rows, so the ratios come from the new
    // values.
    state->row2().simp().compute();
    state->row3().simp().compute();
    state->row4().simp().compute();
    state->cascadeFromRow(1);
    state->setCascade(keyboard.cascade);
    state->setBaseFreq(keyboard.baseFreq);
    state->baseStack().resetDepth();
    for (const double entry : keyboard.stack) {
        // The first refused push ends the refill; the entries already pushed stay and the State is
        // still returned.
        if (!state->baseStack().push(entry)) {
            break;
        }
    }
    return state;
}

}  // namespace session
