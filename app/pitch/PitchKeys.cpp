/*
 * Copies what the two pitch views show out of the keyboard state into plain values, so that the
 * views need no access to the state itself.
 */
#include "app/pitch/PitchKeys.h"

#include "model/State.h"

PitchKeys pitchKeysOf(const State& state) {
    PitchKeys keys{};
    for (int row = 1; row <= PitchView::kRows; ++row) {
        for (int tag = 0; tag < kKeysPerRow; ++tag) {
            // Rows count from 1 and tags from 0: with ten keys per row, row 2 and tag 3 give index
            // 13.
            PitchView::Key& key = keys[static_cast<std::size_t>((row - 1) * kKeysPerRow + tag)];
            key.freq = state.keyFreqInRow(row, tag);
            key.row = row;
            key.tag = tag;
            // Widened before the addition, so that a first partial near the 32-bit limit cannot
            // overflow.
            key.partial = int64_t{state.firstPartialInRow(row)} + tag;
        }
    }
    return keys;
}

std::array<LatticeView::Row, PitchView::kRows> latticeRowsOf(const State& state) {
    const std::array<const Row*, PitchView::kRows> rows = {&state.row1(), &state.row2(),
                                                           &state.row3(), &state.row4()};
    std::array<LatticeView::Row, PitchView::kRows> result{};
    for (std::size_t i = 0; i < rows.size(); ++i) {
        const Ratio& ratio = state.cascade() ? rows[i]->comp() : rows[i]->simp();
        result[i] = {ratio.x2(), ratio.x3(), ratio.x5(), ratio.x7(),
                     QString::number(ratio.numer()) + QStringLiteral(" / ") +
                         QString::number(ratio.denom())};
    }
    return result;
}
