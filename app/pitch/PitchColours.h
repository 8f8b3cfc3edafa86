#pragma once

#include <QColor>
#include <QRgb>

class QPalette;

// The colours of the pitch view and the lattice by their role, taken from the widget's palette
// so that they read in a light, a dark and a high-contrast theme alike: names and labels in the
// palette's text colour on its base, marks at least 3 : 1 against the background.
struct PitchColours {
    // Fixed rather than taken from the palette, so that a lit key reads the same in every
    // theme: an orange dark enough for a white background and bright enough for a dark one.
    static constexpr QRgb kLit = 0xffe65c00;

    static PitchColours of(const QPalette& palette);

    QColor background;
    QColor alternateLane;  // every other lane, a shade off the background
    QColor text;
    QColor mark;  // a key at its pitch: the highlight where it stands out, else text
    QColor lit = QColor::fromRgb(kLit);
    QColor aboveCutoff;  // a key past the cutoff, dimmed
    QColor grid;         // the semitone lines, faint
    QColor octave;       // the C lines
    QColor cutoffBand;   // the shade over the band past the cutoff, translucent
};
