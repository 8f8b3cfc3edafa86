#pragma once

// One key of the window: its row number 1 ... 4 and its key tag 0 ... 9 along the row.
struct KeyPosition {
    int row;
    int tag;

    bool operator==(const KeyPosition&) const = default;
};
