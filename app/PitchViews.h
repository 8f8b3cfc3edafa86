#pragma once

#include <QObject>

#include <array>
#include <vector>

#include "facts/InstrumentFacts.h"

class GlueAll;
class LatticeView;
class PitchView;
class QTimer;

// Keeps the pitch view and the lattice view showing the keyboard: redrawn when the keyboard
// changes, and a key's mark lit for as long as its note sounds. Nothing runs on a timer but
// the end of a lit note. Main thread.
class PitchViews : public QObject {
    Q_OBJECT

  public:
    // The views and the controller must outlive this, which `parent` owns.
    PitchViews(PitchView& pitch, LatticeView& lattice, GlueAll& glue, QObject* parent = nullptr);

    // The chord sounding now, lit on the pitch view; none when no chord sounds.
    void showChord(const std::vector<double>& freqs);

  private:
    void keyboardChanged();
    void noteSounded(int row, int tag);

    PitchView& pitch_;
    LatticeView& lattice_;
    std::array<QTimer*, facts::kKeyCount>
        ends_{};  // each key's lit mark goes out when its note ends
};
