#include "app/PitchViews.h"

#include "app/GlueAll.h"
#include "app/pitch/PitchKeys.h"

namespace {

bool onKeyboard(int row, int tag) {
    return row >= 1 && row <= PitchView::kRows && tag >= 0 && tag < kKeysPerRow;
}

std::size_t indexOf(int row, int tag) {
    return static_cast<std::size_t>((row - 1) * kKeysPerRow + tag);
}

}  // namespace

PitchViews::PitchViews(PitchView& pitch, LatticeView& lattice, GlueAll& glue, QObject* parent)
    : QObject(parent), pitch_(pitch), lattice_(lattice), glue_(glue) {
    for (std::size_t i = 0; i < ends_.size(); ++i) {
        ends_[i] = std::make_unique<FrameTimer>(pitch, [this, i] { show(i); });
    }
    connect(&glue, &GlueAll::keyboardChanged, this, &PitchViews::keyboardChanged);
    connect(&glue, &GlueAll::noteSounded, this, &PitchViews::noteSounded);
    keyboardChanged();
}

void PitchViews::keyboardChanged() {
    if (!glue::db) {
        return;
    }
    PitchKeys keys = pitchKeysOf(*glue::db);
    // A note that still sounds stays lit at its key's new pitch.
    for (std::size_t i = 0; i < keys.size(); ++i) {
        keys[i].sounding = lit(i);
    }
    pitch_.setKeys(keys);
    lattice_.setRows(latticeRowsOf(*glue::db));
}

// Held and latched notes are told by the voices; their presses light nothing of themselves,
// as a note released at once sounds shorter than a short note.
void PitchViews::noteSounded(int row, int tag) {
    if (!onKeyboard(row, tag) || !glue_.shortNotes()) {
        return;
    }
    ends_[indexOf(row, tag)]->start(glue::kNoteLength);
    show(indexOf(row, tag));
}

void PitchViews::voiceSounding(int row, int tag, bool sounding) {
    if (!onKeyboard(row, tag)) {
        return;
    }
    voices_[indexOf(row, tag)] = sounding;
    show(indexOf(row, tag));
}

bool PitchViews::lit(std::size_t index) const {
    return voices_[index] || ends_[index]->isActive();
}

void PitchViews::show(std::size_t index) {
    pitch_.setSounding(static_cast<int>(index) / kKeysPerRow + 1,
                       static_cast<int>(index) % kKeysPerRow, lit(index));
}

void PitchViews::showChord(const std::vector<double>& freqs) {
    pitch_.setChord(freqs);
}
