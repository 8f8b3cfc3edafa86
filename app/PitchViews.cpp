#include "app/PitchViews.h"

#include <QTimer>

#include "app/GlueAll.h"
#include "app/pitch/PitchKeys.h"

PitchViews::PitchViews(PitchView& pitch, LatticeView& lattice, GlueAll& glue, QObject* parent)
    : QObject(parent), pitch_(pitch), lattice_(lattice) {
    for (std::size_t i = 0; i < ends_.size(); ++i) {
        const int row = static_cast<int>(i) / kKeysPerRow + 1;
        const int tag = static_cast<int>(i) % kKeysPerRow;
        auto* end = new QTimer(this);
        end->setSingleShot(true);
        end->setInterval(glue::kNoteMilliseconds);
        connect(end, &QTimer::timeout, this,
                [this, row, tag] { pitch_.setSounding(row, tag, false); });
        ends_[i] = end;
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
        keys[i].sounding = ends_[i]->isActive();
    }
    pitch_.setKeys(keys);
    lattice_.setRows(latticeRowsOf(*glue::db));
}

void PitchViews::noteSounded(int row, int tag) {
    if (row < 1 || row > PitchView::kRows || tag < 0 || tag >= kKeysPerRow) {
        return;
    }
    pitch_.setSounding(row, tag, true);
    ends_[static_cast<std::size_t>((row - 1) * kKeysPerRow + tag)]->start();
}

void PitchViews::showChord(const std::vector<double>& freqs) {
    pitch_.setChord(freqs);
}
