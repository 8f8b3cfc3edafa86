#pragma once

#include <QObject>

#include <array>
#include <memory>
#include <vector>

#include "app/FrameTimer.h"
#include "facts/InstrumentFacts.h"

class GlueAll;
class LatticeView;
class PitchView;

// Keeps the pitch view and the lattice view showing the keyboard: redrawn when the keyboard
// changes, and a key's mark lit for as long as its note sounds: a short note for its fixed
// length, a held or latched one (or a chord of the MIDI maps) from the voice's start to its
// end as the engine reports them. Nothing runs on a timer but the end of a short note, at a frame's
// end. Main thread.
class PitchViews : public QObject {
    Q_OBJECT

  public:
    // The views and the controller must outlive this, which `parent` owns.
    PitchViews(PitchView& pitch, LatticeView& lattice, GlueAll& glue, QObject* parent = nullptr);

  public slots:
    // The voices began sounding the key, or ended its last note (HeldNotes::soundingChanged).
    void voiceSounding(int row, int tag, bool sounding);
    // The chord sounding now, lit on the pitch view; none when no chord sounds.
    void showChord(const std::vector<double>& freqs);

  private:
    void keyboardChanged();
    void noteSounded(int row, int tag);
    bool lit(std::size_t index) const;
    void show(std::size_t index);

    PitchView& pitch_;
    LatticeView& lattice_;
    GlueAll& glue_;
    std::array<std::unique_ptr<FrameTimer>, facts::kKeyCount>
        ends_;                                     // a short note's mark goes out
    std::array<bool, facts::kKeyCount> voices_{};  // the voices sound the key
};
