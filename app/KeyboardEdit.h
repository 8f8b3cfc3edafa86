#pragma once

#include <cstdint>

// What an action of the window has just changed, for the session that keeps, undoes and
// saves it. Row and index are 0 where the kind needs none.
struct KeyboardEdit {
    enum class Kind {
        Exponent,      // row 1 ... 4, index the prime 2, 3, 5 or 7
        FirstPartial,  // row 1 ... 4
        BaseFrequency,
        BaseFrequencyFromLastNote,
        Cascade,
        Push,
        Pop,
        PresetStore,   // index the preset's tag 0 ... 11
        PresetRecall,  // index the preset's tag 0 ... 11
        Reset,
        Volume,  // part of the session, not of the keyboard
    };

    Kind kind = Kind::Reset;
    int32_t row = 0;
    int32_t index = 0;
};
